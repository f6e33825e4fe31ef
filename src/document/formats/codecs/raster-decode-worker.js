// The worker of raster-decoder.js: one file's bytes in, its pixels out (their
// buffer moved, not copied), the engine's notices passed on. The page ends
// the worker after the answer.
import { loadEngine, setEngineNoticeHandler } from '../../../core/wasm-engine.js';
import { decodeWith } from './raster-decoder.js';

setEngineNoticeHandler((kind, text) => self.postMessage({ notice: { kind, text } }));

self.onmessage = async ({ data }) => {
  try {
    const engine = await loadEngine({ wasmModule: data.wasmModule });
    const image = decodeWith(engine, data.format, data.bytes);
    self.postMessage({ image }, [image.buffer.buffer]);
  } catch (error) {
    self.postMessage({ error: String(error?.message ?? error) });
  }
};
