// The open path: bytes from the host (a dialog, the command line, a drop, the
// recent list) or from an embedding page become a document, a preset library
// or one notice. Nothing here throws at its caller.
import { basenameFromPath } from '../../core/file-names.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { invokeHost, toUint8Array } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { UiCommand } from '../../core/ui-command.js';
import { Document } from '../../document/model/document.js';
import { PictureTooLargeError, preparePictureDecoder } from '../../document/formats/codecs/raster-decoder.js';
import { FileFormatRegistry } from '../../document/formats/registry/file-format-registry.js';
import { detectFormat, leadingBytesId } from '../../document/formats/registry/registry-helpers.js';

export const FILE_ERROR_NOTICE = 'An error occurred while processing this file.';
export const FILE_NOTICE_MS = 10000;
const VEIL_WAIT_MS = 100;

// A fault of the file's content that the user can act on; its message joins
// the failure notice.
export class FileContentError extends Error {}

// The failure notice names the file, so a user who opened several knows which.
export function fileErrorNotice(name, error) {
  let text = FILE_ERROR_NOTICE;
  if (error instanceof PictureTooLargeError) text = error.notice;
  else if (error instanceof FileContentError) text += ` ${error.message}`;
  return name ? `${name}: ${text}` : text;
}

function loadSpecName(loadSpec) {
  return loadSpec?.name || basenameFromPath(String(loadSpec?.url ?? loadSpec?.path ?? ''));
}

// Preset-library format id -> {open(bytes, loadSpec, fileLoader), keepable}.
// A route parses the library and adds it to its kind's store; keepable routes
// are offered for keeping when the user opened the file.
const presetRoutes = new Map();

export function registerPresetRoute(formatId, route) {
  presetRoutes.set(String(formatId), { keepable: true, ...route });
}

