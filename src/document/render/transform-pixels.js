// Resampling a raster through an affine matrix.
import { Rect } from '../../core/rect.js';
import { getEngine } from '../../core/wasm-engine.js';

// raster: [RGBA buffer, rect, ...mip levels]; the levels a strong shrink needs
// are appended to it for the next call. Answers {buffer, rect}, or null for a
// degenerate matrix or a result beyond 100000 pixels a side or 900000000 in area.
export function transformPixels(raster, matrix) {
  const { result, levels } = getEngine().transformPixels(raster, matrix);
  for (let i = 0; i < levels.length; i += 2) raster.push(levels[i], Rect.from(levels[i + 1]));
  return result && { buffer: result.buffer, rect: Rect.from(result.rect) };
}
