// The front end's own library files, imported by URL: the pickers offer them,
// and the pattern and custom-shape pickers import their basic library the
// first time one opens in a run. An import goes through the open path like a
// file the user opens, with its notice, but is never offered for keeping.
import { fill } from '../../core/i18n/locale.js';
import { showToast } from '../../core/toast.js';
import { FileProcessor } from '../shell/file-loader.js';
import { resourceFileName } from '../shell/startup-resources.js';

export const LIBRARY_NOTICE_MS = 6000;

// The bytes of a front-end file; throws when it cannot be had. The asset
// server answers a path it does not hold with the application's page, which
// no library file starts like.
export async function fetchFrontEndFile(url) {
  if (typeof fetch !== 'function') throw new Error('no fetch');
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`status ${answer.status}`);
  const bytes = new Uint8Array(await answer.arrayBuffer());
  if (!/\.html?$/i.test(url) && isHtmlPage(bytes)) throw new Error('not found');
  return bytes;
}

export function isHtmlPage(bytes) {
  const head = String.fromCharCode(...bytes.subarray(0, 64)).trimStart().toLowerCase();
  return head.startsWith('<!doctype html') || head.startsWith('<html');
}

// The file's bytes, or null once the notice made from its name is shown.
export async function fetchOrNotice(url, notice) {
  try {
    return await fetchFrontEndFile(url);
  } catch (err) {
    console.warn('Quillavent: front-end file unavailable', url, err);
    showToast(notice(resourceFileName(url)), LIBRARY_NOTICE_MS);
    return null;
  }
}

// Resolves true when the library was added; a failure is one notice.
export async function importLibraryUrl(app, url, { quiet = false } = {}) {
  const bytes = await fetchOrNotice(url, (name) => fill('pickers.loadFailed', name));
  if (!bytes) return false;
  return FileProcessor.processLoadedBytes({ url, name: resourceFileName(url), suppressPresetAddedAlert: quiet }, bytes, app.fileLoader);
}

const firstOpenImports = new WeakMap();

// Each of the URLs once per run of this app, quietly, as a seed is.
export function importOnFirstOpen(app, urls) {
  let done = firstOpenImports.get(app);
  if (!done) firstOpenImports.set(app, (done = new Set()));
  const pending = (urls ?? []).filter((url) => !done.has(url));
  for (const url of pending) done.add(url);
  return Promise.all(pending.map((url) => importLibraryUrl(app, url, { quiet: true })));
}
