// The layer-effect kinds in their fixed order.
import { getEngine } from '../../../core/wasm-engine.js';

let names = null;

export const LayerEffectDefs = {
  // The ten effect label keys, bevel and emboss first, drop shadow last.
  get names() {
    names ??= Object.freeze(getEngine().layerEffectNames());
    return names;
  },
};
