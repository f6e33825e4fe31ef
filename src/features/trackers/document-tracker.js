// The tracker on EVENT_DOCUMENT: the layer operations of the Layer menu. It
// performs "dispatch$" (Turn into JPG) and answers false for the others,
// which nothing performs yet.
import { get as t } from '../../core/i18n/locale.js';
import { stripFileExtension } from '../../core/file-names.js';
import { showToast } from '../../core/toast.js';
import { Document } from '../../document/model/document.js';
import { Layer } from '../../document/model/layer.js';
import '../../document/model/layer-operations.js';
import { EmbeddedFileSnapshot, embeddedFileOf } from '../../document/model/smart-objects.js';
import { FileFormatRegistry } from '../../document/formats/registry/file-format-registry.js';
import { detectFormat } from '../../document/formats/registry/registry-helpers.js';

export const SMART_OBJECT_JPEG_QUALITY = 90;
const NOTICE_MS = 5000;

// The embedded file's pixels as one RGBA raster {buffer, width, height}.
function decodeRaster(bytes) {
  const id = detectFormat(bytes);
  const codec = id ? FileFormatRegistry.getFormat(id) : null;
  if (!codec || codec.isLayered) throw new Error(`the embedded file is not a picture this editor reads (${id ?? 'unknown'})`);
  const doc = Document.fromLayerFrames(codec.decode(bytes));
  return { buffer: doc.getRasterData(), width: doc.width, height: doc.height };
}

function hasTransparency(buffer, width, height) {
  for (let i = 3, end = width * height * 4; i < end; i += 4) if (buffer[i] !== 255) return true;
  return false;
}

export class DocumentTracker {
  // host: answers getCurrentDoc().
  constructor(host) {
    this.host = host;
  }

  handleInput(event) {
    if (event?.data?.actionKind !== Layer.dispatch$) return false;
    const doc = this.host.getCurrentDoc?.();
    if (!doc) {
      console.warn('Quillavent: Turn into JPG needs an open document');
      return true;
    }
    this.turnIntoJpeg(doc);
    return true;
  }

  // Re-encodes the selected smart object's embedded picture as a JPEG of
  // quality 90 and embeds that instead, as one history entry. Answers whether
  // it did; otherwise nothing changed and the user was told why.
  turnIntoJpeg(doc) {
    const layer = doc.layers[doc.selectedLayerIndices[0]];
    const file = layer?.isSmartObject() ? embeddedFileOf(doc, layer) : null;
    if (!file) {
      showToast(t('smartObjects.selectOne'), NOTICE_MS);
      return false;
    }
    let jpeg;
    try {
      const { buffer, width, height } = decodeRaster(file.bytes);
      if (hasTransparency(buffer, width, height)) {
        showToast(t('smartObjects.transparency'), NOTICE_MS);
        return false;
      }
      jpeg = FileFormatRegistry.getFormat('JPG').encode([buffer], width, height, [SMART_OBJECT_JPEG_QUALITY]);
    } catch (error) {
      console.warn('Quillavent: Turn into JPG failed:', error?.message ?? error);
      showToast(t('smartObjects.unreadable'), NOTICE_MS);
      return false;
    }
    const snapshot = new EmbeddedFileSnapshot(layer, file);
    Object.assign(file, { bytes: jpeg, fileType: 'JPEG', name: `${stripFileExtension(file.name) || layer.name || 'image'}.jpg` });
    doc.modified = true;
    doc.stateChanged = true;
    doc.history?.push?.({ labelKey: 'Turn into JPG', data: { snapshots: [snapshot] } });
    return true;
  }
}
