// The colour lookups applied to a document's layers, kept so the document's
// colour pipeline can be written out as a lookup table: each layer holds the
// lookups applied to its pixels in `colorLookups` ({profile, name, order}), and
// the history entry that applied one takes it back on undo.
import { getEngine } from '../../core/wasm-engine.js';

// Application order across the layers of one run.
let nextOrder = 1;

export function appliedLookupsOf(layer) {
  return Array.isArray(layer?.colorLookups) ? layer.colorLookups : [];
}

// A layer's pixel snapshot that also swaps the layer's list of lookups, so the
// entry that applied a lookup takes it off the list when undone and puts it
// back when redone. It keeps the shape of the snapshot it wraps.
class LookupListSnapshot {
  constructor(inner, kept) {
    this.inner = inner;
    this.kept = kept;
  }

  get layer() {
    return this.inner.layer;
  }

  get pixelContent() {
    return this.inner.pixelContent;
  }

  get byteLength() {
    return this.inner.byteLength;
  }

  get rect() {
    return this.inner.rect;
  }

  canSwap() {
    return this.inner.canSwap();
  }

  pixelBuffers() {
    return this.inner.pixelBuffers?.() ?? [];
  }

  swap() {
    const changed = this.inner.swap();
    const layer = this.inner.layer;
    [layer.colorLookups, this.kept] = [this.kept, appliedLookupsOf(layer)];
    return changed;
  }
}

// Records that the lookup (profile bytes, name) was applied to the layer's
// pixels; answers the snapshot to push in place of `snapshot`.
export function recordAppliedLookup(snapshot, layer, profile, name) {
  const before = appliedLookupsOf(layer);
  layer.colorLookups = [...before, { profile, name: String(name ?? ''), order: nextOrder++ }];
  return new LookupListSnapshot(snapshot, before);
}

// The document's colour pipeline: the profiles applied to its layers, in the
// order they were applied.
export function documentLookupChain(doc) {
  return (doc?.layers ?? [])
    .flatMap((layer) => appliedLookupsOf(layer))
    .sort((a, b) => a.order - b.order)
    .map((lookup) => lookup.profile);
}

// The pipeline sampled on an S-point lattice: 3·S³ values, red fastest (a
// Float64Array); the identity for a document with no lookups applied.
export function sampleDocumentLattice(doc, size) {
  return getEngine().sampleColorLookupChain(documentLookupChain(doc), size);
}

// The pipeline's lattice as .cube text (UTF-8 bytes) under a title.
export function documentLookupCube(doc, size, title) {
  return getEngine().colorLookupChainCube(documentLookupChain(doc), size, String(title ?? ''));
}
