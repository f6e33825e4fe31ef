// The swatch folder tree with its colour chips, as the Swatches panel and the
// swatch picker show it: folders open and close (their `expanded` element),
// a chip shows its colour with its name on hover, and choosing a chip hands
// its colour on. Nodes of an unexpected shape are left out and counted.
import { makeElement } from '../../core/dom.js';
import { rgbToHex } from '../../engine/compositing/color-math.js';
import { colourRgb, SwatchFile } from '../../features/swatch/swatch-file.js';
import { BaseWidget } from '../widgets/base-widget.js';

const isColourObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isFolderNode = (node) => Array.isArray(node) && node[1] == null && Array.isArray(node[2]);
const isPairLike = (leaf) => Array.isArray(leaf) && isColourObject(leaf[1]);

export const SwatchStoreShape = Object.freeze({ TREE: 'tree', FLAT: 'flat', UNEXPECTED: 'unexpected' });

// Whether the store is a tree, a flat list that migrates into one, or neither.
// A flat list migrates only when every entry is a colour, so that migrating
// drops nothing.
export function swatchStoreShape(store) {
  if (!Array.isArray(store)) return SwatchStoreShape.UNEXPECTED;
  if (store.length === 0) return SwatchStoreShape.TREE;
  const first = store[0];
  const flat = !Array.isArray(first) || (first.length === 2 && isColourObject(first[1]));
  if (!flat) return SwatchStoreShape.TREE;
  return store.every((leaf) => isColourObject(leaf) || isPairLike(leaf)) ? SwatchStoreShape.FLAT : SwatchStoreShape.UNEXPECTED;
}

// The store as it can be shown: a flat list becomes a tree in place; answers
// the nodes to draw, or null when the store is not a list of swatches at all.
export function swatchStoreForDisplay(appData) {
  const store = appData.swatchPresets;
  if (swatchStoreShape(store) === SwatchStoreShape.FLAT) SwatchFile.migrateStoreToTree(store);
  return Array.isArray(store) ? store : null;
}

// 0xRRGGBB of a colour node, or null when its channels are no numbers.
export function swatchColourInt(node) {
  if (!Array.isArray(node) || !isColourObject(node[1])) return null;
  return colourRgb(node[1]);
}

const hex = (rgb) => `#${rgbToHex(rgb)}`;

export class SwatchTreeView extends BaseWidget {
  constructor({ onChoose = () => {}, chipSize = 22 } = {}) {
    super(makeElement('div', 'qv-swatch-tree'));
    this.onChoose = onChoose;
    this.chipSize = chipSize;
    this.chosenColour = null;
    this.problems = 0;
  }

  // Draws the nodes; answers how many could not be shown.
  render(nodes, chosenColour = this.chosenColour) {
    this.chosenColour = chosenColour;
    this.problems = 0;
    this.el.replaceChildren(...this.#nodesEl(Array.isArray(nodes) ? nodes : [], 0));
    return this.problems;
  }

  #nodesEl(nodes, depth) {
    const out = [];
    let chips = null;
    for (const node of nodes) {
      if (isFolderNode(node)) {
        chips = null;
        out.push(this.#folderEl(node, depth));
        continue;
      }
      const rgb = swatchColourInt(node);
      if (rgb === null) {
        this.problems++;
        continue;
      }
      if (!chips) out.push((chips = makeElement('div', 'qv-swatch-chips')));
      chips.append(this.#chipEl(node, rgb));
    }
    return out;
  }

  #folderEl(node, depth) {
    const folder = makeElement('div', 'qv-swatch-folder');
    const header = makeElement('button', 'qv-swatch-folder-header');
    header.type = 'button';
    header.style.paddingLeft = `${4 + depth * 12}px`;
    const open = node[3] !== false;
    header.setAttribute('aria-expanded', String(open));
    const arrow = makeElement('span', 'qv-swatch-arrow');
    arrow.textContent = open ? '\u25be' : '\u25b8';
    const name = makeElement('span', 'qv-swatch-folder-name');
    name.textContent = typeof node[0] === 'string' ? node[0] : '';
    header.append(arrow, name);
    header.addEventListener('click', () => {
      node[3] = !open;
      folder.replaceWith(this.#folderEl(node, depth));
    });
    folder.append(header);
    if (open) {
      const body = makeElement('div', 'qv-swatch-folder-body');
      body.style.paddingLeft = `${depth * 12}px`;
      body.append(...this.#nodesEl(node[2], depth + 1));
      folder.append(body);
    }
    return folder;
  }

  #chipEl(node, rgb) {
    const chip = makeElement('button', 'qv-swatch-chip');
    chip.type = 'button';
    chip.style.width = chip.style.height = `${this.chipSize}px`;
    chip.style.background = hex(rgb);
    chip.title = typeof node[0] === 'string' ? node[0] : '';
    chip.dataset.rgb = hex(rgb);
    if (rgb === this.chosenColour) chip.classList.add('qv-chosen');
    chip.addEventListener('click', () => {
      this.chosenColour = rgb;
      for (const other of this.el.querySelectorAll('.qv-swatch-chip.qv-chosen')) other.classList.remove('qv-chosen');
      chip.classList.add('qv-chosen');
      this.onChoose(rgb, node);
    });
    return chip;
  }
}
