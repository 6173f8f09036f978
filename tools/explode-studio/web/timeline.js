// The curves of one explosion over its life, as the host samples them: the
// drawn size in world units (a model's scale), the alpha 0–1 and a strip
// of the colour, on labelled axes, with handles on the points that
// parameters set. A handle dragged (or moved with the arrow keys) writes
// its parameter as the parameter's own control does.

import {
  HANDLES, samplesOf, unitAlpha, handleParams, unitsPerSize, plotAxes, handlePoints, handleValue, plotScale, ticks,
} from './curveplot.js';
import { numberText } from './formats.js';

// A colour as 0xAARRGGBB, "alpha red green blue", [r, g, b] or {r, g, b}.
const rgbOf = (c) => {
  if (typeof c === 'number') return [(c >>> 16) & 255, (c >>> 8) & 255, c & 255];
  if (typeof c === 'string') {
    const p = c.trim().split(/\s+/).map(Number);
    return p.length === 4 ? p.slice(1) : p;
  }
  return Array.isArray(c) ? c.slice(-3) : [c?.r ?? 255, c?.g ?? 255, c?.b ?? 255];
};

const SIZE_COLOR = '#ff9f43';
const ALPHA_COLOR = '#7ec8ff';
const AXIS_COLOR = '#9a9aa6';
// Room around the plot, CSS pixels: the legend above, the size axis on the
// left, alpha on the right, the time axis and the colour strip below.
const MARGIN = { left: 36, right: 26, top: 20, bottom: 32 };
const STRIP = 10;

// Step of a handle moved by an arrow key: ms for times, a hundredth of
// the axis for a height; ten times that with Shift.
const KEY_STEP_MS = 10;

export class CurvesPanel {
  // edit(name, text, final) writes a parameter as its slider does: final
  // false while a drag lasts, true at its end. params() gives the State's
  // parameter list.
  constructor(canvas, { edit, params }) {
    this.canvas = canvas;
    this.edit = edit;
    this.params = params;
    this.curves = null;
    this.age = null;
    this.drag = null;     // the handle being dragged, with the plot as it was when it began
    this.layout = null;   // the plot drawn last: its scale, axes and units per size
    this.handles = new Map();
    this.drawing = 0;     // the animation frame a draw is asked for in, if one is
    for (const h of HANDLES) this.handles.set(h.key, this.makeHandle(h));
    new ResizeObserver(() => this.draw()).observe(canvas);
  }

  // Draws the curves (of the server's curves request) with the age's line,
  // once an animation frame however often it is shown: an edit shows them
  // three times (its State, its frame's age, its curves), each time on the
  // thread that takes the edit's frame in.
  show(curves, age = this.age) {
    this.curves = curves;
    this.age = age;
    if (this.drawing) return;
    this.drawing = requestAnimationFrame(() => {
      this.drawing = 0;
      this.draw();
    });
  }

  // The parameters as the handles see them, the one being dragged at its
  // dragged value so that its handle follows the pointer at once.
  currentParams() {
    const p = handleParams(this.params());
    if (this.drag?.value !== undefined) p[this.drag.handle.param] = { ...p[this.drag.handle.param], value: this.drag.value };
    return p;
  }

