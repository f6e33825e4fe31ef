// PNG through the engine: every PNG kind decodes to straight RGBA, exactly;
// encoding is lossless.
import { toUint8Array } from '../../../core/native-host.js';
import { getEngine } from '../../../core/wasm-engine.js';
import { firstFrameBuffer, LayerFrame } from './layer-frame.js';
import { decodePicture, encodePicture } from './raster-decoder.js';

const encodeSize = (a, b, c) => (a === 0 && b > 0 && c > 0 ? [b, c] : [a, b]);

export const PngCodec = Object.freeze({
  isLayered: false,

  decode(bytes) {
    return [LayerFrame.fromDecoded(getEngine().decodePng(toUint8Array(bytes)))];
  },

  // The same off the page's engine (see raster-decoder.js); options.handOver
  // moves the bytes' buffer to the decoder.
  async decodeAsync(bytes, options) {
    return [LayerFrame.fromDecoded(await decodePicture('PNG', toUint8Array(bytes), options))];
  },

  // (frames, 0, width, height): the 0 asks for all colours, lossless. The
  // raster-encoder order (frames, width, height, 0) is taken too, so either
  // reading of the contract gives the same file.
  encode(frames, a, b, c) {
    const [width, height] = encodeSize(a, b, c);
    return getEngine().encodePng(toUint8Array(firstFrameBuffer(frames, 'PNG')), width, height);
  },

  // The same off the page's engine, resolving to the file's bytes.
  encodeAsync(frames, a, b, c) {
    const [width, height] = encodeSize(a, b, c);
    return encodePicture('PNG', toUint8Array(firstFrameBuffer(frames, 'PNG')), width, height);
  },
});
