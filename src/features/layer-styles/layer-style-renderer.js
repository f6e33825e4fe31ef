// The layer-style renderer's side that the preset libraries need: gathering
// the patterns a style's effects draw with (pattern overlays, pattern strokes,
// bevel textures), which a style library carries beside its styles.

// Effects nest a few levels deep; a tree deeper than this is no style's.
const MAX_DEPTH = 64;

const isObject = (value) => value !== null && typeof value === 'object' && !ArrayBuffer.isView(value);

// The pattern ids a descriptor tree names: every "Ptrn" object's `Idnt` text.
function patternIdsIn(node, ids, depth = 0) {
  if (!isObject(node) || depth > MAX_DEPTH) return ids;
  if (node.classID === 'Ptrn' && node.Idnt?.t === 'TEXT') ids.add(node.Idnt.v);
  for (const value of Array.isArray(node) ? node : Object.values(node)) patternIdsIn(value, ids, depth + 1);
  return ids;
}

export const LayerStyleRenderer = Object.freeze({
  // Adds to the document's pattern list (`add.Patt`) the patterns of
  // patternPresets that the effects refer to by id and that it does not hold
  // yet, in the order of the presets, each once; answers the list. The
  // effects may be one style's effects or any tree of them.
  refreshPatternPickerWidgets(effects, document, patternPresets) {
    document.add ??= {};
    const list = Array.isArray(document.add.Patt) ? document.add.Patt : [];
    document.add.Patt = list;
    const wanted = patternIdsIn(effects, new Set());
    for (const pattern of list) wanted.delete(pattern?.id);
    for (const pattern of Array.isArray(patternPresets) ? patternPresets : []) {
      if (!wanted.has(pattern?.id)) continue;
      wanted.delete(pattern.id);
      list.push(pattern);
    }
    return list;
  },
});
