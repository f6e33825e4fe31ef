// Helpers of the menu tests: the English table, rows found by their shown
// labels, and small documents with just the members the menu rules read.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { get as t } from '../../../src/core/i18n/locale.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export function englishTable() {
  return JSON.parse(fs.readFileSync(path.join(root, 'src/core/i18n/locales/en.json'), 'utf8'));
}

// The row at the label path (top menu title, then row labels as English shows
// them): {item, action, index, level}.
export function findRow(data, ...labels) {
  const [title, ...rows] = labels;
  const top = data.find((m) => t(m.name) === title);
  assert(top, `no top menu ${title}`);
  let items = top.items;
  let actions = top.menuActions;
  let found = null;
  for (const label of rows) {
    const index = items.findIndex((item) => t(item.name) === label);
    assert(index >= 0, `no row ${label} under ${labels.join(' > ')}`);
    found = { item: items[index], action: actions[index], index, level: items };
    items = found.item.sub ?? [];
    actions = found.action.sub ?? [];
  }
  return found;
}

function assert(ok, message) {
  if (!ok) throw new Error(message);
}

// The row's state for the document and appData, as a consumer computes it.
export function stateOf(found, doc = null, appData = null) {
  const rule = found.item.resolveRowState;
  return typeof rule === 'function' ? rule(doc, appData, found.index) ?? {} : {};
}

export const isEnabled = (found, doc, appData) => stateOf(found, doc, appData).enabled !== false;

export function layer(fields = {}) {
  return {
    add: {},
    pixelContent: 0,
    buffer: new Uint8Array(4),
    rect: { x: 0, y: 0, width: 1, height: 1 },
    isClippingMask: false,
    isGroup: false,
    mask: null,
    getMask() {
      return this.mask;
    },
    ...fields,
  };
}

// A document of the given layers; `selected` are layer indices, first = active.
export function documentOf({ layers = [layer()], selected = [0], selectionMask = null, selectedPaths = [], editable = false,
  canMoveUp = true, quickMask = null, ...rest } = {}) {
  return {
    name: 'test.png',
    width: 4,
    height: 4,
    layers,
    selectedLayerIndices: selected,
    selectionMask,
    history: [],
    getPaths: () => [selectedPaths.map((i) => ({ index: i })), selectedPaths],
    ensureLayerEditableForTools: () => editable,
    canMoveLayerUp: () => canMoveUp,
    getQuickMask: () => quickMask,
    ...rest,
  };
}
