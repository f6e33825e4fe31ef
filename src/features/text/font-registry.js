// The fonts the user opened as files (or kept, and got back at launch): one
// entry per face, by the names its naming table gives, with the file's bytes
// for the text engine to load.
import { getEngine } from '../../core/wasm-engine.js';

// Each face of a TrueType, OpenType or collection file: {faceIndex, family,
// style, fullName, postscriptName, weight, italic, cff}. Throws the engine's
// sentence when the file is cut short or its tables point outside it.
export function readFontFaces(bytes) {
  return getEngine().readFontFaces(bytes);
}

// The name a face is shown by: family and style (full names are not reliably
// readable; some fonts repeat the PostScript name there).
export function fontDisplayName(face) {
  return [face.family, face.style].filter(Boolean).join(' ');
}

// Two faces are the same font when their PostScript names (or, without one,
// their family and style) agree.
const faceKey = (face) => face.postscriptName || `${face.family}\u0000${face.style}`;

export class FontRegistry {
  constructor() {
    this.fonts = [];
  }

  // Appends the faces not already registered, in order; answers how many were new.
  add(faces) {
    const known = new Set(this.fonts.map(faceKey));
    let added = 0;
    for (const face of faces ?? []) {
      if (!face || typeof face.family !== 'string' || known.has(faceKey(face))) continue;
      known.add(faceKey(face));
      this.fonts.push(face);
      added++;
    }
    return added;
  }

  // Sorted for a list a person reads: by family, then by style.
  list() {
    return [...this.fonts].sort((a, b) => a.family.localeCompare(b.family) || a.style.localeCompare(b.style));
  }
}

// The registry of an application state record, made on first use.
export function fontRegistryOf(appData) {
  appData.fontRegistry ??= new FontRegistry();
  return appData.fontRegistry;
}
