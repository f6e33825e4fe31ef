// Channel image data: raw (0) or PackBits rows after a table of row byte counts (1).
import { putBytes } from '../../../core/render-buffer.js';
import { getEngine } from '../../../core/wasm-engine.js';

export const ChannelImageCodec = {
  // An 8-bit channel of width × height read from `position`.
  decompressChannel(isPsb, depth, bytes, width, height, position, compression) {
    return getEngine().decompressChannel(Boolean(isPsb), depth, bytes, width, height, position, compression);
  },

  // Writes the channel into `destination` (a RenderBuffer or a byte array with
  // room) at `position`; answers the position after it.
  compressChannel(isPsb, channel, destination, width, height, position, compression = 1) {
    return putBytes(destination, position, getEngine().compressChannel(Boolean(isPsb), channel, width, height, compression));
  },
};
