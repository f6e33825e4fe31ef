// The adjustments this editor can apply to pixels, by adjustment key. A kernel
// answers the adjusted copy of a layer's pixels for a descriptor, throwing
// with the reason when the descriptor cannot be applied; `record` (optional)
// notes on the layer what was applied, wrapping the history snapshot.
import { toUint8Array } from '../../core/native-host.js';
import { getEngine } from '../../core/wasm-engine.js';
import { recordAppliedLookup } from './applied-lookups.js';

// The profile bytes of a colour-lookup descriptor.
export function lookupProfileOf(descriptor) {
  const value = descriptor?.profile;
  const bytes = value?.t === 'tdta' ? value.v : null;
  if (!(bytes instanceof Uint8Array || Array.isArray(bytes) || ArrayBuffer.isView(bytes)) || bytes.length === 0)
    throw new Error('the colour lookup names no table');
  return toUint8Array(bytes);
}

const kernels = new Map([
  [
    'clrL',
    {
      apply(pixels, rect, descriptor) {
        const out = pixels.slice();
        getEngine().applyColorLookup(lookupProfileOf(descriptor), out, rect);
        return out;
      },
      record(snapshot, layer, descriptor) {
        return recordAppliedLookup(snapshot, layer, lookupProfileOf(descriptor), descriptor?.Nm?.v);
      },
    },
  ],
]);

export const AdjustmentKernels = Object.freeze({
  has: (key) => kernels.has(key),
  get: (key) => kernels.get(key) ?? null,
});
