// Format detection by content; nothing here looks at file names. The engine
// knows the signatures: raster magic numbers ("png", "jpg") first, then the
// preset-library rules ("abr", "grd", "pat", "asl", "tpl", "shc", "csh", "aco",
// "atn", "icc"), later matches winning among those.
import { toUint8Array } from '../../../core/native-host.js';
import { getEngine } from '../../../core/wasm-engine.js';

// Every raster signature lies in this many leading bytes.
const RASTER_SIGNATURE_BYTES = 16;
// Every other rule decides within this many (a font's longest table
// directory); past them only the file's size counts.
export const DETECTION_BYTES = 1 << 20;

// The lower-case format id of the bytes, or null when no signature matches.
// A file is known by its first bytes and its size, so only those reach the
// engine: a large file copied whole into the engine's heap would hold up the
// page and grow the heap for good.
export function detectFormat(bytes) {
  const data = toUint8Array(bytes);
  const engine = getEngine();
  return (
    engine.detectRasterFormat(data.subarray(0, RASTER_SIGNATURE_BYTES)) ??
    engine.detectFormat(data.subarray(0, DETECTION_BYTES), data.length)
  );
}

// The id the open path uses when detection names none: the first four bytes
// as characters.
export function leadingBytesId(bytes) {
  return String.fromCharCode(...toUint8Array(bytes).subarray(0, 4));
}
