// Pattern library files (.pat): patterns {name, id, pixelData: [RGBA bytes, Rect]}.
import { getEngine } from '../../core/wasm-engine.js';
import { withPatternRects } from '../presets/preset-records.js';

export const PatternFile = Object.freeze({
  parse(bytes) {
    return withPatternRects(getEngine().parsePatternFile(bytes));
  },

  // Always a version-1 file of RGB records.
  serialize(patterns) {
    return getEngine().serializePatternFile(patterns);
  },

  setName(pattern, name) {
    pattern.name = name;
  },
});
