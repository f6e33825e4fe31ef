// 26-byte path records (knots {type, cp1, anchor, anchorOut}; see the engine's
// psd/path_record_codec.hpp for the other record types).
import { getEngine } from '../../../core/wasm-engine.js';

export const PathRecordCodec = {
  // floor(byteLength / 26) records; knot coordinates times the scale.
  readPathPoints(bytes, offset, byteLength, scaleX = 1, scaleY = 1) {
    return getEngine().readPathPoints(bytes, offset, byteLength, scaleX, scaleY);
  },

  // Overwrites 26 bytes per record from `offset` (coordinates divided by the
  // scale); answers the end offset.
  writePathPoints(bytes, offset, records, scaleX = 1, scaleY = 1) {
    return getEngine().writePathPoints(bytes, offset, records, scaleX, scaleY);
  },

  // The built-in first custom shape, a new entry each call.
  create() {
    return getEngine().builtInShape();
  },
};
