// Gradient library files (.grd): a list of gradient descriptors ("Grdn").
import { getEngine } from '../../core/wasm-engine.js';
import { setDescriptorName } from '../presets/preset-records.js';

export const GradientFile = Object.freeze({
  parse(bytes) {
    return getEngine().parseGradientFile(bytes);
  },

  // Always a version-5 file.
  serialize(gradients) {
    return getEngine().serializeGradientFile(gradients);
  },

  setName(gradient, name) {
    setDescriptorName(gradient, name);
  },
});
