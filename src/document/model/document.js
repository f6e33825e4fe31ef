// One open file: the flat layer list in PSD order (bottom first) with group
// markers, the tree rebuilt from it, selection, extra channels, paths, and the
// composite of everything visible, kept up to date region by region.
import { Rect } from '../../core/rect.js';
import { showToast } from '../../core/toast.js';
import { generateUuid } from '../../core/uid.js';
import { compositeNormalDithered } from '../../engine/compositing/compositing-ops.js';
import { allocBuffer, copyPixels, releaseBuffer } from '../../engine/compositing/pixel-buffers.js';
import { Layer, SectionType } from './layer.js';
import { History } from './history.js';
import { buildLayerTree } from './layer-group.js';

const QUICK_MASK_NAME = 'Quick Mask';
// More stale pieces than this are no longer told apart: their bounds stand for them.
const MAX_PARTS = 64;

// A list of stale pieces with more added, each cut to the document; null once
// there are too many.
function joinParts(list, added, bounds) {
  if (list === null) return null;
  const out = [...list];
  for (const part of added) {
    const r = Rect.from(part).intersect(bounds);
    if (!r.isEmpty()) out.push(r);
  }
  return out.length > MAX_PARTS ? null : out;
}
const FILL_BLOCKS = ['SoCo', 'GdFl', 'PtFl'];

// Why tools may not edit the selection, when asked to say so.
const NOT_EDITABLE = Object.freeze({
  selection: 'Select a single layer first.',
  surface: 'The selected layer has no pixels to edit.',
  kind: 'Text layers and smart objects cannot be edited with this tool.',
  locked: 'The selected layer is locked.',
});

export class Document {
  // The composite's own buffer, allocated only while some other layer or an
  // opacity below full makes the composite differ from one layer's pixels;
  // else the layer whose pixels are the composite.
  #ownComposite = null;
  #compositeLayer = null;
  // The rects marked stale and recomposited, for the view; null past MAX_PARTS.
  #dirtyParts = [];
  #displayParts = [];

  constructor({ width = 0, height = 0, name = '', dpi = 0 } = {}) {
    this.uid = Document.generateUID();
    this.width = width;
    this.height = height;
    this.name = name;
    // Pixels per inch; 0 or less when the file named none.
    this.dpi = dpi;
    this.layers = [];
    this.selectedLayerIndices = [];
    this.selectionMask = null;
    this.parentDocRef = null;
    // Extra (alpha) channels {name, channel, rect}, and which of them tools edit.
    this.channels = [];
    this.activeChannelIndices = [];
    // Saved paths {name, pathRecords}; null selection means the default one.
    this.paths = [];
    this.selectedPathIndices = null;
    this.history = new History(this);
    this.modified = false;
    // Set by whatever changes what the menus show (layers, selection, modified
    // flag); the frame pass reads and clears it.
    this.stateChanged = false;
    this.filePath = null;
    // The file's format ("PNG", "JPG") that File > Save writes back, the JPEG
    // quality last saved at, and the file's size in bytes when last read or
    // written; null when unknown.
    this.fileFormat = null;
    this.jpegQuality = null;
    this.fileByteLength = null;
    this.dirtyRect = null;
    this.layerTree = null;
    this.layerNodes = new Map();
    // Regions recomposited since the view last drew.
    this.displayRect = null;
  }

  static generateUID() {
    return generateUuid();
  }

  // A document of decoded frames, one pixel layer each, the first at the bottom.
  static fromLayerFrames(frames, { name = '' } = {}) {
    const list = Array.isArray(frames) ? frames : [];
    if (list.length === 0) throw new Error('the image holds no pixels');
    const width = Math.max(...list.map((f) => f.rect.x + f.rect.width));
    const height = Math.max(...list.map((f) => f.rect.y + f.rect.height));
    const dpi = list.find((f) => f.dpi > 0)?.dpi ?? 0;
    const doc = new Document({ width, height, name, dpi });
    const base = name.replace(/\.[^./\\]*$/, '');
    list.forEach((frame, i) => {
      const layerName = frame.name || (list.length === 1 ? base : `${base} ${i + 1}`);
      doc.layers.push(new Layer({ name: layerName, rect: frame.rect, buffer: frame.buffer }));
    });
    doc.selectedLayerIndices = [doc.layers.length - 1];
    doc.rebuildLayerTree();
    doc.markDirty();
    return doc;
  }

  get bounds() {
    return new Rect(0, 0, this.width, this.height);
  }

