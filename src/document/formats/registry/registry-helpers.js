// Format detection by content. Preset libraries are recognised by their
// leading bytes in the engine; nothing here looks at file names.
import { getEngine } from '../../../core/wasm-engine.js';

// The format id of the bytes ("abr", "grd", "pat", "asl", "tpl", "shc", "csh",
// "aco", "atn", "icc"), or null when no signature matches.
export function detectFormat(bytes) {
  return getEngine().detectPresetFormat(bytes);
}
