// Custom-shape libraries (.csh): entries {categoryName, shapeName, pathRecords,
// boundsRect}, the path knots mapped onto the unit square when read.
import { Rect } from '../../core/rect.js';
import { getEngine } from '../../core/wasm-engine.js';

function withRect(entry) {
  entry.boundsRect = Rect.from(entry.boundsRect);
  return entry;
}

export const ShapeFile = Object.freeze({
  parse(bytes) {
    return getEngine().parseShapeFile(bytes).map(withRect);
  },

  // A version-2 file; every entry is padded to a multiple of 4 bytes.
  serialize(entries) {
    return getEngine().serializeShapeFile(entries);
  },

  // The picker's label.
  setName(entry, name) {
    entry.categoryName = name;
  },

  // Reads the shape block at `offset` (the 32-bit value before its length),
  // appends the entry labelled `label` to `out` and answers the offset after
  // the block. Tool-preset libraries embed their shapes so.
  parseShape(bytes, offset, label, out) {
    const { entry, end } = getEngine().parseShapeBlock(bytes, offset, label);
    out.push(withRect(entry));
    return end;
  },
});