  rebuildLayerTree() {
    const { root, nodes } = buildLayerTree(this.layers);
    this.layerTree = root;
    this.layerNodes = nodes;
    return root;
  }

  // The tree node of the layer at index, or null (group end markers have none).
  sectionOf(index) {
    if (!this.layerTree) this.rebuildLayerTree();
    return this.layerNodes.get(index) ?? null;
  }

  getQuickMask() {
    const last = this.channels[this.channels.length - 1];
    return last?.name === QUICK_MASK_NAME ? last : null;
  }

  // Whether the layer can clip to the one below it inside its group.
  canMoveLayerUp(index) {
    const node = this.sectionOf(index);
    if (!node || node.layer.isGroup()) return false;
    return node.parent.children[0] !== node;
  }

  // [path entries, indices of the selected entries]: the saved paths, then one
  // entry per layer vector mask. Without an explicit selection, the shape
  // paths of selected shape layers are selected.
  getPaths() {
    const entries = this.paths.map((p) => ({ ...p, kind: 'saved', layerIndex: -1 }));
    const selectedLayers = new Set(this.selectedLayerIndices);
    const byDefault = [];
    this.layers.forEach((layer, layerIndex) => {
      const vectorMask = layer.add.vmsk ?? layer.add.vsms;
      if (!vectorMask) return;
      const isShape = FILL_BLOCKS.some((key) => layer.add[key] != null);
      if (isShape && selectedLayers.has(layerIndex)) byDefault.push(entries.length);
      entries.push({ name: layer.name, kind: isShape ? 'shape' : 'vectorMask', layerIndex, pathRecords: vectorMask });
    });
    const selected = Array.isArray(this.selectedPathIndices)
      ? this.selectedPathIndices.filter((i) => Number.isInteger(i) && i >= 0 && i < entries.length)
      : byDefault;
    return [entries, selected];
  }

  // Whether tools may paint now: on an active extra channel, or on exactly one
  // selected layer that has something to paint on (its pixels, or the mask it
  // targets; a pixel surface must exist when required), is not text or a
  // smart object, and is not locked. With showFeedback the reason is shown.
  ensureLayerEditableForTools(showFeedback = false, requirePixelSurface = false) {
    if (this.activeChannelIndices.length > 0) return true;
    const refuse = (reason) => {
      if (showFeedback) showToast(NOT_EDITABLE[reason]);
      return false;
    };
    if (this.selectedLayerIndices.length !== 1) return refuse('selection');
    const layer = this.layers[this.selectedLayerIndices[0]];
    if (!layer) return refuse('selection');
    if (layer.sectionType !== SectionType.NORMAL && !layer.hasEditSurface()) return refuse('surface');
    if (requirePixelSurface && !layer.hasEditSurface()) return refuse('surface');
    if (layer.isTextLayer() || layer.isSmartObject()) return refuse('kind');
    if (layer.isPixelLocked()) return refuse('locked');
    return true;
  }

  // Marks a region (the whole document by default) for the next composite.
  // `parts`, rects inside it that hold every change there, let the view
  // redraw just those (the tiles a stroke touched rather than their bounds).
  markDirty(rect = this.bounds, parts = null) {
    const region = (this.dirtyRect ?? new Rect()).union(rect).intersect(this.bounds);
    this.dirtyRect = region.isEmpty() ? this.dirtyRect : region;
    this.#dirtyParts = joinParts(this.#dirtyParts, parts ?? [rect], this.bounds);
  }

