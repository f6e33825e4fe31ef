// Pattern records {name, id, pixelData: [RGBA bytes, Rect]}.
import { Rect } from '../../../core/rect.js';
import { putBytes } from '../../../core/render-buffer.js';
import { getEngine } from '../../../core/wasm-engine.js';

function withRect(pattern) {
  pattern.pixelData[1] = Rect.from(pattern.pixelData[1]);
  return pattern;
}

export const PatternParser = {
  // Fills `pattern` from the record at `offset` and answers the offset after it.
  // A version other than 1 is reported (alert "Unknown version of pattern") and
  // answers −1: the rest of such a record cannot be found.
  readPattern(bytes, offset, pattern) {
    const { pattern: read, end } = getEngine().readPattern(bytes, offset);
    if (!read) return -1;
    Object.assign(pattern, withRect(read));
    return end;
  },

  // Writes one RGB record at `offset`; answers the offset after it.
  writePattern(buffer, offset, pattern) {
    return putBytes(buffer, offset, getEngine().writePattern(pattern));
  },

  // Length-prefixed entries padded to multiples of 4; empty patterns are dropped.
  extract(bytes, start, length) {
    return getEngine().extractPatterns(bytes, start, length).map(withRect);
  },

  writeEntries(buffer, position, patterns) {
    return putBytes(buffer, position, getEngine().writePatternEntries(patterns));
  },
};
