// Format detection by content; nothing here looks at file names. The engine
// knows the signatures: raster magic numbers ("png", "jpg") first, then the
// preset-library rules ("abr", "grd", "pat", "asl", "tpl", "shc", "csh", "aco",
// "atn", "icc"), later matches winning among those.
import { toUint8Array } from '../../../core/native-host.js';
import { getEngine } from '../../../core/wasm-engine.js';

// The lower-case format id of the bytes, or null when no signature matches.
export function detectFormat(bytes) {
  return getEngine().detectFormat(toUint8Array(bytes));
}

// The id the open path uses when detection names none: the first four bytes
// as characters.
export function leadingBytesId(bytes) {
  return String.fromCharCode(...toUint8Array(bytes).subarray(0, 4));
}
