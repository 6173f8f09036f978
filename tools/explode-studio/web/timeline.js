// The curves of one explosion over its life, as the host samples them: the
// drawn size (scaled to its largest), the alpha, and a strip of the colour.

// Samples as a list of {age, size, alpha, color}, from a list of records
// (the age as `age` or `timeMs`) or an object of parallel arrays.
function samplesOf(curves) {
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

// A colour as 0xAARRGGBB, "alpha red green blue", [r, g, b] or {r, g, b}.
const rgbOf = (c) => {
  if (typeof c === 'number') return [(c >>> 16) & 255, (c >>> 8) & 255, c & 255];
  if (typeof c === 'string') {
    const p = c.trim().split(/\s+/).map(Number);
    return p.length === 4 ? p.slice(1) : p;
  }
  return Array.isArray(c) ? c.slice(-3) : [c?.r ?? 255, c?.g ?? 255, c?.b ?? 255];
};

export function drawCurves(canvas, curves, age = null) {
  const ctx = canvas.getContext('2d');
  // The legend's line on top, then the plot, then the colour strip.
  const w = canvas.width, h = canvas.height, strip = 12, top = 16, plot = h - strip - 4;
  ctx.clearRect(0, 0, w, h);
  const samples = samplesOf(curves);
  if (samples.length < 2) {
    ctx.fillStyle = '#777';
    ctx.fillText('no curves from this server', 6, 14);
    return;
  }
  const first = samples[0].age, span = Math.max(1, samples[samples.length - 1].age - first);
  const x = (a) => ((a - first) / span) * (w - 1);
  const maxSize = Math.max(1e-6, ...samples.map((s) => Math.abs(s.size)));
  for (const s of samples) {
    const [r, g, b] = rgbOf(s.color);
    ctx.fillStyle = `rgb(${r},${g},${b})`;
    ctx.fillRect(Math.floor(x(s.age)), plot + 4, Math.ceil(w / samples.length) + 1, strip);
  }
  const line = (value, style) => {
    ctx.strokeStyle = style;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    samples.forEach((s, i) => {
      const y = plot - value(s) * (plot - top);
      if (i === 0) ctx.moveTo(x(s.age), y); else ctx.lineTo(x(s.age), y);
    });
    ctx.stroke();
  };
  line((s) => s.size / maxSize, '#ff9f43');
  line((s) => s.alpha / (s.alpha > 1 ? 255 : 1), '#7ec8ff');
  ctx.font = '10px system-ui, sans-serif';
  ctx.fillStyle = '#ff9f43';
  ctx.fillText('size', 4, 11);
  ctx.fillStyle = '#7ec8ff';
  ctx.fillText('alpha', 30, 11);
  ctx.fillStyle = '#aaa';
  ctx.textAlign = 'right';
  ctx.fillText(`${first + span} ms`, w - 4, 11);
  ctx.textAlign = 'left';
  if (age !== null && age >= first && age <= first + span) {
    ctx.strokeStyle = '#fff8';
    ctx.beginPath();
    ctx.moveTo(x(age) + 0.5, 0);
    ctx.lineTo(x(age) + 0.5, h);
    ctx.stroke();
  }
}