  // Whether the layer and every group above it are shown, and its opacity
  // through them (0 to 1).
  #effectiveOpacity(index) {
    let opacity = 1;
    for (let node = this.sectionOf(index); node && node.layer; node = node.parent) {
      if (!node.layer.visible) return 0;
      opacity *= node.layer.opacity / 255;
    }
    return opacity;
  }

  // The layer whose pixels are the whole composite, or null: the one visible
  // pixel layer, the document's size, in normal mode, at full opacity through
  // its groups, with no mask. Its buffer then serves as the composite, which
  // saves a copy the size of the picture.
  #soleLayer() {
    let sole = null;
    for (let index = 0; index < this.layers.length; index++) {
      const layer = this.layers[index];
      if (layer.sectionType !== SectionType.NORMAL || !layer.hasPixels()) continue;
      const opacity = this.#effectiveOpacity(index);
      if (opacity <= 0) continue;
      if (sole || opacity !== 1) return null;
      sole = layer;
    }
    const size = this.width * this.height * 4;
    const plain = sole && sole.blendMode === 'norm' && !sole.getMask() && sole.rect.equals(this.bounds);
    return plain && sole.buffer.length === size ? sole : null;
  }

  // The composite's pixels as last composited, without bringing them up to
  // date: the document's own buffer or the sole layer's (see #soleLayer).
  get compositeBuffer() {
    return this.#compositeLayer ? this.#compositeLayer.buffer : this.#ownComposite;
  }

  // Recomposites the stale region: the visible pixel layers, bottom to top,
  // over transparency, in normal blending. Answers the region, or null.
  composite() {
    let region = this.dirtyRect?.intersect(this.bounds) ?? null;
    let parts = this.#dirtyParts;
    this.dirtyRect = null;
    this.#dirtyParts = [];
    if (!region || region.isEmpty()) return null;
    const bounds = this.bounds;
    const sole = this.#soleLayer();
    this.#compositeLayer = sole;
    if (sole) {
      this.#ownComposite = null;
    } else {
      const size = this.width * this.height * 4;
      if (this.#ownComposite?.length !== size) {
        // A new buffer holds nothing yet, so all of it is composited.
        this.#ownComposite = allocBuffer(size);
        region = bounds;
        parts = [bounds];
      }
      this.#compositeInto(this.#ownComposite, region);
    }
    this.displayRect = (this.displayRect ?? new Rect()).union(region);
    this.#displayParts = parts === null ? null : joinParts(this.#displayParts, parts, bounds);
    return region;
  }

  #compositeInto(out, region) {
    const bounds = this.bounds;
    const size = this.width * this.height * 4;
    const whole = region.equals(bounds);
    if (whole) out.fill(0, 0, size);
    else for (let y = region.y; y < region.y + region.height; y++) out.fill(0, (y * this.width + region.x) * 4, (y * this.width + region.x + region.width) * 4);

    let covered = false;
    this.layers.forEach((layer, index) => {
      if (layer.sectionType !== SectionType.NORMAL || !layer.hasPixels()) return;
      const opacity = this.#effectiveOpacity(index);
      if (opacity <= 0) return;
      if (!covered && opacity === 1) {
        // Over nothing, the first opaque-opacity layer is its own pixels.
        if (whole && layer.rect.equals(bounds)) out.set(layer.buffer.subarray(0, size));
        else copyPixels(layer.buffer, layer.rect, out, bounds, region);
      } else {
        compositeNormalDithered(layer.buffer, layer.rect, out, bounds, region, opacity);
      }
      covered = true;
    });
  }

  // The composite as RGBA bytes, width × height × 4, brought up to date; the
  // document's own (callers copy before changing it), which for a single
  // full-size layer in normal mode at full opacity is that layer's buffer.
  // Null for a document without pixels.
  getRasterData() {
    if (!(this.width >= 1 && this.height >= 1)) return null;
    if (!this.compositeBuffer && !this.dirtyRect) this.markDirty();
    if (this.dirtyRect) this.composite();
    return this.compositeBuffer;
  }

  // Every buffer of the document's pixels: layers, masks, extra channels, the
  // selection, the composite's own buffer and what the history keeps.
  pixelBuffers() {
    const masks = this.layers.flatMap((l) => [l.buffer, l.mask?.channel, l.smartFilterMask?.channel]);
    const all = [...masks, ...this.channels.map((c) => c.channel), this.selectionMask?.channel, this.#ownComposite];
    return [...all, ...(this.history?.pixelBuffers() ?? [])].filter((b) => ArrayBuffer.isView(b));
  }

  // The document is closed: its pixel memory goes back at once (a picture's
  // worth a document) instead of at the page's next collection, and its
  // history with it. Buffers whose ArrayBuffer is in `keep` (another open
  // document's) stay. The document is not used afterwards; what must outlive
  // it is copied first.
  release(keep = new Set()) {
    for (const view of this.pixelBuffers()) if (!keep.has(view.buffer)) releaseBuffer(view);
    this.history?.clear();
    this.#ownComposite = null;
    this.#compositeLayer = null;
  }

  // The region recomposited since the last call, for the view to redraw.
  takeDisplayRect() {
    const r = this.displayRect;
    this.displayRect = null;
    return r;
  }

  // The rects inside that region that hold every change, since the last
  // call; null when there were too many to keep (then the region holds them).
  takeDisplayParts() {
    const parts = this.#displayParts;
    this.#displayParts = [];
    return parts;
  }
}
