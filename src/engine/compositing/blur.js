// Box blur of RGBA pixels in place: window 2 × radius + 1, horizontal then
// vertical, edge pixels repeated, each mean rounded.
import { getEngine } from '../../core/wasm-engine.js';

export function boxBlurRgbaInPlace(rgba, rect, radius) {
  getEngine().boxBlurRgbaInPlace(rgba, rect, radius);
}
