// Colour conversions. Fractions 0 to 1; a colour triple is {h: red, l: green, O: blue}.
import { getEngine } from '../../core/wasm-engine.js';

// {h: hue in [0, 1), s: saturation, v: value}; greys have hue 0.
export function rgbToHsv(r, g, b) {
  return getEngine().rgbToHsv(r, g, b);
}

export function hsvToRgb(hue, saturation, value) {
  return getEngine().hsvToRgb(hue, saturation, value);
}

// Lower-case hex of a packed 0xRRGGBB integer, six digits.
export function rgbToHex(packed) {
  return (packed & 0xffffff).toString(16).padStart(6, '0');
}
