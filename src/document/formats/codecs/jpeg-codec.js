// JPEG through the engine: decoding turns the image upright by its Exif
// orientation; encoding lays transparency over white.
import { toUint8Array } from '../../../core/native-host.js';
import { getEngine } from '../../../core/wasm-engine.js';
import { firstFrameBuffer, LayerFrame } from './layer-frame.js';
import { decodePicture, encodePicture } from './raster-decoder.js';

export const DEFAULT_JPEG_QUALITY = 90;

function qualityOf(options) {
  const q = Array.isArray(options) ? options[0] : options;
  return Number.isFinite(q) ? Math.round(q) : DEFAULT_JPEG_QUALITY;
}

export const JpegCodec = Object.freeze({
  isLayered: false,

  decode(bytes) {
    return [LayerFrame.fromDecoded(getEngine().decodeJpeg(toUint8Array(bytes)))];
  },

  // The same off the page's engine (see raster-decoder.js); options.handOver
  // moves the bytes' buffer to the decoder.
  async decodeAsync(bytes, options) {
    return [LayerFrame.fromDecoded(await decodePicture('JPG', toUint8Array(bytes), options))];
  },

  // options: a one-element list with the quality, 0 to 100.
  encode(frames, width, height, options) {
    return getEngine().encodeJpeg(toUint8Array(firstFrameBuffer(frames, 'JPEG')), width, height, qualityOf(options));
  },

  // The same off the page's engine, resolving to the file's bytes.
  encodeAsync(frames, width, height, options) {
    return encodePicture('JPG', toUint8Array(firstFrameBuffer(frames, 'JPEG')), width, height, qualityOf(options));
  },
});
