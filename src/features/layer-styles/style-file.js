// Style library files (.asl): {patterns, layerStyles: [{styleInfo, styleEffects}]}.
import { getEngine } from '../../core/wasm-engine.js';
import { setDescriptorName, withPatternRects } from '../presets/preset-records.js';

// The pattern ids a descriptor tree refers to: every "Ptrn" object's `Idnt`
// (pattern overlays, pattern strokes and bevel textures alike), in tree order.
function collectPatternIds(node, ids) {
  if (Array.isArray(node)) {
    for (const item of node) collectPatternIds(item, ids);
  } else if (node && typeof node === 'object' && !ArrayBuffer.isView(node)) {
    const idnt = node.classID === 'Ptrn' && node.Idnt;
    if (idnt && idnt.t === 'TEXT') ids.add(idnt.v);
    for (const value of Object.values(node)) collectPatternIds(value, ids);
  }
  return ids;
}

// The patterns of `patternPresets` that the styles' effects refer to, in the
// order the styles first name them; the style export writes these beside the styles.
export function patternsReferencedByStyles(layerStyles, patternPresets) {
  const ids = new Set();
  for (const style of layerStyles) collectPatternIds(style.styleEffects, ids);
  const byId = new Map();
  for (const pattern of patternPresets) if (!byId.has(pattern.id)) byId.set(pattern.id, pattern);
  return [...ids].filter((id) => byId.has(id)).map((id) => byId.get(id));
}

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
