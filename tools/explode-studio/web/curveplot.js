// The plot of an explosion's curves: its axes (time in ms, the drawn size in
// world units or a model's scale, alpha 0–1), the points of the life that
// parameters set, and the mapping between a handle's place and the
// parameter's value. The curves themselves are the plug-in's, sampled by
// the server; only where a parameter puts its point is read here.

// The points a parameter sets. `curve` is the line the point sits on
// ('time': the time axis); `moves` is the direction a drag takes it.
export const HANDLES = [
  { key: 'growStart', param: 'grow_from', curve: 'size', moves: 'y', label: 'start height of the growth' },
  { key: 'fadeIn', param: 'grow_opacity', curve: 'alpha', moves: 'x', label: 'end of the fade-in' },
  { key: 'growEnd', param: 'grow', curve: 'size', moves: 'x', label: 'end of the growth' },
  { key: 'fadeOut', param: 'fade_time', curve: 'alpha', moves: 'x', label: 'start of the fade-out' },
  { key: 'end', param: 'duration', curve: 'time', moves: 'x', label: 'end of life' },
];

// Samples as a list of {age, size, alpha, color}, from a list of records
// (the age as `age` or `timeMs`) or an object of parallel arrays.
export function samplesOf(curves) {
  if (!curves) return [];
  const list = Array.isArray(curves) ? curves : curves.samples;
  if (Array.isArray(list)) return list.map((s) => ({ ...s, age: s.age ?? s.timeMs ?? 0 }));
  const n = Math.max(curves.size?.length || 0, curves.alpha?.length || 0);
  const step = curves.stepMs ?? curves.step ?? 1;
  return Array.from({ length: n }, (_, i) => ({
    age: curves.age?.[i] ?? i * step,
    size: curves.size?.[i] ?? 0,
    alpha: curves.alpha?.[i] ?? 0,
    color: curves.color?.[i] ?? [255, 255, 255],
  }));
}

// An alpha as 0..1, whether sent as that or as a byte.
export const unitAlpha = (a) => (a > 1 ? a / 255 : a);

// The parameters the handles use, by name, as numbers with whether the
// module keeps them whole; from the State's parameter list.
export function handleParams(params) {
  const out = {};
  for (const p of params || []) {
    const name = String(p.name).toLowerCase();
    if (!HANDLES.some((h) => h.param === name) && name !== 'size') continue;
    const value = Number(p.text ?? p.value);
    if (!Number.isFinite(value)) continue;
    out[name] = { value, integer: p.type === 2 || String(p.kind).toLowerCase() === 'integer' };
  }
  return out;
}

// The smallest round number (one of `steps` times a power of ten) not below v.
export function niceCeil(v, steps = [1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10]) {
  if (!(v > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(v));
  return steps.map((m) => m * p).find((n) => n >= v * (1 - 1e-9));
}

// The ticks of an axis 0..max, about `count` of them at a step of 1, 2,
// 2.5 or 5 times a power of ten.
export function ticks(max, count = 4) {
  const step = niceCeil(max / count, [1, 2, 2.5, 5, 10]);
  const out = [];
  for (let v = 0; v <= max * (1 + 1e-9); v += step) out.push(Math.round(v / step) * step);
  return out;
}

// World units (or model scale) per unit of `size` for the first entity:
// its drawn size once grown, over the parameter. The entity's random size
// factor is in it, so a handle's height maps onto the parameter.
export function unitsPerSize(samples, p, model) {
  const size = p.size?.value;
  const grow = p.grow?.value ?? 0;
  const grown = samples.find((s) => s.age >= grow);
  if (grown && size > 0 && grown.size > 0) return grown.size / size;
  return model ? 0.5 : 50;
}

// The alpha drawn at an age: the last sample at or before it.
function alphaAt(samples, age) {
  let found = samples[0];
  for (const s of samples) {
    if (s.age > age) break;
    found = s;
  }
  return found ? unitAlpha(found.alpha) : 0;
}

// The axes' ends: time 0..tMax ms, size 0..sizeMax units, with room past
// the end of life for its handle to be dragged out.
export function plotAxes(samples, p, k) {
  const duration = Math.max(1, p.duration?.value ?? 0, samples.length ? samples[samples.length - 1].age + 1 : 0);
  let end = duration;
  for (const name of ['grow', 'grow_opacity']) {
    const v = p[name]?.value;
    if (v > end && v <= 2 * duration) end = v;
  }
  const sizes = samples.map((s) => Math.abs(s.size));
  if (p.size) sizes.push(p.size.value * k);
  if (p.grow_from) sizes.push(p.grow_from.value * k);
  return { tMax: niceCeil(end * 1.15), sizeMax: niceCeil(Math.max(1e-6, ...sizes) * 1.1) };
}

// The handles to show, each with its place as values: t in ms and y on
// its curve's axis (units, alpha 0..1, or 0 on the time axis). Sprites
// only fade and start from grow_from; a model does neither.
export function handlePoints(samples, p, { model = false, k = unitsPerSize(samples, p, model) } = {}) {
  const duration = p.duration?.value;
  if (duration === undefined) return [];
  const growing = (p.grow?.value ?? 0) > 0;
  const at = {
    growStart: () => ({ t: 0, y: (p.grow_from?.value ?? 0) * k, shown: !model && growing && !!p.grow_from }),
    fadeIn: () => {
      const t = Math.max(0, p.grow_opacity?.value ?? 0);
      return { t, y: alphaAt(samples, Math.min(t, duration - 1)), shown: !model && !!p.grow_opacity };
    },
    growEnd: () => ({ t: Math.max(0, p.grow?.value ?? 0), y: (p.size?.value ?? 0) * k, shown: !!p.grow && !!p.size }),
    fadeOut: () => {
      const t = Math.max(0, duration - (p.fade_time?.value ?? 0));
      return { t, y: alphaAt(samples, Math.min(t, duration - 1)), shown: !model && !!p.fade_time };
    },
    end: () => ({ t: Math.max(0, duration), y: 0, shown: true }),
  };
  return HANDLES.map((h) => ({ ...h, ...at[h.key]() })).filter((h) => h.shown);
}

// The parameter's value for a handle placed at t ms (a time handle) or at
// a height of y units (the growth's start): whole ms for the times, never
// below what the module can draw.
export function handleValue(key, { t, y }, p, k) {
  const ms = Math.max(0, Math.round(t));
  switch (key) {
    case 'growStart': return Math.max(0, y / k);
    case 'fadeIn':
    case 'growEnd': return ms;
    case 'fadeOut': return Math.max(0, (p.duration?.value ?? 0) - ms);
    case 'end': return Math.max(1, ms);
    default: return null;
  }
}

// Pixels of a plot rect {left, top, width, height} against the axes' values.
export function plotScale(rect, { tMax, sizeMax }) {
  const bottom = rect.top + rect.height;
  return {
    x: (t) => rect.left + (t / tMax) * rect.width,
    t: (x) => ((x - rect.left) / rect.width) * tMax,
    y: (v, max = sizeMax) => bottom - (v / max) * rect.height,
    v: (y, max = sizeMax) => ((bottom - y) / rect.height) * max,
  };
}
