// Convolution kernels over RGBA pixels and 8-bit channels.
import { getEngine } from '../../core/wasm-engine.js';

// A copy divided by the sum of its entries (unchanged when they sum to 0).
export function normalizeKernel(kernel) {
  return getEngine().normalizeKernel(kernel);
}

// Square kernel, edges clamped; the destination alpha takes the result only in
// the bits of the pixel-word mask (0xFF000000 replaces it, 0 keeps it).
export function convolveRGBA(source, destination, width, height, kernel, alphaWriteMask = 0) {
  getEngine().convolveRGBA(source, destination, width, height, kernel, alphaWriteMask >>> 0);
}

// Interior pixels only; the destination's one-pixel border is untouched.
export function convolveChannel3x3(source, destination, width, height, kernel) {
  getEngine().convolveChannel3x3(source, destination, width, height, kernel);
}
