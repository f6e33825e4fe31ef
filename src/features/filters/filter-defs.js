// The filter catalogue's parameters and pixel applicators.
import { getEngine } from '../../core/wasm-engine.js';

export const FilterDefs = {
  // A new default parameter descriptor, or null when the filter has none.
  create(id) {
    return getEngine().createFilterDescriptor(id);
  },

  // Whether applyFilterToPixels has pixels for the filter.
  hasKernel(id) {
    return getEngine().hasFilterKernel(String(id));
  },

  // Applies the filter from source {buffer, rect} into destination {buffer, rect}
  // and returns the destination.
  applyFilterToPixels(id, source, descriptor, foreground, background, destination) {
    getEngine().applyFilterToPixels(id, source.buffer, source.rect, descriptor, foreground >>> 0, background >>> 0,
      destination.buffer, destination.rect);
    return destination;
  },

  // Premultiplies, runs blurFunction(rgba, rect, factor) in place (below 1 a
  // 3 × 3 kernel instead), and unpremultiplies.
  applyPremultipliedBlur(factor, blurFunction, rgba, rect) {
    getEngine().applyPremultipliedBlur(factor, blurFunction, rgba, rect);
  },
};
