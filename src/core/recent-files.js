// The recent-file list: newest first, at most five, one entry per path. It is
// read from the settings at launch and written back on every change.
export const MAX_RECENT_FILES = 5;
export const RECENT_FILES_KEY = 'recentFiles';

let entries = [];
let store = null;
const listeners = new Set();

function sanitize(list) {
  const out = [];
  const seen = new Set();
  for (const e of Array.isArray(list) ? list : []) {
    if (!e || typeof e.path !== 'string' || e.path === '' || seen.has(e.path)) continue;
    seen.add(e.path);
    out.push({ name: typeof e.name === 'string' ? e.name : e.path, path: e.path });
    if (out.length === MAX_RECENT_FILES) break;
  }
  return out;
}

export function getRecentFiles() {
  return entries.map((e) => ({ ...e }));
}

// Takes the list kept in the settings store and keeps that store for writes.
export function loadRecentFiles(settingsStore) {
  store = settingsStore ?? null;
  entries = sanitize(store?.get(RECENT_FILES_KEY, []));
  return getRecentFiles();
}

export function onRecentFilesChanged(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

// Moves the file to the front; resolves once the settings have it.
export async function recordRecentFile({ name, path }) {
  entries = sanitize([{ name, path }, ...entries]);
  for (const fn of [...listeners]) fn(getRecentFiles());
  if (store) await store.set(RECENT_FILES_KEY, entries);
}
