// The 10-byte colour record, as {h: red, l: green, O: blue} from 0 to 255.
import { getEngine } from '../../../core/wasm-engine.js';

export const SwatchColorCodec = {
  readSwatchColorAt(bytes, offset) {
    return getEngine().readSwatchColorAt(bytes, offset);
  },

  // Overwrites the 10 bytes at `offset` with the colour as an RGB record.
  writeSwatchColorAt(bytes, offset, colour) {
    getEngine().writeSwatchColorAt(bytes, offset, colour);
  },
};
