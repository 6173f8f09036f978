// The text forms the page reads and writes: a parameter's colour
// ("alpha red green blue", decimal bytes, as the module prints it), its
// numbers as the module prints them, and the view's background ("RRGGBB"
// or "AARRGGBB" hex) as a colour picker's "#rrggbb".

// The colour of a parameter's text, or null for any other text.
export function parseColor(text) {
  const parts = String(text).trim().split(/\s+/);
  if (parts.length !== 4 || !parts.every((p) => /^\d{1,3}$/.test(p))) return null;
  const [a, r, g, b] = parts.map(Number);
  if ([a, r, g, b].some((v) => v > 255)) return null;
  return { a, r, g, b };
}

const hex2 = (v) => v.toString(16).padStart(2, '0');

// A colour's picker value, "#rrggbb".
export const colorHex = (c) => `#${hex2(c.r)}${hex2(c.g)}${hex2(c.b)}`;

// A parameter's text from a picker's "#rrggbb" and an alpha of 0-255.
export function colorText(hex, alpha) {
  const n = parseInt(hex.slice(1), 16);
  return `${alpha} ${(n >> 16) & 255} ${(n >> 8) & 255} ${n & 255}`;
}

// A number as the module prints it: integers whole, floats with five
// decimals, so that a dragged value and its saved form are the same.
export function numberText(v, integer) {
  if (integer) return String(Math.round(v));
  return Number(v).toFixed(5);
}

// The view's background as a picker shows it (the alpha is the view's own).
export const backgroundHex = (text) => `#${String(text).slice(-6).toLowerCase()}`;

// A picker's "#rrggbb" as the view's background.
export const backgroundText = (hex) => hex.slice(1).toUpperCase();
