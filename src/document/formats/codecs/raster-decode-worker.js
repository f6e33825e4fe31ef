// The worker of raster-decoder.js: first the page's compiled engine, which it
// loads at once; then a file's bytes in, its pixels out, or pixels in, a
// file's bytes out (the result's buffer moved, not copied), one at a time, the
// engine's notices passed on. The page ends the worker when it has no more.
import { loadEngine, setEngineNoticeHandler } from '../../../core/wasm-engine.js';
import { decodeWith, encodeWith } from './raster-decoder.js';

setEngineNoticeHandler((kind, text) => self.postMessage({ notice: { kind, text } }));

self.onmessage = async ({ data }) => {
  if (!data.format && !data.encode) {
    loadEngine({ wasmModule: data.wasmModule }).catch(() => {});
    return;
  }
  try {
    // Loaded at the first message; a failure to load answers here.
    const engine = await loadEngine();
    if (data.encode) {
      const file = encodeWith(engine, data.encode);
      self.postMessage({ file }, [file.buffer]);
      return;
    }
    const image = decodeWith(engine, data.format, data.bytes, data.band);
    self.postMessage({ image }, [image.buffer.buffer]);
  } catch (error) {
    self.postMessage({ error: String(error?.message ?? error) });
  }
};
