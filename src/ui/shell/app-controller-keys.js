// The controller's keyboard group: a key press that is a menu row's shortcut
// performs that row, as choosing it would, while the row is enabled.
import { buildMenuAppEvent } from '../menu/menu-action-dispatch.js';
import { menuRowLabel } from '../menu/menu-row-label.js';
import { AppController } from './app-controller.js';
import { services } from './app-extensions.js';
import { buildKeyTable, focusKeepsKeys, isShortcutRowEnabled, matchKeyEvent } from './key-tables.js';

// One table per menu tree; the tree is replaced, never changed, when it is rebuilt.
const tables = new WeakMap();

function keyTableFor(menuData) {
  if (!Array.isArray(menuData)) return null;
  let table = tables.get(menuData);
  if (!table) tables.set(menuData, (table = buildKeyTable(menuData)));
  return table;
}

Object.assign(AppController.prototype, {
  // True when the press belongs to a menu row, whether or not the row could
  // run: a greyed row's keys do nothing at all, not the web view's default.
  performShortcut(e) {
    if (focusKeepsKeys(globalThis.document?.activeElement)) return false;
    const row = matchKeyEvent(keyTableFor(services.menus?.MenuBar?.data), e);
    if (!row) return false;
    const doc = this.getCurrentDoc();
    if (!isShortcutRowEnabled(row, doc, this.appData)) return true;
    this.overlayManager.removeAllPopups();
    const evt = buildMenuAppEvent(row.action);
    const { item, index } = row.rows[row.rows.length - 1];
    evt.commandLabel = menuRowLabel(item, doc, this.appData, index);
    this.dispatch(evt);
    return true;
  },
});
