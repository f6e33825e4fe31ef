// Decoding a picture file away from the page's engine. A decode needs the
// file, the codec's working memory and the pixels in the engine's heap at
// once, and a WebAssembly heap never shrinks: decoded in the page's own
// engine, every picture opened would leave that much behind for good. So each
// file is decoded by a worker with an engine of its own, which hands the
// pixels over without a copy and is then ended, taking its heap with it.
import { get as t } from '../../../core/i18n/locale.js';
import { getCompiledEngine, getEngine, reportEngineNotice } from '../../../core/wasm-engine.js';

// The size a header gives is read from the file's start; a JPEG's frame
// header may follow metadata segments of up to 64 KiB each.
const HEADER_BYTES = 1 << 20;

// A picture whose pixels would not fit: refused before anything is decoded.
export class PictureTooLargeError extends Error {
  constructor(width, height, maxPixels) {
    super(`the picture is too large (${width} x ${height})`);
    this.width = width;
    this.height = height;
    this.maxPixels = maxPixels;
  }

  // The notice the user sees.
  get notice() {
    return t(['rasterOpen.tooLarge', this.width, this.height, Math.floor(this.maxPixels / 1e6)]);
  }
}

// Throws PictureTooLargeError when the header names more pixels than a
// picture may have; a header the engine cannot read is left to the decoder.
export function checkPictureSize(bytes) {
  const header = getEngine().readRasterHeader(bytes.subarray(0, HEADER_BYTES));
  if (header && header.width * header.height > header.maxPixels) {
    throw new PictureTooLargeError(header.width, header.height, header.maxPixels);
  }
}

const DECODERS = Object.freeze({ PNG: 'decodePng', JPG: 'decodeJpeg' });

// {width, height, dpi, buffer} of a PNG or JPEG file, by the given engine.
export function decodeWith(engine, format, bytes) {
  const name = DECODERS[format];
  if (!name) throw new Error(`no decoder for ${format}`);
  return engine[name](bytes);
}

// Decodes `bytes` (a Uint8Array) as `format` ("PNG" or "JPG"), resolving to
// {width, height, dpi, buffer}. With handOver the bytes' buffer is moved to
// the decoder (the caller's array is left empty). Where the page has no
// workers, the page's engine decodes.
export function decodePicture(format, bytes, { handOver = false } = {}) {
  checkPictureSize(bytes);
  if (typeof Worker !== 'function') return Promise.resolve().then(() => decodeWith(getEngine(), format, bytes));
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./raster-decode-worker.js', import.meta.url), { type: 'module' });
    const finish = (settle, value) => {
      worker.terminate();
      settle(value);
    };
    worker.onmessage = ({ data }) => {
      if (data?.notice) reportEngineNotice(data.notice.kind, data.notice.text);
      else if (data?.image) finish(resolve, data.image);
      else finish(reject, new Error(data?.error ?? 'the picture could not be decoded'));
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish(reject, new Error(event.message || 'the picture decoder did not start'));
    };
    const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
    // The page's compiled engine goes along, so the worker need not compile
    // it again and runs code already tiered up by earlier decodes.
    worker.postMessage({ format, bytes, wasmModule: getCompiledEngine() }, handOver && whole ? [bytes.buffer] : []);
  });
}
