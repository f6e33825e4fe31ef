// Dithered normal compositing of brush dabs and smears.
import { getEngine } from '../../core/wasm-engine.js';

// Normal "over" of the source inside the overlap of the three rects; the
// alpha is dithered with noise seeded afresh on every call.
export function compositeNormalDithered(source, sourceRect, destination, destinationRect, clip, opacity) {
  getEngine().compositeNormalDithered(source, sourceRect, destination, destinationRect, clip, opacity);
}

// The same weighted by a mask channel laid out like the source.
export function compositeNormalDitheredClipped(source, sourceRect, destination, destinationRect, mask, clip, opacity) {
  getEngine().compositeNormalDitheredClipped(source, sourceRect, destination, destinationRect, mask, clip, opacity);
}

// Pins the dither seed of every later call (tests); null draws at random again.
export function pinDitherSeed(seed) {
  getEngine().pinDitherSeed(seed ?? null);
}
