// Decoding and encoding a picture file away from the page's engine. Either
// needs the file, the codec's working memory and the pixels in the engine's
// heap at once, and a WebAssembly heap never shrinks: done in the page's own
// engine, every picture opened or saved would leave that much behind for good.
// So a worker with an engine of its own does it, hands the result over without
// a copy and is ended soon after, taking its heap with it; the page stays
// responsive meanwhile.
// A large JPEG is cut into bands of rows, each decoded by a worker of its
// own, side by side, and put together here.
import { get as t } from '../../../core/i18n/locale.js';
import { getCompiledEngine, getEngine, reportEngineNotice } from '../../../core/wasm-engine.js';
import { releaseBuffer } from '../../../engine/compositing/pixel-buffers.js';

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
// Answers the header's {width, height}, or null.
export function checkPictureSize(bytes) {
  const header = getEngine().readRasterHeader(bytes.subarray(0, HEADER_BYTES));
  if (header && header.width * header.height > header.maxPixels) {
    throw new PictureTooLargeError(header.width, header.height, header.maxPixels);
  }
  return header;
}

const DECODERS = Object.freeze({ PNG: 'decodePng', JPG: 'decodeJpeg' });

// {width, height, dpi, buffer} of a PNG or JPEG file, by the given engine;
// with band {index, count}, of that band of a JPEG's rows, with its `top` and
// the `pictureHeight`.
export function decodeWith(engine, format, bytes, band = null) {
  if (band) {
    if (format !== 'JPG') throw new Error(`no decoder in bands for ${format}`);
    return engine.decodeJpegBand(bytes, band.index, band.count);
  }
  const name = DECODERS[format];
  if (!name) throw new Error(`no decoder for ${format}`);
  return engine[name](bytes);
}

// Below this many pixels a JPEG is not worth cutting: the workers' messages
// would cost about what the bands save.
const BANDS_FROM_PIXELS = 4e6;
const MOST_BANDS = 6;

// One band a core, leaving one for the page.
function bandsWanted() {
  const cores = Number(globalThis.navigator?.hardwareConcurrency) || 1;
  return Math.max(1, Math.min(MOST_BANDS, cores - 1));
}

// The PNG or JPEG file bytes of width × height RGBA pixels, by the given
// engine; quality (0 to 100) is the JPEG's.
export function encodeWith(engine, { format, rgba, width, height, quality }) {
  if (format === 'PNG') return engine.encodePng(rgba, width, height);
  if (format === 'JPG') return engine.encodeJpeg(rgba, width, height, quality);
  throw new Error(`no encoder for ${format}`);
}

// A coder's worker: it loads its engine as soon as it starts, then decodes or
// encodes one file at a time.
class DecoderWorker {
  #worker;
  #failure = null;
  #pending = null;

  constructor() {
    this.#worker = new Worker(new URL('./raster-decode-worker.js', import.meta.url), { type: 'module' });
    this.#worker.onmessage = ({ data }) => this.#answer(data);
    this.#worker.onerror = (event) => {
      event.preventDefault?.();
      this.#fail(new Error(event.message || 'the picture decoder did not start'));
    };
    // The page's compiled engine goes along, so the worker need not compile
    // it again and runs code already tiered up by earlier decodes.
    this.#worker.postMessage({ wasmModule: getCompiledEngine() });
  }

  get failed() {
    return this.#failure !== null;
  }

  // Posts one job; its answer comes under `key`.
  #request(key, post) {
    return new Promise((resolve, reject) => {
      if (this.#failure) {
        reject(this.#failure);
        return;
      }
      this.#pending = { resolve, reject, key };
      post();
    });
  }

  // With handOver the bytes' buffer moves to the worker rather than being
  // copied; with band {index, count}, only that band of rows is decoded.
  decode(format, bytes, handOver, band = null) {
    return this.#request('image', () => {
      if (!handOver) {
        this.#worker.postMessage({ format, bytes, band });
        return;
      }
      try {
        this.#worker.postMessage({ format, bytes, band }, [bytes.buffer]);
      } catch {
        // A small file's bytes from the host's large-file channel cannot be
        // moved (their memory was reached from native code); a copy of them can.
        const copy = bytes.slice();
        this.#worker.postMessage({ format, bytes: copy, band }, [copy.buffer]);
      }
    });
  }

  // The pixels are copied to the worker as the call is made, so the caller's
  // buffer may change at once.
  encode(job) {
    return this.#request('file', () => this.#worker.postMessage({ encode: job }));
  }

  end() {
    this.#worker.terminate();
  }

  #answer(data) {
    if (data?.notice) {
      reportEngineNotice(data.notice.kind, data.notice.text);
      return;
    }
    const pending = this.#pending;
    this.#pending = null;
    if (pending && data?.[pending.key]) pending.resolve(data[pending.key]);
    else pending?.reject(new Error(data?.error ?? `the picture could not be ${pending?.key === 'file' ? 'encoded' : 'decoded'}`));
  }

  #fail(error) {
    this.#failure = error;
    this.end();
    const pending = this.#pending;
    this.#pending = null;
    pending?.reject(error);
  }
}