  draw() {
    const canvas = this.canvas;
    const cssWidth = canvas.clientWidth || canvas.width, cssHeight = canvas.clientHeight || canvas.height;
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(cssWidth * ratio)) canvas.width = Math.round(cssWidth * ratio);
    if (canvas.height !== Math.round(cssHeight * ratio)) canvas.height = Math.round(cssHeight * ratio);
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, cssWidth, cssHeight);
    ctx.font = '10px system-ui, sans-serif';

    const samples = samplesOf(this.curves);
    const model = !!this.curves?.model;
    const p = this.currentParams();
    const layout = this.drag?.layout ?? this.plan(samples, p, model, cssWidth, cssHeight);
    this.layout = layout;
    const { scale, axes, rect } = layout;
    if (samples.length < 2) {
      ctx.fillStyle = '#777';
      ctx.fillText(this.curves ? 'nothing drawn in this life' : 'no curves yet', rect.left + 6, rect.top + 14);
    }
    drawAxes(ctx, layout, model);

    const bottom = rect.top + rect.height;
    const x = scale.x;
    samples.forEach((s, i) => {
      const [r, g, b] = rgbOf(s.color);
      const next = samples[i + 1]?.age ?? s.age + 1;
      ctx.fillStyle = `rgb(${r},${g},${b})`;
      ctx.fillRect(Math.floor(x(s.age)), bottom + 18, Math.max(1, Math.ceil(x(next) - x(s.age))), STRIP);
    });
    const line = (value, style) => {
      ctx.strokeStyle = style;
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      samples.forEach((s, i) => {
        const y = value(s);
        if (i === 0) ctx.moveTo(x(s.age), y); else ctx.lineTo(x(s.age), y);
      });
      ctx.stroke();
    };
    if (samples.length >= 2) {
      line((s) => scale.y(s.size), SIZE_COLOR);
      line((s) => scale.y(unitAlpha(s.alpha), 1), ALPHA_COLOR);
    }
    if (this.age !== null && this.age >= 0 && this.age <= axes.tMax) {
      ctx.strokeStyle = '#fff8';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(Math.round(x(this.age)) + 0.5, rect.top);
      ctx.lineTo(Math.round(x(this.age)) + 0.5, bottom);
      ctx.stroke();
    }
    this.placeHandles(samples, p, model, layout);
  }

  // The plot's rect, axes and scale for these curves and parameters.
  plan(samples, p, model, cssWidth, cssHeight) {
    const k = unitsPerSize(samples, p, model);
    const axes = plotAxes(samples, p, k);
    const rect = {
      left: MARGIN.left, top: MARGIN.top,
      width: Math.max(10, cssWidth - MARGIN.left - MARGIN.right),
      height: Math.max(10, cssHeight - MARGIN.top - MARGIN.bottom),
    };
    return { k, axes, rect, scale: plotScale(rect, axes) };
  }

  placeHandles(samples, p, model, { k, scale, rect }) {
    const points = new Map(handlePoints(samples, p, { model, k }).map((h) => [h.key, h]));
    // The canvas's border offsets it within the plot's box.
    const offset = this.canvas.clientLeft || 0;
    for (const [key, node] of this.handles) {
      const point = points.get(key);
      node.hidden = !point;
      if (!point) continue;
      const cx = Math.min(Math.max(scale.x(point.t), rect.left), rect.left + rect.width + MARGIN.right - 4);
      const cy = point.curve === 'alpha' ? scale.y(point.y, 1) : point.curve === 'time' ? rect.top + rect.height : scale.y(point.y);
      node.style.left = `${cx + offset}px`;
      node.style.top = `${Math.max(rect.top, cy) + offset}px`;
      const param = p[point.param];
      const text = param ? numberText(param.value, param.integer) : '';
      node.setAttribute('aria-valuenow', text);
      node.setAttribute('aria-valuetext', `${point.param} ${text}`);
      node.title = `${point.label}: ${point.param} ${text}`;
    }
  }

  makeHandle(h) {
    const node = document.createElement('span');
    Object.assign(node.dataset, { param: h.param, key: h.key, curve: h.curve, axis: h.moves === 'y' ? 'size' : 'time' });
    node.className = 'handle';
    node.tabIndex = 0;
    node.hidden = true;
    node.setAttribute('role', 'slider');
    node.setAttribute('aria-label', `${h.label} (${h.param})`);
    node.setAttribute('aria-orientation', h.moves === 'y' ? 'vertical' : 'horizontal');
    this.canvas.parentElement.append(node);

    node.addEventListener('pointerdown', (e) => {
      if (e.button !== 0 || !this.layout) return;
      e.preventDefault();
      node.focus();
      node.setPointerCapture(e.pointerId);
      node.classList.add('dragging');
      // The plot keeps its scale while the drag lasts, so the pointer and
      // the handle stay together as the curves come back re-scaled.
      this.drag = { handle: h, layout: this.layout, text: null };
    });
    node.addEventListener('pointermove', (e) => {
      if (!this.drag || this.drag.handle !== h) return;
      const { scale, k } = this.drag.layout;
      const box = this.canvas.getBoundingClientRect();
      const offset = this.canvas.clientLeft || 0;
      const place = { t: scale.t(e.clientX - box.left - offset), y: scale.v(e.clientY - box.top - offset) };
      this.moveTo(h, handleValue(h.key, place, handleParams(this.params()), k), false);
    });
    const end = () => {
      if (!this.drag || this.drag.handle !== h) return;
      const { text } = this.drag;
      this.drag = null;
      node.classList.remove('dragging');
      if (text !== null) this.edit(h.param, text, true);
      this.draw();
    };
    node.addEventListener('pointerup', end);
    node.addEventListener('pointercancel', end);
    node.addEventListener('lostpointercapture', end);
    node.addEventListener('keydown', (e) => this.key(h, e));
    return node;
  }

  // Writes a handle's parameter as `value`; a drag goes on from it.
  moveTo(h, value, final) {
    const param = handleParams(this.params())[h.param];
    if (value === null || !param) return;
    const text = numberText(value, param.integer);
    if (this.drag && !final) {
      if (text === this.drag.text) return;
      this.drag.text = text;
      this.drag.value = Number(text);
    }
    this.edit(h.param, text, final);
    this.draw();
  }

  // Arrow keys move a focused handle along its axis, Shift ten times as far;
  // each press is a step of its own, as a slider's is.
  key(h, e) {
    if (e.ctrlKey || e.metaKey || e.altKey || this.drag) return;
    const forward = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[e.key];
    if (!forward || !this.layout) return;
    e.preventDefault();
    e.stopPropagation();
    const p = handleParams(this.params());
    const point = handlePoints(samplesOf(this.curves), p, { model: !!this.curves?.model, k: this.layout.k })
      .find((q) => q.key === h.key);
    if (!point) return;
    const times = e.shiftKey ? 10 : 1;
    const place = h.moves === 'y'
      ? { t: point.t, y: point.y + forward * times * (this.layout.axes.sizeMax / 100) }
      : { t: point.t + forward * times * KEY_STEP_MS, y: point.y };
    this.moveTo(h, handleValue(h.key, place, p, this.layout.k), true);
  }
}

