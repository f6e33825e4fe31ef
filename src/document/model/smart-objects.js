// Smart objects in their least form: a layer whose `add.placedData` names, by
// its `Idnt`, one of the files the document embeds (`doc.linkedFiles`, as a
// PSD keeps them in its linked-layer block): {id, name, fileType, bytes}.
import { Rect } from '../../core/rect.js';

export function placedFileId(layer) {
  const idnt = layer?.add?.placedData?.Idnt;
  return typeof idnt?.v === 'string' ? idnt.v : null;
}

// The embedded file of a smart-object layer, or null.
export function embeddedFileOf(doc, layer) {
  const id = placedFileId(layer);
  if (id == null) return null;
  return (doc?.linkedFiles ?? []).find((file) => file?.id === id) ?? null;
}

// Makes the layer a smart object holding the file; answers the file record.
export function embedFile(doc, layer, { id, name = '', fileType = '', bytes }) {
  const file = { id, name, fileType, bytes };
  doc.linkedFiles = [...(doc.linkedFiles ?? []).filter((f) => f.id !== id), file];
  layer.add.placedData = { classID: 'null', Idnt: { t: 'TEXT', v: id } };
  return file;
}

// A history snapshot of an embedded file's contents, for a change that
// replaces them; it keeps the history snapshot shape, with no pixel content
// (there is nothing to fade).
export class EmbeddedFileSnapshot {
  constructor(layer, file) {
    this.layer = layer;
    this.file = file;
    this.pixelContent = null;
    this.kept = { name: file.name, fileType: file.fileType, bytes: file.bytes };
    this.rect = new Rect();
  }

  get byteLength() {
    return this.kept.bytes?.byteLength ?? 0;
  }

  canSwap() {
    return true;
  }

  swap() {
    const { file } = this;
    const now = { name: file.name, fileType: file.fileType, bytes: file.bytes };
    Object.assign(file, this.kept);
    this.kept = now;
    return new Rect();
  }
}
