// The flat gradient stop list of old gradient libraries.
import { getEngine } from '../../../core/wasm-engine.js';

export const GradientParser = {
  // [gradient descriptor of class "Grdn", offset after the entry].
  readGradientEntry(bytes, offset, name) {
    return getEngine().readGradientEntry(bytes, offset, name);
  },
};
