// The command palette: every reachable menu command by its label path, found by
// typing. Rows a rule disables are left out with everything below them; a row
// runs its action with the stored payload, as a menu click would.
import { AppEvent } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { formatShortcut } from '../../core/keyboard-handler.js';
import { BaseWidget } from '../widgets/base-widget.js';

const MAX_SHOWN = 200;

function rowState(item, doc, appData, index) {
  if (typeof item?.resolveRowState !== 'function') return null;
  try {
    return item.resolveRowState(doc, appData, index) ?? null;
  } catch {
    return null;
  }
}

// [{labels, path, action, shortcut}] for every leaf reachable in the tree.
export function collectCommandPaletteRows(menuData, doc = null, appData = null) {
  const out = [];
  const walk = (items, actions, labels, path) => {
    items.forEach((item, i) => {
      const state = rowState(item, doc, appData, i);
      if (state?.enabled === false) return;
      const label = state?.labelOverride ? String(state.labelOverride) : t(item.name);
      const action = actions?.[i];
      if (Array.isArray(item.sub)) {
        if (Array.isArray(action?.sub)) walk(item.sub, action.sub, [...labels, label], [...path, i]);
      } else if (action?.appEventType) {
        out.push({ labels: [...labels, label], path: [...path, i], action, shortcut: item.shortcut });
      }
    });
  };
  (Array.isArray(menuData) ? menuData : []).forEach((top, i) => {
    if (top && Array.isArray(top.items)) walk(top.items, top.menuActions ?? [], [t(top.name)], [i]);
  });
  return out;
}

// Every word of the query must appear in the label path, in any case.
export function filterCommandPaletteRows(rows, query) {
  const words = String(query ?? '').toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return rows;
  return rows.filter((r) => {
    const text = r.labels.join(' ').toLowerCase();
    return words.every((w) => text.includes(w));
  });
}

export class CommandPalette extends BaseWidget {
  constructor({ getMenuData, getDoc, getAppData, dispatchTarget, overlays }) {
    super(makeElement('div', 'qv-command-palette'));
    Object.assign(this, { getMenuData, getDoc, getAppData, dispatchTarget, overlays });
    this.el.setAttribute('role', 'dialog');
    this.input = makeElement('input', 'qv-palette-input');
    this.input.type = 'search';
    this.input.spellcheck = false;
    this.list = makeElement('div', 'qv-palette-list');
    this.list.setAttribute('role', 'listbox');
    this.el.append(this.input, this.list);
    this.rows = [];
    this.shown = [];
    this.selected = 0;
    this.input.addEventListener('input', () => this.#refresh());
    this.input.addEventListener('keydown', (e) => this.#onKey(e));
  }

  open() {
    this.rows = collectCommandPaletteRows(this.getMenuData(), this.getDoc(), this.getAppData());
    this.input.value = '';
    this.input.placeholder = t('properties.find');
    const width = Math.min(560, window.innerWidth - 40);
    this.el.style.width = `${width}px`;
    this.overlays.showFloatingOverlay({ overlayWidget: this, x: (window.innerWidth - width) / 2, y: 64 });
    this.#refresh();
    this.input.focus();
  }

  close() {
    this.overlays.closeFloatingOverlay({ overlayWidget: this });
  }

  get isOpen() {
    return this.overlays.isOpen(this);
  }

  #refresh() {
    this.shown = filterCommandPaletteRows(this.rows, this.input.value).slice(0, MAX_SHOWN);
    this.selected = 0;
    if (this.shown.length === 0) {
      const empty = makeElement('div', 'qv-palette-empty');
      empty.textContent = t('palette.noResults');
      this.list.replaceChildren(empty);
      return;
    }
    this.list.replaceChildren(
      ...this.shown.map((row, i) => {
        const el = makeElement('div', 'qv-palette-row');
        el.setAttribute('role', 'option');
        const label = makeElement('span', 'qv-palette-label');
        label.textContent = row.labels.join(' \u203a ');
        const keys = makeElement('span', 'qv-palette-shortcut');
        keys.textContent = formatShortcut(row.shortcut);
        el.append(label, keys);
        el.addEventListener('pointerenter', () => this.#select(i));
        el.addEventListener('click', () => this.run(i));
        return el;
      }),
    );
    this.#select(0);
  }

  #select(i) {
    this.selected = i;
    [...this.list.children].forEach((el, j) => el.classList.toggle('qv-active', j === i));
    this.list.children[i]?.scrollIntoView?.({ block: 'nearest' });
  }

  #onKey(e) {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const n = this.shown.length;
      if (n) this.#select((this.selected + (e.key === 'ArrowDown' ? 1 : n - 1)) % n);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      this.run(this.selected);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      this.close();
    }
    e.stopPropagation();
  }

  run(index) {
    const row = this.shown[index];
    if (!row) return;
    this.close();
    const evt = new AppEvent(row.action.appEventType, true);
    evt.routingChannel = row.action.documentModelType ?? null;
    evt.data = row.action.payload ?? null;
    evt.commandLabel = row.labels[row.labels.length - 1];
    this.dispatchTarget.dispatch(evt);
  }
}

export function installCommandPaletteDom(options) {
  return new CommandPalette(options);
}
