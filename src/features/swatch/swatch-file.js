// Swatch libraries: colour-swatch files (.aco) with their folder tree, and
// swatch exchange files ("ASEF"). The tree is a list of nodes: a folder
// [name, null, children, expanded, folder id] or a colour [name, {h, l, O},
// thumbnail or null] with channels from 0 to 255; a node is a folder exactly
// when its second element is null.
import { rgbToHex } from '../../engine/compositing/color-math.js';
import { getEngine } from '../../core/wasm-engine.js';

const isFolder = (node) => node[1] == null;
const isColour = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

function appendAll(list, items) {
  for (const item of items) list.push(item);
}

// A colour as 0xRRGGBB, each channel at its nearest level (a stored 203.9969
// shows and paints as 204), or null when a channel is no number.
export function colourRgb(colour) {
  const { r, g, b } = SwatchFile.colorChannels(colour);
  const levels = [r, g, b].map(Number);
  if (!levels.every(Number.isFinite)) return null;
  const [R, G, B] = levels.map((v) => Math.min(255, Math.max(0, Math.floor(v + 0.5))));
  return (R << 16) | (G << 8) | B;
}

// The writer mints ids for folders that have none; they go back onto the
// caller's nodes (depth first, as the writer walked them) so that later writes
// repeat them.
function storeFolderIds(nodes, ids, next = { index: 0 }) {
  for (const node of nodes) {
    if (!isFolder(node)) continue;
    if (node.length < 4) node[3] = true;
    node[4] = ids[next.index++];
    storeFolderIds(node[2], ids, next);
  }
}

// A colour object's own name after its last "=", else "Color " and its position.
function leafName(colour, index) {
  const name = typeof colour.name === 'string' ? colour.name : '';
  return name ? name.slice(name.lastIndexOf('=') + 1) : `Color ${index + 1}`;
}

let thumbCanvas;
function canvasForThumbs() {
  if (thumbCanvas === undefined) thumbCanvas = globalThis.document?.createElement?.('canvas') ?? null;
  return thumbCanvas;
}

export const SwatchFile = Object.freeze({
  // The tree roots; `path` names the root folder when the file's own tree does
  // not have exactly one top-level folder ("Swatches" without a path).
  parse(bytes, path) {
    return getEngine().parseSwatchFile(bytes, path ?? null);
  },

  serializeTree(roots) {
    const { bytes, folderIds } = getEngine().serializeSwatchTree(roots);
    storeFolderIds(roots, folderIds);
    return bytes;
  },

  serialize(roots) {
    return SwatchFile.serializeTree(roots);
  },

  serializeSwatchLeaves(roots) {
    return SwatchFile.serializeTree(roots);
  },

  // Appends the exchange file's [name, colour] pairs to `list`; answers the
  // offset after the last block.
  parseAse(bytes, list) {
    const { colors, end } = getEngine().parseSwatchExchange(bytes);
    appendAll(list, colors);
    return end;
  },

  // Appends the [name, colour] pairs of the colour block at `offset`; answers
  // the offset after it.
  readColorBlock(bytes, offset, list) {
    const { colors, end } = getEngine().readSwatchColorBlock(bytes, offset);
    appendAll(list, colors);
    return end;
  },

  // The version-1 block, then the version-2 block with names.
  writeColorBlocks(pairs) {
    return getEngine().writeSwatchColorBlocks(pairs);
  },

  // The tree of a "phry" trailer at `offset`, or null when there is none.
  applyHierarchy(bytes, offset, pairs, path) {
    return getEngine().applySwatchHierarchy(bytes, offset, pairs, path ?? null);
  },

  // Depth first: the colours into `pairs`, the hierarchy objects into `entries`.
  buildHierarchyEntries(nodes, pairs, entries) {
    const built = getEngine().swatchHierarchyEntries(nodes);
    appendAll(pairs, built.pairs);
    appendAll(entries, built.entries);
    storeFolderIds(nodes, built.folderIds);
  },

  wrapFlatAsTree(pairs, path) {
    return getEngine().wrapSwatchesAsTree(pairs, path ?? null);
  },

  // A [name, colour] pair or a bare colour object as a colour node; `index`
  // names a colour object that has no name of its own.
  leafToTreeNode(leaf, index = 0) {
    if (Array.isArray(leaf)) return [leaf[0], leaf[1], leaf[2] ?? null];
    return [leafName(leaf, index), leaf, null];
  },

  // A flat store (colour objects, or [name, colour] pairs) becomes one root
  // folder "Swatches" in place; a tree is left as it is. Entries that are
  // neither are dropped.
  migrateStoreToTree(store) {
    const first = store[0];
    const flat = !Array.isArray(first) || (first.length === 2 && isColour(first[1]));
    if (!flat) return store;
    const nodes = [];
    store.forEach((leaf, index) => {
      if (isColour(leaf) || (Array.isArray(leaf) && isColour(leaf[1]))) nodes.push(SwatchFile.leafToTreeNode(leaf, index));
    });
    store.splice(0, store.length, ...SwatchFile.wrapFlatAsTree(nodes, null));
    return store;
  },

  // The [name, colour] pairs of every colour node, depth first; the colours
  // are the nodes' own objects.
  collectLeaves(nodes) {
    const pairs = [];
    const walk = (list) => {
      for (const node of list) {
        if (isFolder(node)) walk(node[2] ?? []);
        else pairs.push([node[0], node[1]]);
      }
    };
    walk(nodes);
    return pairs;
  },

  colorChannels(colour) {
    if (!colour) return { r: 0, g: 0, b: 0, a: 255 };
    const a = colour.AW ?? 255;
    if (colour.h !== undefined) return { r: colour.h, g: colour.l, b: colour.O, a };
    return { r: colour.l, g: colour.i, b: colour.c, a };
  },

  // A PNG data URL of the colour, or "" for a folder or where there is no canvas.
  renderSwatchThumb(node, width, height) {
    if (!node || isFolder(node)) return '';
    const canvas = canvasForThumbs();
    const context = canvas?.getContext('2d');
    if (!context) return '';
    canvas.width = width;
    canvas.height = height;
    context.fillStyle = `#${rgbToHex(colourRgb(node[1]) ?? 0)}`;
    context.fillRect(0, 0, width, height);
    return canvas.toDataURL('image/png');
  },

  setName(colour, name) {
    colour.name = name;
  },
});