function drawAxes(ctx, { axes, rect, scale }, model) {
  const bottom = rect.top + rect.height, right = rect.left + rect.width;
  ctx.strokeStyle = '#3a3b44';
  ctx.lineWidth = 1;
  ctx.fillStyle = AXIS_COLOR;
  ctx.textBaseline = 'middle';
  // Size on the left, in world units (a model's scale), with its grid lines.
  ctx.textAlign = 'right';
  for (const v of ticks(axes.sizeMax)) {
    const y = Math.round(scale.y(v)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(rect.left, y);
    ctx.lineTo(right, y);
    ctx.stroke();
    ctx.fillText(String(+v.toPrecision(3)), rect.left - 4, y);
  }
  // Alpha on the right, 0 to 1.
  ctx.textAlign = 'left';
  for (const a of [0, 0.5, 1]) ctx.fillText(String(a), right + 4, scale.y(a, 1));
  // Time below, in ms.
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (const t of ticks(axes.tMax, 5)) {
    const x = Math.round(scale.x(t)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(x, bottom);
    ctx.lineTo(x, bottom + 3);
    ctx.stroke();
    if (t < axes.tMax) ctx.fillText(String(t), x, bottom + 4);
  }
  ctx.textAlign = 'right';
  ctx.fillText('ms', right + 22, bottom + 4);
  ctx.strokeStyle = '#555';
  ctx.strokeRect(rect.left + 0.5, rect.top + 0.5, rect.width, rect.height);
  // The legend names each line and its unit.
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.fillStyle = SIZE_COLOR;
  ctx.fillText(model ? 'scale' : 'size (units)', 4, 11);
  ctx.fillStyle = ALPHA_COLOR;
  ctx.textAlign = 'right';
  ctx.fillText('alpha 0–1', right + 24, 11);
  ctx.textAlign = 'left';
}
