// The label a menu row shows right now (its state's override, else its own
// text), without the "..." of dialog rows: the name a command goes by when the
// editor tells the user about it.
import { get as t } from '../../core/i18n/locale.js';
import { readRowState } from '../tool-options/input-handler.js';

export function menuRowLabel(item, doc = null, appData = null, index = 0) {
  if (!item) return '';
  const override = readRowState(item, doc, appData, index)?.labelOverride;
  return override != null && override !== '' ? String(override) : t(item.name);
}

// The row items from the top menu down to the one at the path, or null.
export function menuItemsAtPath(menuData, path) {
  if (!Array.isArray(menuData) || !Array.isArray(path) || path.length < 2) return null;
  let items = menuData[path[0]]?.items;
  const out = [];
  for (const index of path.slice(1)) {
    const item = Array.isArray(items) ? items[index] : undefined;
    if (!item) return null;
    out.push({ item, index });
    items = item.sub;
  }
  return out;
}
