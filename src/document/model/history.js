// The undo history of one document (`doc.history`): a list of entries, one per
// change (a brush stroke, a transform, an applied adjustment or filter), and a
// cursor between the entries that are applied and the ones undone.
//
// An entry is {labelKey, data: {snapshots}}. Each snapshot belongs to one
// layer and holds the pixels of the changed region that are NOT in the layer
// now: the old pixels while the change is applied, the new ones once it is
// undone. Undo and redo both swap them with the layer's, so an entry costs one
// copy of what it changed and restores it byte for byte.
//
// Committing a change to a region of a layer's pixels:
//
//   const snapshot = takeRegionSnapshot(layer, rect);  // before changing anything
//   ...write the new pixels into layer.buffer inside rect...
//   doc.history.push({ labelKey: 'filters.unsharpMask', data: { snapshots: [snapshot] } });
//
// A change that replaces the layer's raster (new buffer, new rect) takes
// takeLayerSnapshot(layer) first, then assigns new objects to layer.buffer and
// layer.rect; it never writes into the old buffer, which the snapshot keeps.
// push() drops the undone entries (a new change ends the redo road) and then
// the oldest ones while the history is over its step limit or its byte budget.
// undo() and redo() swap an entry, mark the swapped regions stale, keep the
// document modified and flag a state change; each answers the entry, or null
// at its end of the history and while a change is under way (beginChange()).
//
// Snapshots have this shape, so others can be added: {layer, pixelContent,
// byteLength, rect (document pixels, for the composite), canSwap(), swap(),
// pixelBuffers() where it holds pixels, and parts() where its change is a few
// rects inside rect (the view redraws those)}.
// Only a layer's own pixels (pixelContent 0) are snapshotted so far.
import { Rect } from '../../core/rect.js';
import { PixelContent } from './layer.js';

// 100 steps, and no more than 1 GiB of pixels: a 6000 × 4000 layer is 96 MB,
// so ten whole-layer transforms fit, or the 100 steps of 1000 × 1000 strokes.
export const HISTORY_STEP_LIMIT = 100;
export const HISTORY_BYTE_BUDGET = 1024 * 1024 * 1024;

// An exchange of a snapshot's pixels with the layer's copies each byte once
// each way: the layer's rows go into a spare buffer the snapshot's size and
// the snapshot's rows into the layer, then the spare is the snapshot's and its
// old buffer the spare. One spare is kept, for the next exchange of that size
// (undo, then redo); a larger one goes back to the collector.
const SPARE_LIMIT = 64 * 1024 * 1024;
let spare = null;

function takeSpare(byteLength) {
  const s = spare?.length === byteLength ? spare : new Uint8Array(byteLength);
  if (s === spare) spare = null;
  return s;
}

// The views of every row of the snapshot last exchanged, in the layer and in
// its two buffers: undo and redo of one step go back and forth between the
// same rows, and making a view per row costs about as much as copying it.
let rowViews = { snapshot: null, layerBuffer: null, layer: [], buffers: new Map() };

function rowsOf(snapshot, buffer, inLayer) {
  const rows = [];
  const stride = snapshot.layerRect.width * 4;
  let offset = 0;
  for (const { rect } of snapshot.runs) {
    const rowBytes = rect.width * 4;
    for (let y = 0; y < rect.height; y++, offset += rowBytes) {
      const from = inLayer ? (rect.y - snapshot.layerRect.y + y) * stride + (rect.x - snapshot.layerRect.x) * 4 : offset;
      rows.push(buffer.subarray(from, from + rowBytes));
    }
  }
  return rows;
}

function exchange(snapshot) {
  const layerBuffer = snapshot.layer.buffer;
  if (rowViews.snapshot !== snapshot || rowViews.layerBuffer !== layerBuffer) {
    rowViews = { snapshot, layerBuffer, layer: rowsOf(snapshot, layerBuffer, true), buffers: new Map() };
  }
  const kept = snapshot.pixels;
  const next = takeSpare(kept.length);
  const { buffers } = rowViews;
  if (!buffers.has(kept)) {
    if (buffers.size >= 2) buffers.clear();
    buffers.set(kept, rowsOf(snapshot, kept, false));
  }
  const layerRows = rowViews.layer;
  const keptRows = buffers.get(kept);
  let offset = 0;
  for (let i = 0; i < layerRows.length; i++) {
    const row = layerRows[i];
    next.set(row, offset);
    row.set(keptRows[i]);
    offset += row.length;
  }
  snapshot.pixels = next;
  spare = kept.length <= SPARE_LIMIT ? kept : null;
}

