// Style library files (.asl): {patterns, layerStyles: [{styleInfo, styleEffects}]}.
import { getEngine } from '../../core/wasm-engine.js';
import { setDescriptorName, withPatternRects } from '../presets/preset-records.js';

export const StyleParser = Object.freeze({
  // Layer effects come back with masterFXSwitch and one list per effect kind.
  parse(bytes) {
    const bundle = getEngine().parseStyleFile(bytes);
    withPatternRects(bundle.patterns);
    return bundle;
  },

  // Always a version-3 file; the caller's effects are left as they are.
  serialize(bundle) {
    return getEngine().serializeStyleFile({ patterns: bundle.patterns ?? [], layerStyles: bundle.layerStyles });
  },

  setName(entry, name) {
    setDescriptorName(entry.styleInfo, name);
  },
});
