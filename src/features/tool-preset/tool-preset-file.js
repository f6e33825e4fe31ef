// Tool-preset library files (.tpl): {samples, patterns, list: [[name, descriptor]],
// shapes, layerStyles}; the descriptor's class id names the tool.
import { Rect } from '../../core/rect.js';
import { getEngine } from '../../core/wasm-engine.js';
import { samplesForWriting, withPatternRects, withSampleRects } from '../presets/preset-records.js';

export const ToolPresetParser = Object.freeze({
  parse(bytes) {
    const bundle = getEngine().parseToolPresetFile(bytes);
    withSampleRects(bundle.samples);
    withPatternRects(bundle.patterns);
    for (const shape of bundle.shapes) shape.boundsRect = Rect.from(shape.boundsRect);
    return bundle;
  },

  // A version-3 file of the samples, patterns and presets; shapes and styles
  // are not written.
  serialize(bundle) {
    return getEngine().serializeToolPresetFile({
      samples: samplesForWriting(bundle.samples),
      patterns: bundle.patterns ?? [],
      list: bundle.list ?? [],
    });
  },

  setName(entry, name) {
    entry[0] = name;
  },
});