// The pixels of `region` (inside `rect`) out of an RGBA buffer laid over
// `rect`, into `out` (the region's rows one after another).
function copyRegionInto(buffer, rect, region, out) {
  const rowBytes = region.width * 4;
  for (let y = 0; y < region.height; y++) {
    const from = ((region.y + y - rect.y) * rect.width + (region.x - rect.x)) * 4;
    out.set(buffer.subarray(from, from + rowBytes), y * rowBytes);
  }
  return out;
}

export function copyRegion(buffer, rect, region) {
  return copyRegionInto(buffer, rect, region, new Uint8Array(region.area() * 4));
}

// Writes region-sized pixels into an RGBA buffer laid over `rect`.
export function pasteRegion(buffer, rect, region, pixels) {
  const rowBytes = region.width * 4;
  for (let y = 0; y < region.height; y++) {
    const to = ((region.y + y - rect.y) * rect.width + (region.x - rect.x)) * 4;
    buffer.set(pixels.subarray(y * rowBytes, (y + 1) * rowBytes), to);
  }
}

// Pixels of a layer in some rectangles of it ("runs"), to exchange with the
// layer's: one buffer holds the runs' rows one after another.
class RegionSnapshot {
  // runs: [{rect}], rects inside layerRect, in document pixels; pixels: their rows.
  constructor(layer, layerRect, runs, pixels) {
    this.layer = layer;
    this.pixelContent = PixelContent.PIXELS;
    this.layerRect = Rect.from(layerRect);
    this.runs = runs;
    this.pixels = pixels;
    this.rect = runs.reduce((all, run) => all.union(run.rect), new Rect());
    this.byteLength = pixels.byteLength;
  }

  // The layer is as it was when the snapshot was taken, in its geometry.
  canSwap() {
    const { layer, layerRect } = this;
    return layer.rect.equals(layerRect) && layer.buffer?.length >= layerRect.area() * 4;
  }

  swap() {
    exchange(this);
    return this.rect;
  }

  pixelBuffers() {
    return [this.pixels];
  }

  // The rects inside `rect` that the snapshot changes.
  parts() {
    return this.runs.map((run) => run.rect);
  }
}

// A layer's whole raster, for changes that replace it (and can move it).
class LayerSnapshot {
  constructor(layer) {
    this.layer = layer;
    this.pixelContent = PixelContent.PIXELS;
    this.buffer = layer.buffer;
    this.layerRect = Rect.from(layer.rect);
    this.byteLength = layer.buffer?.byteLength ?? 0;
    this.rect = this.layerRect;
  }

  canSwap() {
    return true;
  }

  swap() {
    const { layer } = this;
    const changed = Rect.from(layer.rect).union(this.layerRect);
    [layer.buffer, this.buffer] = [this.buffer, layer.buffer];
    [layer.rect, this.layerRect] = [this.layerRect, Rect.from(layer.rect)];
    this.byteLength = this.buffer?.byteLength ?? 0;
    this.rect = changed;
    return changed;
  }

  pixelBuffers() {
    return this.buffer ? [this.buffer] : [];
  }
}

// The layer's pixels in rect (clipped to the layer), taken before changing them;
// null when the rect misses the layer.
export function takeRegionSnapshot(layer, rect) {
  const region = Rect.from(rect).intersect(layer.rect);
  if (region.isEmpty() || !layer.buffer) return null;
  return new RegionSnapshot(layer, layer.rect, [{ rect: region }], copyRegion(layer.buffer, layer.rect, region));
}

// The layer's raster as it is, taken before replacing layer.buffer and layer.rect.
export function takeLayerSnapshot(layer) {
  return new LayerSnapshot(layer);
}

export const TILE_SIZE = 64;

