// Geometry helpers of the rasteriser.
import { Rect } from '../../core/rect.js';
import { getEngine } from '../../core/wasm-engine.js';

// The Rect spanning the x, y pairs; with no pairs the width and height are negative.
export function boundsFromCoordPairs(coords) {
  return Rect.from(getEngine().boundsFromCoordPairs(coords));
}
