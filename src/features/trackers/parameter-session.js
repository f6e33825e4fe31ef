// One editing of a filter's or an adjustment's parameters on a layer, as its
// dialog runs it: preview shows the kernel's result on the layer, apply makes
// it one history entry, cancel puts the layer's pixels back byte for byte.
// While a session is open the history waits (undo would swap pixels the
// preview has changed). A session without a kernel only shows its parameters.
import { get as t } from '../../core/i18n/locale.js';
import { Rect } from '../../core/rect.js';
import { showToast } from '../../core/toast.js';
import { takeRegionSnapshot } from '../../document/model/history.js';
import { PixelContent } from '../../document/model/layer.js';

const NOTICE_MS = 6000;

// The selected layer whose own pixels an adjustment or filter may change, or
// null once the user has been told why not.
export function adjustableLayer(doc) {
  if (!doc.ensureLayerEditableForTools(true, true)) return null;
  const layer = doc.layers[doc.selectedLayerIndices[0]];
  if (doc.activeChannelIndices.length > 0 || !layer || layer.pixelContent !== PixelContent.PIXELS) {
    showToast(t('parameterDialog.pixelsOnly'));
    return null;
  }
  return layer;
}

// A text that changes whenever the descriptor does; byte buffers (a lookup's
// profile) stand in as their length and a hash of their bytes.
function descriptorKey(descriptor) {
  return JSON.stringify(descriptor ?? null, (key, value) => {
    if (!ArrayBuffer.isView(value)) return value;
    const bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    let hash = 0x811c9dc5;
    for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193);
    return `bytes:${bytes.length}:${hash >>> 0}`;
  });
}

export class ParameterSession {
  #original = null;
  #rect = null;
  #endChange = () => {};
  // The key of the descriptor whose result the layer shows, or null.
  #shown = null;
  #open = true;

  // id: the filter id or adjustment key; labelKey: its name (the history
  // entry's label); kernel: {apply(pixels, rect, descriptor), record?} or null;
  // onApplied(descriptor) runs after a successful apply.
  constructor({ doc, layer = null, id, labelKey, descriptor = null, kernel = null, onApplied = null }) {
    Object.assign(this, { doc, layer, id, labelKey, descriptor, kernel, onApplied });
    if (kernel && layer) {
      this.#original = layer.buffer.slice();
      this.#rect = Rect.from(layer.rect);
      this.#endChange = doc.history?.beginChange?.() ?? (() => {});
    }
  }

  get isOpen() {
    return this.#open;
  }

  // Whether OK applies anything.
  get canApply() {
    return this.#open && this.#original != null;
  }

  // Shows the result for the descriptor on the layer; false (the layer as it
  // was, and `failure` saying why) when the kernel refuses it.
  preview(descriptor = this.descriptor) {
    if (!this.canApply) return false;
    const key = descriptorKey(descriptor);
    if (key === this.#shown) return true;
    const result = this.#compute(descriptor);
    if (!result) {
      this.#restore();
      return false;
    }
    this.layer.buffer.set(result);
    this.#shown = key;
    this.doc.markDirty(this.#rect);
    return true;
  }

  // Applies the descriptor as one history entry and ends the session. On a
  // refusal the layer is as it was, the user is told, and the session stays open.
  apply(descriptor = this.descriptor) {
    if (!this.canApply) return false;
    const key = descriptorKey(descriptor);
    const result = key === this.#shown ? this.layer.buffer.slice() : this.#compute(descriptor);
    this.#restore();
    if (!result) {
      showToast(t(['parameterDialog.failed', this.labelKey, this.failure]), NOTICE_MS);
      return false;
    }
    let snapshot = takeRegionSnapshot(this.layer, this.#rect);
    try {
      if (this.kernel.record) snapshot = this.kernel.record(snapshot, this.layer, descriptor);
    } catch (error) {
      this.failure = error?.message ?? String(error);
      showToast(t(['parameterDialog.failed', this.labelKey, this.failure]), NOTICE_MS);
      return false;
    }
    this.layer.buffer.set(result);
    this.#close();
    const doc = this.doc;
    doc.markDirty(this.#rect);
    doc.modified = true;
    doc.stateChanged = true;
    doc.history?.push?.({ labelKey: this.labelKey, data: { snapshots: [snapshot] } });
    this.onApplied?.(descriptor);
    return true;
  }

  cancel() {
    if (!this.#open) return;
    if (this.#original) this.#restore();
    this.#close();
  }

  // The kernel's result for the descriptor from the pixels of before, or null
  // with `failure` set. The layer must still be the one the session began on.
  #compute(descriptor) {
    try {
      const { layer } = this;
      if (!layer.rect.equals(this.#rect) || layer.buffer?.length !== this.#original.length)
        throw new Error('the layer changed while its parameters were being set');
      const result = this.kernel.apply(this.#original, this.#rect, descriptor);
      if (!(result?.length === this.#original.length)) throw new Error('the result does not fit the layer');
      return result;
    } catch (error) {
      this.failure = error?.message ?? String(error);
      return null;
    }
  }

  #restore() {
    if (this.#shown == null) return;
    const { layer } = this;
    if (layer.rect.equals(this.#rect) && layer.buffer?.length === this.#original.length) layer.buffer.set(this.#original);
    this.#shown = null;
    this.doc.markDirty(this.#rect);
  }

  #close() {
    this.#open = false;
    this.#original = null;
    this.#endChange();
  }
}
