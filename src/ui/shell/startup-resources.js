// The seed libraries among the front-end files, and the libraries the user
// chose to keep: plain files in the host's resource folder, read back at every
// launch. Without the host the kept-library calls do nothing and answer empty
// results or false.
import { hasHostInvoke, invokeHost, nativeWriteFile } from '../../core/native-host.js';
import { FileProcessor } from './file-loader.js';

export const STARTUP_PRESET_FILES = Object.freeze([
  'resources/startup/brushes.abr',
  'resources/startup/gradients.grd',
  'resources/startup/patterns.pat',
  'resources/startup/shapes.shc',
]);

export function resourceFileName(path) {
  const text = String(path ?? '');
  return text.slice(text.lastIndexOf('/') + 1);
}

// The bytes of a kept file as the store holds them: an ArrayBuffer of exactly
// those bytes, never a view that shares a larger buffer.
export function asByteBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  if (ArrayBuffer.isView(bytes)) return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return Uint8Array.from(bytes ?? []).buffer;
}

export async function fetchStartupResource(path) {
  if (typeof fetch !== 'function') return null;
  try {
    const answer = await fetch(path);
    if (!answer.ok) {
      console.warn('Quillavent: startup resource unavailable', path, answer.status);
      return null;
    }
    return new Uint8Array(await answer.arrayBuffer());
  } catch (err) {
    console.warn('Quillavent: failed to read startup resource', path, err);
    return null;
  }
}

// All fetched at once, then installed one at a time in list order; seeding is
// not the user's doing, so no veil, no notice and no keep question.
export async function loadStartupPresetResources(fileLoader, paths = STARTUP_PRESET_FILES) {
  const fetched = await Promise.all(paths.map((path) => fetchStartupResource(path)));
  for (let i = 0; i < paths.length; i++) {
    if (!fetched[i]) continue;
    try {
      await FileProcessor.processLoadedBytes(
        { name: resourceFileName(paths[i]), suppressPresetAddedAlert: true },
        fetched[i],
        fileLoader,
      );
    } catch (err) {
      console.error('Quillavent: failed to install startup presets', paths[i], err);
    }
  }
}

export async function listSavedResources() {
  if (!hasHostInvoke()) return [];
  try {
    const entries = await invokeHost('list_user_resources');
    return Array.isArray(entries) ? entries : [];
  } catch (err) {
    console.error('Quillavent: failed to list saved resources', err);
    return [];
  }
}

// Every kept file by name, read one after the other; a file that cannot be
// read is left out.
export async function loadSavedResources() {
  const files = new Map();
  for (const entry of await listSavedResources()) {
    try {
      files.set(entry.name, asByteBuffer(await invokeHost('read_file_raw', { path: entry.path })));
    } catch (err) {
      console.error('Quillavent: failed to read saved resource', entry?.name, err);
    }
  }
  return files;
}

// The host checks the name and answers the path; the bytes go as a raw body.
// Resolves to null once written, else to the host's reason.
async function writeResource(name, bytes) {
  if (!hasHostInvoke()) return 'no host';
  try {
    const path = await invokeHost('user_resource_path', { name });
    await nativeWriteFile(path, bytes);
    return null;
  } catch (err) {
    console.error('Quillavent: failed to save resource', name, err);
    return String(err?.message ?? err);
  }
}

export async function saveResource(name, bytes) {
  return (await writeResource(name, bytes)) === null;
}

export async function deleteSavedResource(name) {
  if (!hasHostInvoke()) return false;
  try {
    await invokeHost('delete_user_resource', { name });
    return true;
  } catch (err) {
    console.error('Quillavent: failed to remove saved resource', name, err);
    return false;
  }
}

function sameBytes(a, b) {
  if (a === b) return true;
  if (!(a instanceof ArrayBuffer) || !(b instanceof ArrayBuffer) || a.byteLength !== b.byteLength) return false;
  const x = new Uint8Array(a);
  const y = new Uint8Array(b);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

// Makes the host folder hold every file of the map. `onDisk` maps a name to the
// bytes last written or read for it, and is kept up to date: a file is written
// again only when the host's copy differs in length or its bytes differ from
// those (so a megabyte brush library is not rewritten at every change, and an
// edit of the same length is not lost). A listed file the map lacks is deleted
// when `mayDelete(name)` allows it (every such file without the option). A
// failed listing counts as an empty folder: everything is written and nothing
// deleted. `onFailure` gets the name and the host's reason.
export async function syncSavedResources(storedFiles, onFailure, { mayDelete = () => true, onDisk = new Map() } = {}) {
  if (!hasHostInvoke() || !(storedFiles instanceof Map)) return;
  const listed = await listSavedResources();
  const lengths = new Map(listed.map((entry) => [entry.name, entry.size]));
  for (const [name, bytes] of storedFiles) {
    if (!(bytes instanceof ArrayBuffer)) continue;
    if (lengths.get(name) === bytes.byteLength && sameBytes(onDisk.get(name), bytes)) continue;
    const refused = await writeResource(name, bytes);
    if (refused === null) onDisk.set(name, bytes);
    else onFailure?.(name, refused);
  }
  for (const { name } of listed) {
    if (storedFiles.has(name) || !mayDelete(name)) continue;
    if (await deleteSavedResource(name)) onDisk.delete(name);
  }
}
