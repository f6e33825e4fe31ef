// Helpers of the menu tests: the English table, rows found by their shown
// labels, and small documents.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { get as t } from '../../../src/core/i18n/locale.js';
import { Rect } from '../../../src/core/rect.js';
import { Document } from '../../../src/document/model/document.js';
import { Layer, SectionType } from '../../../src/document/model/layer.js';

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

// A pixel layer of 2 × 2 pixels (none with pixels: false) with the given fields.
export function layer({ pixels = true, ...fields } = {}) {
  const l = new Layer({ name: 'Layer', rect: new Rect(0, 0, 2, 2), buffer: pixels ? new Uint8Array(16) : null });
  return Object.assign(l, fields);
}

// A group is its end marker below its children and its own entry above them.
export const groupEnd = () => layer({ pixels: false, sectionType: SectionType.GROUP_END });
export const group = (fields = {}) => layer({ pixels: false, sectionType: SectionType.OPEN_GROUP, ...fields });

// A document of the layers (bottom first); `selected` are layer indices, the
// active one first; `selectedPaths` makes that many saved paths, all selected.
export function documentOf({ layers = [layer()], selected = [0], selectionMask = null, selectedPaths = 0, quickMask = false, parentDocRef = null } = {}) {
  const doc = new Document({ width: 2, height: 2, name: 'test.png' });
  Object.assign(doc, { layers, selectedLayerIndices: selected, selectionMask, parentDocRef });
  for (let i = 0; i < selectedPaths; i++) doc.paths.push({ name: `Path ${i + 1}`, pathRecords: [] });
  doc.selectedPathIndices = doc.paths.map((_, i) => i);
  if (quickMask) doc.channels.push({ name: 'Quick Mask', channel: new Uint8Array(4), rect: new Rect(0, 0, 2, 2) });
  doc.rebuildLayerTree();
  return doc;
}
