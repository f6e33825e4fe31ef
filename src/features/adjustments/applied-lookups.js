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

// Lattice points per part of the .cube text: some 440 KB of it, made in
// tens of milliseconds, so the page can draw between parts.
export const CUBE_POINTS_PER_PART = 16384;

// The pipeline's lattice as .cube text (UTF-8 bytes) under a title, in parts
// of `pointsPerPart` lattice points, the first with the text's header. The
// pipeline is the one of the moment the parts begin.
export function* documentLookupCubeParts(doc, size, title, pointsPerPart = CUBE_POINTS_PER_PART) {
  const chain = documentLookupChain(doc);
  const points = size ** 3;
  for (let first = 0; first < points; first += pointsPerPart)
    yield getEngine().colorLookupChainCubePart(chain, size, String(title ?? ''), first, Math.min(pointsPerPart, points - first));
}