// Memory for the pixels a change keeps from before it, used again by the
// next change: memory new to the page costs a fault per page when first
// written, which for a large brush's first dab cost more than the copying.
// Slabs go back to the pool when the change ends, up to POOL_SLABS of them.
const SLAB_BYTES = 4 << 20;
const POOL_SLABS = 8;
const slabPool = [];

// The pixels of a layer from before a change that reaches them piece by piece
// (a brush stroke): each 64 × 64 tile is copied the first time the change
// touches it. finish() turns the kept tiles into the change's snapshot.
// Tiles kept together, side by side in a band, share one copy (a tile is
// {rect, pixels, stride, offset}: its rows lie `stride` bytes apart from
// `offset` on), so that a large region costs a copy per row, not per tile row.
export class TileSnapshot {
  #tiles = new Map();
  // The slabs the kept pixels lie in, and how much of the last one is used.
  #slabs = [];
  #used = SLAB_BYTES;

  constructor(layer, tileSize = TILE_SIZE) {
    this.layer = layer;
    this.layerRect = Rect.from(layer.rect);
    this.tileSize = tileSize;
    this.columns = Math.ceil(this.layerRect.width / tileSize);
  }

  #tileRect(column, row) {
    const { x, y, width, height } = this.layerRect;
    const s = this.tileSize;
    return new Rect(x + column * s, y + row * s, Math.min(s, width - column * s), Math.min(s, height - row * s));
  }

  // The tiles a region (document pixels) touches, as [column, row] ranges.
  #span(region) {
    const r = Rect.from(region).intersect(this.layerRect);
    if (r.isEmpty()) return null;
    const s = this.tileSize;
    const x0 = r.x - this.layerRect.x;
    const y0 = r.y - this.layerRect.y;
    return { r, c0: Math.floor(x0 / s), c1: Math.floor((x0 + r.width - 1) / s), r0: Math.floor(y0 / s), r1: Math.floor((y0 + r.height - 1) / s) };
  }

  // Keeps the layer's current pixels of every tile of the region not kept
  // yet; call before writing into the region.
  keep(region) {
    const span = this.#span(region);
    if (!span) return;
    for (let row = span.r0; row <= span.r1; row++) {
      for (let column = span.c0; column <= span.c1; column++) {
        if (this.#tiles.has(row * this.columns + column)) continue;
        let last = column;
        while (last < span.c1 && !this.#tiles.has(row * this.columns + last + 1)) last++;
        const rect = this.#tileRect(column, row).union(this.#tileRect(last, row));
        const pixels = this.#take(rect.area() * 4);
        copyRegionInto(this.layer.buffer, this.layerRect, rect, pixels);
        for (let c = column; c <= last; c++) {
          const tile = this.#tileRect(c, row);
          this.#tiles.set(row * this.columns + c, { rect: tile, pixels, stride: rect.width * 4, offset: (tile.x - rect.x) * 4 });
        }
        column = last;
      }
    }
  }

  // byteLength bytes for kept pixels, from the pool's slabs where they fit.
  #take(byteLength) {
    if (byteLength > SLAB_BYTES) return new Uint8Array(byteLength);
    if (this.#used + byteLength > SLAB_BYTES) {
      this.#slabs.push(slabPool.pop() ?? new Uint8Array(SLAB_BYTES));
      this.#used = 0;
    }
    const slab = this.#slabs[this.#slabs.length - 1];
    this.#used += byteLength;
    return slab.subarray(this.#used - byteLength, this.#used);
  }

  // Nothing is kept any more: the slabs go back to the pool.
  #clear() {
    this.#tiles.clear();
    for (const slab of this.#slabs) if (slabPool.length < POOL_SLABS) slabPool.push(slab);
    this.#slabs = [];
    this.#used = SLAB_BYTES;
  }

  // Where the pixels of tile (column, row) from before the change are.
  #source(column, row) {
    return this.#tiles.get(row * this.columns + column) ?? { rect: this.layerRect, pixels: this.layer.buffer, stride: this.layerRect.width * 4, offset: 0, layer: true };
  }

  // The pixels of the region from before the change: kept tiles where there
  // are some, the layer's own pixels elsewhere; written into `out` when given
  // (from its start, the region's rows one after another). Neighbouring tiles
  // kept together, or not kept, are read with one copy per row.
  before(region, out = null) {
    const r = Rect.from(region).intersect(this.layerRect);
    out ??= new Uint8Array(Math.max(0, r.area()) * 4);
    if (r.isEmpty()) return out;
    const span = this.#span(r);
    for (let row = span.r0; row <= span.r1; row++) {
      const band = this.#tileRect(span.c0, row).intersect(r);
      for (let column = span.c0; column <= span.c1; ) {
        const source = this.#source(column, row);
        // Tiles kept together lie side by side in their copy, as in the layer.
        let last = column;
        while (last < span.c1 && this.#source(last + 1, row).pixels === source.pixels) last++;
        const part = this.#tileRect(column, row).union(this.#tileRect(last, row)).intersect(r);
        // The part's first pixel in the source: the first tile's own offset,
        // then as far into it as the part starts.
        const first = this.#tileRect(column, row);
        const start = source.layer ? 0 : source.offset - (first.x - source.rect.x) * 4;
        const origin = source.layer ? this.layerRect : first;
        for (let y = 0; y < band.height; y++) {
          const from = start + (part.y + y - origin.y) * source.stride + (part.x - origin.x) * 4;
          const to = ((part.y + y - r.y) * r.width + (part.x - r.x)) * 4;
          out.set(source.pixels.subarray(from, from + part.width * 4), to);
        }
        column = last + 1;
      }
    }
    return out;
  }

  // Puts every kept tile back into the layer (a change given up); answers the
  // region restored.
  restore() {
    let restored = new Rect();
    const stride = this.layerRect.width * 4;
    for (const { rect, pixels, stride: from, offset } of this.#tiles.values()) {
      for (let y = 0; y < rect.height; y++) {
        const at = offset + y * from;
        this.layer.buffer.set(pixels.subarray(at, at + rect.width * 4), (rect.y - this.layerRect.y + y) * stride + (rect.x - this.layerRect.x) * 4);
      }
      restored = restored.union(rect);
    }
    this.#clear();
    return restored;
  }

  // The snapshot of the change, whose pixels all lie inside `changed`: the kept
  // tiles cut to it, each band of tiles joined into runs of adjacent tiles, so
  // that it holds no more than the changed region and swaps in long rows.
  // Null when nothing was kept there.
  finish(changed) {
    const bounds = Rect.from(changed).intersect(this.layerRect);
    const runs = [];
    if (!bounds.isEmpty()) {
      const span = this.#span(bounds);
      for (let row = span.r0; row <= span.r1; row++) {
        let column = span.c0;
        while (column <= span.c1) {
          if (!this.#tiles.has(row * this.columns + column)) {
            column++;
            continue;
          }
          const first = column;
          while (column <= span.c1 && this.#tiles.has(row * this.columns + column)) column++;
          runs.push({ rect: this.#tileRect(first, row).union(this.#tileRect(column - 1, row)).intersect(bounds) });
        }
      }
    }
    let snapshot = null;
    if (runs.length > 0) {
      const pixels = new Uint8Array(runs.reduce((n, run) => n + run.rect.area() * 4, 0));
      let offset = 0;
      for (const { rect } of runs) {
        this.before(rect, pixels.subarray(offset, offset + rect.area() * 4));
        offset += rect.area() * 4;
      }
      snapshot = new RegionSnapshot(this.layer, this.layerRect, runs, pixels);
    }
    this.#clear();
    return snapshot;
  }
}

const entryBytes = (entry) => (entry.data?.snapshots ?? []).reduce((sum, s) => sum + (s?.byteLength ?? 0), 0);

export class History {
  #entries = [];
  // How many entries, from the oldest, are applied.
  #applied = 0;
  #bytes = 0;
  // Changes under way (a stroke being painted), which hold pixels from before
  // them that an undo in the middle would make wrong.
  #changing = 0;

  constructor(doc, { stepLimit = HISTORY_STEP_LIMIT, byteBudget = HISTORY_BYTE_BUDGET } = {}) {
    this.doc = doc;
    this.stepLimit = stepLimit;
    this.byteBudget = byteBudget;
    // Counts every change of the history (push, undo, redo, clear), so a caller
    // can tell whether anything happened since it last looked.
    this.revision = 0;
  }

  get length() {
    return this.#entries.length;
  }

  // The entries, oldest first (a copy).
  get entries() {
    return this.#entries.slice();
  }

  get appliedCount() {
    return this.#applied;
  }

  get canUndo() {
    return this.#applied > 0;
  }

  get canRedo() {
    return this.#applied < this.#entries.length;
  }

  // The newest applied entry: the one undo would take back.
  get lastEntry() {
    return this.#entries[this.#applied - 1] ?? null;
  }

  // The pixels the entries hold.
  get byteLength() {
    return this.#bytes;
  }

  // A change that takes a while starts: undo and redo wait for it. Answers
  // the function that ends it (once).
  beginChange() {
    this.#changing++;
    let ended = false;
    return () => {
      if (!ended) this.#changing--;
      ended = true;
    };
  }

  get changing() {
    return this.#changing > 0;
  }

  push(entry) {
    for (const dropped of this.#entries.splice(this.#applied)) this.#bytes -= dropped.byteLength;
    const stored = { labelKey: entry.labelKey ?? null, data: entry.data ?? { snapshots: [] } };
    stored.byteLength = entryBytes(stored);
    this.#entries.push(stored);
    this.#applied = this.#entries.length;
    this.#bytes += stored.byteLength;
    while (this.#entries.length > this.stepLimit || (this.#bytes > this.byteBudget && this.#entries.length > 1)) this.#dropOldest();
    this.revision++;
    return stored;
  }

  undo() {
    const entry = this.#entries[this.#applied - 1];
    if (!entry || this.changing) return null;
    if (!this.#swap(entry, true)) {
      // The layers no longer match what these entries recorded: they can never
      // be undone, so they go, and what was redoable stays.
      console.warn('Quillavent: the undo history no longer matches the document; its older steps were dropped');
      while (this.#applied > 0) this.#dropOldest();
      this.revision++;
      return null;
    }
    this.#applied--;
    this.revision++;
    return entry;
  }

  redo() {
    const entry = this.#entries[this.#applied];
    if (!entry || this.changing) return null;
    if (!this.#swap(entry, false)) {
      console.warn('Quillavent: the undo history no longer matches the document; its undone steps were dropped');
      for (const dropped of this.#entries.splice(this.#applied)) this.#bytes -= dropped.byteLength;
      this.revision++;
      return null;
    }
    this.#applied++;
    this.revision++;
    return entry;
  }

  // Every pixel buffer the entries hold.
  pixelBuffers() {
    return this.#entries.flatMap((entry) => (entry.data?.snapshots ?? []).flatMap((s) => s?.pixelBuffers?.() ?? []));
  }

  clear() {
    this.#entries = [];
    this.#applied = 0;
    this.#bytes = 0;
    this.revision++;
    // What the last exchange kept for the next one may be this history's.
    rowViews = { snapshot: null, layerBuffer: null, layer: [], buffers: new Map() };
    spare = null;
  }

  #dropOldest() {
    const [dropped] = this.#entries.splice(0, 1);
    this.#bytes -= dropped.byteLength;
    if (this.#applied > 0) this.#applied--;
  }

  // Exchanges every snapshot of the entry with its layer, after checking that
  // all of them can be, so an entry is never half swapped.
  #swap(entry, undoing) {
    const snapshots = (entry.data?.snapshots ?? []).filter((s) => typeof s?.swap === 'function');
    if (!snapshots.every((s) => s.canSwap())) return false;
    const doc = this.doc;
    for (const snapshot of undoing ? snapshots.slice().reverse() : snapshots) {
      const before = snapshot.byteLength;
      const changed = snapshot.swap();
      // A whole-raster swap can change what the entry holds.
      this.#bytes += snapshot.byteLength - before;
      entry.byteLength += snapshot.byteLength - before;
      doc?.markDirty?.(changed, snapshot.parts?.() ?? null);
    }
    if (doc) {
      doc.modified = true;
      doc.stateChanged = true;
    }
    return true;
  }
}
