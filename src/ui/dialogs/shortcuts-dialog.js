// Keyboard Shortcuts: every shortcut the menus show, by the menu path of its
// row and as the menus write it, read-only and found by typing.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { formatShortcut } from '../../core/keyboard-handler.js';
import { menuRowLabel } from '../menu/menu-row-label.js';
import { services } from '../shell/app-extensions.js';
import { filterCommandPaletteRows } from '../shell/command-palette.js';
import { collectShortcutRows } from '../shell/key-tables.js';
import { Button } from '../widgets/button.js';
import { BaseDialog } from './base-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';

export const SHORTCUTS_ROUTE_ID = 'shortcuts';

// [{labels: [top menu, row, ...], keys}] in menu order.
export function shortcutList(menuData, doc = null, appData = null) {
  return collectShortcutRows(menuData).map(({ path, rows, shortcut }) => ({
    labels: [t(menuData[path[0]].name), ...rows.map(({ item, index }) => menuRowLabel(item, doc, appData, index))],
    keys: formatShortcut(shortcut),
  }));
}

// The rows whose menu path or keys hold every word of the query.
export function filterShortcuts(list, query) {
  return filterCommandPaletteRows(list.map((row) => ({ ...row, labels: [...row.labels, row.keys] })), query).map((row) => ({
    ...row,
    labels: row.labels.slice(0, -1),
  }));
}

export class ShortcutsDialog extends BaseDialog {
  constructor(app = null) {
    super('dialogs.keyboardShortcuts', SHORTCUTS_ROUTE_ID);
    this.app = app;
    this.body.classList.add('qv-form-dialog');
    this.search = makeElement('input', 'qv-input qv-shortcut-search');
    this.search.type = 'search';
    this.search.spellcheck = false;
    this.search.addEventListener('input', () => this.#render());
    this.table = makeElement('table', 'qv-shortcut-list');
    const actions = makeElement('div', 'qv-dialog-actions');
    this.closeAction = new Button('common.close', false, null, true);
    this.closeAction.on('click', () => this.close());
    actions.append(this.closeAction.el);
    this.body.append(this.search, this.table);
    this.footer.append(actions);
  }

  open() {
    this.search.value = '';
    this.#render();
    this.search.focus();
  }

  buildUI() {
    super.buildUI();
    this.closeAction.buildUI();
    this.search.placeholder = t('shortcuts.search');
    this.#render();
  }

  #render() {
    const data = services.menus?.MenuBar?.data ?? [];
    const list = filterShortcuts(shortcutList(data, this.app?.getCurrentDoc?.() ?? null, this.app?.appData ?? null), this.search.value);
    this.table.replaceChildren(
      ...list.map(({ labels, keys }) => {
        const row = makeElement('tr');
        const name = makeElement('td');
        name.textContent = labels.join(' ‣ ');
        const key = makeElement('td');
        key.textContent = keys;
        row.append(name, key);
        return row;
      }),
    );
  }
}

registerCoreDialog(SHORTCUTS_ROUTE_ID, ({ controller } = {}) => new ShortcutsDialog(controller));