// The workers not decoding, as many as a JPEG's bands: started while a file
// is still read, so that their engines are ready when the bytes come, or
// kept a moment after a decode, so that the next of several files opened
// together finds their heaps grown. Each is ended when nothing takes it in
// time, and its heap goes with it.
const WAITING_MS = 10000;
const KEPT_MS = 10000;
const waiting = [];

function keep(worker, ms) {
  if (waiting.length >= bandsWanted() || worker.failed) {
    worker.end();
    return;
  }
  const entry = { worker };
  entry.timer = setTimeout(() => {
    const at = waiting.indexOf(entry);
    if (at < 0) return;
    waiting.splice(at, 1);
    worker.end();
  }, ms);
  waiting.push(entry);
}

function take() {
  const entry = waiting.pop();
  if (entry) clearTimeout(entry.timer);
  return entry && !entry.worker.failed ? entry.worker : new DecoderWorker();
}

export function preparePictureDecoder() {
  if (typeof Worker !== 'function') return;
  for (let n = bandsWanted() - waiting.length; n > 0; n--) keep(new DecoderWorker(), WAITING_MS);
}

// The bands decoded side by side, each put in its place as it comes;
// resolves to null when one of them failed (the caller then decodes the
// file whole, which says why). The later a band, the more of the file its
// worker reads through first, so the last starts first. The picture's
// memory is taken while they decode: memory given back by an earlier picture
// is cleared for it, which takes a while.
async function decodeInBands(bytes, count, width, height) {
  const workers = Array.from({ length: count }, take);
  try {
    const bands = workers.map((worker, i) => worker.decode('JPG', bytes, false, { index: count - 1 - i, count }));
    const buffer = new Uint8Array(width * height * 4);
    const place = (band) => {
      if (band.width !== width || band.pictureHeight !== height) throw new Error('the bands do not make the picture');
      buffer.set(band.buffer, band.top * width * 4);
      releaseBuffer(band.buffer);
      return band.dpi;
    };
    const results = await Promise.allSettled(bands.map((band) => band.then(place)));
    if (results.some((r) => r.status === 'rejected')) {
      releaseBuffer(buffer);
      return null;
    }
    return { width, height, dpi: results[0].value, buffer };
  } finally {
    for (const worker of workers) keep(worker, KEPT_MS);
  }
}

// Decodes `bytes` (a Uint8Array) as `format` ("PNG" or "JPG"), resolving to
// {width, height, dpi, buffer}. With handOver the bytes' buffer is moved to
// the decoder where it can be (the caller's array is then left empty). Where
// the page has no workers, the page's engine decodes.
export async function decodePicture(format, bytes, { handOver = false } = {}) {
  const header = checkPictureSize(bytes);
  if (typeof Worker !== 'function') return decodeWith(getEngine(), format, bytes);
  const large = header && header.width * header.height >= BANDS_FROM_PIXELS;
  const bands = format === 'JPG' && large ? getEngine().jpegBandCount(bytes.subarray(0, HEADER_BYTES), bandsWanted()) : 1;
  if (bands > 1) {
    const picture = await decodeInBands(bytes, bands, header.width, header.height);
    if (picture) return picture;
  }
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  const worker = take();
  try {
    return await worker.decode(format, bytes, handOver && whole);
  } finally {
    keep(worker, KEPT_MS);
  }
}

// Encodes width × height RGBA pixels as "PNG" or "JPG" (at quality 0 to 100),
// resolving to the file's bytes. Where the page has no workers, the page's
// engine encodes.
export async function encodePicture(format, rgba, width, height, quality = 0) {
  const job = { format, rgba, width, height, quality };
  if (typeof Worker !== 'function') return encodeWith(getEngine(), job);
  const worker = take();
  try {
    return await worker.encode(job);
  } finally {
    keep(worker, KEPT_MS);
  }
}
