// Writing a document's picture to disk: its composite encoded as PNG
// (lossless) or JPEG by the file name's extension, written through the host,
// which replaces the file only once the new one is whole. Save As and Save
// make the file the document's own (its name, its path, its format and JPEG
// quality), and the document counts as saved; Export As leaves it as it was.
import { basenameFromPath } from '../../core/file-names.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { nativeWriteFile } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { DEFAULT_JPEG_QUALITY } from '../../document/formats/codecs/jpeg-codec.js';
import { FileFormatRegistry } from '../../document/formats/registry/file-format-registry.js';
import { registerUiCommand } from './app-extensions.js';

export const WRITE_FILE_ROUTE_ID = 'writefile';
// Save As starts where the last save went; exports where the last export did.
export const SAVE_DIRECTORY_KEY = 'lastSaveDirectory';
export const SAVE_NOTICE_MS = 8000;

const FORMAT_BY_EXTENSION = new Map([
  ['png', 'PNG'],
  ['jpg', 'JPG'],
  ['jpeg', 'JPG'],
  ['jpe', 'JPG'],
]);
export const FORMAT_EXTENSION = Object.freeze({ PNG: 'png', JPG: 'jpg' });

// The format a file name's extension names ("PNG" or "JPG"), or null.
export function formatOfPath(path) {
  const name = basenameFromPath(path);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? (FORMAT_BY_EXTENSION.get(name.slice(dot + 1).toLowerCase()) ?? null) : null;
}

// The name the Save dialog proposes: the document's, with the format's extension.
export function proposedFileName(docName, format, untitled = 'Untitled') {
  const name = String(docName ?? '');
  const dot = name.lastIndexOf('.');
  const base = (dot > 0 ? name.slice(0, dot) : name) || untitled;
  return `${base}.${FORMAT_EXTENSION[format] ?? 'png'}`;
}

// Whether any pixel is less than opaque (JPEG has no room for it).
export function hasTransparency(rgba) {
  for (let i = 3; i < rgba.length; i += 4) if (rgba[i] !== 255) return true;
  return false;
}

// A save the document's state refuses before anything is written.
export class SaveRefusedError extends Error {}

// Encodes the document's composite as the format; resolves to the file's
// bytes and whether transparency was laid on white.
export async function encodeDocument(doc, format, quality = DEFAULT_JPEG_QUALITY) {
  const codec = FileFormatRegistry.getFormat(format);
  const rgba = doc.getRasterData();
  if (!codec || !rgba) throw new SaveRefusedError(t('save.nothingToSave'));
  const encode = (codec.encodeAsync ?? codec.encode).bind(codec);
  if (format === 'JPG') {
    const flattened = hasTransparency(rgba);
    return { bytes: await encode([rgba], doc.width, doc.height, [quality]), flattened };
  }
  return { bytes: await encode([rgba], 0, doc.width, doc.height), flattened: false };
}

// Documents being written: a second save of one waits for nothing, it is refused.
const saving = new WeakSet();

// Writes the document to the path in the format (JPEG at the quality); with
// adopt the file becomes the document's own and, unless it changed while
// being written, the document counts as saved. Resolves to {byteLength,
// flattened}; rejects with the reason (the host's text for a failed write),
// the document as it was.
export async function writeDocumentFile(doc, path, { format, quality = DEFAULT_JPEG_QUALITY, adopt = false }) {
  if (saving.has(doc)) throw new SaveRefusedError(t('save.inProgress'));
  // A stroke or a preview under way holds pixels that are not the document's yet.
  if (doc.history?.changing) throw new SaveRefusedError(t('dialogs.finishCurrentAction'));
  const revision = doc.history?.revision;
  saving.add(doc);
  try {
    const { bytes, flattened } = await encodeDocument(doc, format, quality);
    await nativeWriteFile(path, bytes);
    if (adopt) {
      Object.assign(doc, { filePath: path, name: basenameFromPath(path), fileFormat: format, fileByteLength: bytes.length });
      if (format === 'JPG') doc.jpegQuality = quality;
      if (doc.history?.revision === revision && !doc.history?.changing) doc.modified = false;
      doc.stateChanged = true;
    }
    return { byteLength: bytes.length, flattened };
  } finally {
    saving.delete(doc);
  }
}

function reasonOf(error) {
  return String(error?.message ?? error ?? '');
}

// writeDocumentFile with what the user is told: the saved notice (saying when
// transparency went on white), or why nothing was saved (as a notice too
// unless quietFailure, where the caller shows it). Resolves to null on
// success, else to that text.
export async function saveDocumentWithNotice(app, doc, path, options, { quietFailure = false } = {}) {
  const name = basenameFromPath(path);
  try {
    const { flattened } = await writeDocumentFile(doc, path, options);
    showToast(fill(flattened ? 'save.savedOnWhite' : 'save.saved', name), SAVE_NOTICE_MS);
    if (options.adopt) app?.refreshNativeMenuBar?.();
    return null;
  } catch (error) {
    const reason = String(error?.message ?? error ?? '');
    if (!(error instanceof SaveRefusedError)) console.warn('Quillavent: the document was not saved:', error);
    const text = error instanceof SaveRefusedError ? reason : fill('save.failed', name, reason);
    if (!quietFailure) showToast(text, SAVE_NOTICE_MS);
    return text;
  }
}

// File > Save: a document with a file of its own is written back to it in its
// format without asking; one without asks as Save As does.
registerUiCommand(UiCommand.saveOrCommitDocument, (app, evt) => {
  const doc = app.getCurrentDoc();
  if (!doc) return undefined;
  // Committing a smart object's document into its parent is not built.
  if (doc.parentDocRef != null) return app.logUnhandled('save', 'smartObject', evt);
  const format = doc.filePath ? (doc.fileFormat ?? formatOfPath(doc.filePath)) : null;
  if (!format) return app.dispatchUiCommand(UiCommand.dispatchAppDialogRouter, { dialogRouteId: WRITE_FILE_ROUTE_ID, adoptsDocumentFile: true });
  return saveDocumentWithNotice(app, doc, doc.filePath, { format, quality: doc.jpegQuality ?? DEFAULT_JPEG_QUALITY, adopt: true });
});
