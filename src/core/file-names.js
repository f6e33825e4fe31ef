// Names from paths that may come from either kind of system.

function nameStart(s) {
  return Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1;
}

export function basenameFromPath(path) {
  const s = String(path ?? '');
  return s.slice(nameStart(s));
}

// Only the last name's final extension goes: "a.tar.gz" gives "a.tar", a dot
// in a folder name is kept, and a leading dot names a hidden file.
export function stripFileExtension(name) {
  const s = String(name ?? '');
  const dot = s.lastIndexOf('.');
  return dot > nameStart(s) ? s.slice(0, dot) : s;
}