// The id as the notice shows it: in quotes when every character is printable,
// else as the byte values in hexadecimal (a binary signature drawn as text is
// boxes and stray marks).
function shownFormatId(id) {
  if (/^[\x20-\x7e]*$/.test(id)) return JSON.stringify(id);
  return [...id].map((ch) => ch.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')).join(' ');
}

function unknownFormatNotice(name, id, data) {
  const text = data.length === 0 ? t('file.emptyFile') : fill('file.unknownFormat', shownFormatId(id));
  return name ? `${name}: ${text}` : text;
}

// A layered codec fills an empty document; a raster codec answers frames.
async function decodeDocument(codec, bytes, loadSpec) {
  const name = loadSpec?.name ?? '';
  if (codec.isLayered) {
    const doc = new Document({ name });
    await (codec.decodeAsync ?? codec.decode).call(codec, bytes, doc);
    doc.rebuildLayerTree();
    doc.markDirty();
    return doc;
  }
  const options = { handOver: loadSpec?.handOverBytes === true };
  const frames = codec.decodeAsync ? await codec.decodeAsync(bytes, options) : codec.decode(bytes);
  return Document.fromLayerFrames(frames, { name });
}

export const FileProcessor = Object.freeze({
  // loadSpec: {name, path?, url?, userFile?, suppressPresetAddedAlert?,
  // quietFailure?, handOverBytes?}; with handOverBytes the bytes are the
  // caller's to give away, and a picture's decoder may take their buffer
  // (leaving it empty). Opens the bytes as a document (handed to rasterCallback when one
  // is given, else to the file loader's onDocumentOpened) or routes a preset
  // library to its kind. Resolves true when something opened; a failure shows
  // its notice unless quietFailure, where the caller reports it.
  async processLoadedBytes(loadSpec, bytes, fileLoader, rasterCallback) {
    try {
      const data = toUint8Array(bytes);
      const id = detectFormat(data) ?? leadingBytesId(data);
      const route = presetRoutes.get(id);
      if (route) {
        // Only a library that parsed and was added is offered for keeping.
        await route.open(data, loadSpec ?? {}, fileLoader);
        if (route.keepable && loadSpec?.userFile && !loadSpec.suppressPresetAddedAlert) {
          fileLoader?.app?.dispatchUiCommand(UiCommand.confirmPersistStartupResource, {
            fileByteBuffer: data,
            storageEntryName: loadSpec.name,
          });
        }
        return true;
      }
      const codec = FileFormatRegistry.getFormat(id);
      if (!codec) {
        if (!loadSpec?.quietFailure) showToast(unknownFormatNotice(loadSpecName(loadSpec), id, data), FILE_NOTICE_MS);
        return false;
      }
      // Read before the decoder may take the bytes.
      const byteLength = data.length;
      const doc = await decodeDocument(codec, data, loadSpec);
      doc.fileByteLength = byteLength;
      if (loadSpec?.path) {
        doc.filePath = loadSpec.path;
        // File > Save writes it back as what it was.
        doc.fileFormat = codec === FileFormatRegistry.getFormat('JPG') ? 'JPG' : codec === FileFormatRegistry.getFormat('PNG') ? 'PNG' : null;
      }
      if (typeof rasterCallback === 'function') await rasterCallback(doc, loadSpec);
      else await fileLoader.onDocumentOpened(doc, loadSpec ?? {});
      return true;
    } catch (error) {
      console.error('[file-load]', loadSpec?.name ?? '', error);
      if (!loadSpec?.quietFailure) showToast(fileErrorNotice(loadSpecName(loadSpec), error), FILE_NOTICE_MS);
      return false;
    }
  },
});

// The controller's file loader: reads what the user names through the host,
// one file at a time in the order asked, behind the open veil.
export class FileLoader {
  #queue = Promise.resolve();

  constructor(app) {
    this.app = app;
  }

  // Each open waits for the one before, so files open in the order named.
  #enqueue(task) {
    const run = this.#queue.then(task, task);
    this.#queue = run.then(
      () => {},
      () => {},
    );
    return run;
  }

  openPaths(paths) {
    return Promise.all(paths.map((path) => this.#enqueue(() => this.#openPath(path))));
  }

  openBytes(bytes, loadSpec = { name: '' }) {
    return this.#enqueue(() => this.#behindVeil(() => FileProcessor.processLoadedBytes(loadSpec, bytes, this)));
  }

  // The host's Open dialog; what the user picks opens in order.
  async pickLocalFiles({ imagesOnly = false } = {}) {
    const picked = await invokeHost('open_files', { imagesOnly: !!imagesOnly });
    const paths = (Array.isArray(picked) ? picked : []).map((f) => f?.path).filter((p) => typeof p === 'string' && p);
    return this.openPaths(paths);
  }

  onDocumentOpened(doc, loadSpec) {
    return this.app.onDocumentOpened(doc, loadSpec);
  }

  async #openPath(path) {
    return this.#behindVeil(async () => {
      let bytes;
      try {
        // Should the file be a picture, its decoder starts while it is read.
        preparePictureDecoder();
        bytes = await invokeHost('read_file_raw', { path });
      } catch (error) {
        console.error('[file-load]', path, error);
        showToast(fileErrorNotice(basenameFromPath(path)), FILE_NOTICE_MS);
        return false;
      }
      // The bytes were read for this open alone, so a picture's decoder may take them.
      const spec = { name: basenameFromPath(path), path, userFile: true, handOverBytes: true };
      return FileProcessor.processLoadedBytes(spec, bytes, this);
    });
  }

  async #behindVeil(task) {
    const veil = this.app.openVeil;
    veil?.show();
    try {
      // A frame, so the veil is on screen before a long decode holds the
      // thread; a hidden window draws no frames, so not more than a moment.
      if (veil) {
        await new Promise((resolve) => {
          requestAnimationFrame(() => setTimeout(resolve, 0));
          setTimeout(resolve, VEIL_WAIT_MS);
        });
      }
      return await task();
    } finally {
      veil?.hide();
    }
  }
}
