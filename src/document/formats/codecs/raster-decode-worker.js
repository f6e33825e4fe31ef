// The worker of raster-decoder.js: first the page's compiled engine, which it
// loads at once; then a file's bytes in, its pixels out (their buffer moved,
// not copied), one file at a time, the engine's notices passed on. The page
// ends the worker when it has no more to decode.
import { loadEngine, setEngineNoticeHandler } from '../../../core/wasm-engine.js';
import { decodeWith } from './raster-decoder.js';

setEngineNoticeHandler((kind, text) => self.postMessage({ notice: { kind, text } }));

self.onmessage = async ({ data }) => {
  if (!data.format) {
    loadEngine({ wasmModule: data.wasmModule }).catch(() => {});
    return;
  }
  try {
    // Loaded at the first message; a failure to load answers here.
    const engine = await loadEngine();
    const image = decodeWith(engine, data.format, data.bytes, data.band);
    self.postMessage({ image }, [image.buffer.buffer]);
  } catch (error) {
    self.postMessage({ error: String(error?.message ?? error) });
  }
};
