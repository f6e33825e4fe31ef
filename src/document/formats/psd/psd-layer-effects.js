// The layer-effects descriptor between its file form (single effects) and its
// editing form (a list per kind). Both change `effects` in place and return it;
// the effect descriptors inside are replaced by equal copies.
import { getEngine } from '../../../core/wasm-engine.js';

function replaceContents(target, source) {
  for (const key of Object.keys(target)) delete target[key];
  return Object.assign(target, source);
}

// Single effects become one-item lists; effects whose `present` is false are dropped.
export function normalizeLayerEffectsOnRead(effects) {
  return replaceContents(effects, getEngine().normalizeLayerEffectsOnRead(effects));
}

// Empty lists are dropped and one-item lists become single effects.
export function normalizeLayerEffectsOnWrite(effects) {
  return replaceContents(effects, getEngine().normalizeLayerEffectsOnWrite(effects));
}
