// The menu widget: one row per item of parallel item and action arrays, with a
// check-mark column, the label, a shortcut or submenu arrow, and rules after
// rows that ask for one. Submenus are nested menu widgets shown as floating
// overlays, so opening one closes the popups that are not its ancestors.
import { AppEvent, EventType } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { formatShortcut } from '../../core/keyboard-handler.js';
import { UiCommand } from '../../core/ui-command.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { iconImgHtml } from '../config/icons.js';

export const SUBMENU_HOVER_DELAY_MS = 300;
export const CHECK_MARK = '\u2713';

// A row's state, or null; a rule that fails leaves the row at its defaults.
export function readRowState(item, doc, appData, index) {
  if (typeof item.resolveRowState !== 'function') return null;
  try {
    return item.resolveRowState(doc, appData, index) ?? null;
  } catch (err) {
    console.warn('Quillavent: a menu row state failed', item.name, err);
    return null;
  }
}

export class InputHandler extends BaseWidget {
  #hoverTimer = null;

  constructor(items = [], actions = []) {
    super(makeElement('div', 'qv-menu'));
    this.el.setAttribute('role', 'menu');
    this.items = items;
    this.actions = actions;
    this.openSubmenu = null;
    this.rows = items.map((item, i) => this.#makeRow(item, actions[i] ?? null, i));
    for (const row of this.rows) this.#attachRow(row);
    this.el.addEventListener('pointerleave', () => this.#clearHoverTimer());
    this.buildUI();
  }

  #makeRow(item, action, index) {
    const el = makeElement('div', 'qv-menu-row');
    el.setAttribute('role', 'menuitem');
    const checkEl = makeElement('span', 'qv-menu-check');
    const labelEl = makeElement('span', 'qv-menu-label');
    const rightEl = makeElement('span', 'qv-menu-right');
    el.append(checkEl, labelEl, rightEl);
    const row = { item, action, index, el, checkEl, labelEl, rightEl, sub: null, separator: null, enabled: true, labelOverride: null };
    if (item.iconId) {
      checkEl.innerHTML = iconImgHtml(item.iconId, 16);
      el.classList.add('qv-menu-row-icon');
    }
    if (Array.isArray(item.sub)) {
      row.sub = new InputHandler(item.sub, Array.isArray(action?.sub) ? action.sub : []);
      row.sub.parent = this;
      el.classList.add('qv-menu-row-branch');
      el.setAttribute('aria-haspopup', 'menu');
    }
    if (item.separatorAfter) row.separator = makeElement('div', 'qv-menu-separator');
    el.addEventListener('pointerenter', () => this.#onRowHover(row));
    el.addEventListener('click', (e) => {
      e.stopPropagation();
      this.#onRowClick(row);
    });
    return row;
  }

  #attachRow(row) {
    this.el.append(row.el);
    if (row.separator) this.el.append(row.separator);
  }

  #clearHoverTimer() {
    clearTimeout(this.#hoverTimer);
    this.#hoverTimer = null;
  }

  #onRowHover(row) {
    this.#clearHoverTimer();
    if (!row.enabled) return;
    this.#hoverTimer = setTimeout(() => {
      this.#hoverTimer = null;
      if (row.sub) this.openRowSubmenu(row);
      else this.closeOpenSubmenu();
    }, SUBMENU_HOVER_DELAY_MS);
  }

  #onRowClick(row) {
    this.#clearHoverTimer();
    if (!row.enabled) return;
    if (row.sub) this.openRowSubmenu(row);
    else this.activateRow(row.index);
  }

  #dispatchUi(dispatchKind, fields = {}) {
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind, ...fields };
    this.dispatch(evt);
  }

  // Beside the row's right edge, level with its top; beside its left edge
  // when there is no room on the right.
  openRowSubmenu(row) {
    if (!row.sub || !row.enabled) return;
    if (this.openSubmenu && this.openSubmenu !== row.sub) this.closeOpenSubmenu();
    const r = row.el.getBoundingClientRect();
    this.openSubmenu = row.sub;
    this.#dispatchUi(UiCommand.showFloatingOverlay, { overlayWidget: row.sub, x: r.right + 2, y: r.top, openLeftX: r.left - 2 });
  }

  closeOpenSubmenu() {
    if (!this.openSubmenu) return;
    const sub = this.openSubmenu;
    this.openSubmenu = null;
    this.#dispatchUi(UiCommand.closeFloatingOverlay, { overlayWidget: sub });
  }

  // The row's action with the stored payload itself, then "select", then the
  // request that closes every popup.
  activateRow(index) {
    const row = this.rows[index];
    const action = row?.action;
    if (!row || !row.enabled || row.sub || !action?.appEventType) return;
    const evt = new AppEvent(action.appEventType, true);
    evt.routingChannel = action.documentModelType ?? null;
    if (action.payload !== undefined) evt.data = action.payload;
    evt.commandLabel = row.shownLabel;
    this.dispatch(evt);
    const select = new AppEvent('select', false);
    select.data = { rowIndex: index };
    this.dispatch(select);
    this.#dispatchUi(UiCommand.removeScrollableOverlayPopups);
  }

  #renderRow(row) {
    const { item } = row;
    const label = row.labelOverride != null ? row.labelOverride : t(item.name);
    row.shownLabel = label;
    row.labelEl.textContent = item.opensDialog ? `${label}...` : label;
    if (item.title) row.el.title = t(item.title);
    else row.el.removeAttribute('title');
    row.rightEl.textContent = row.sub ? '\u25b8' : formatShortcut(item.shortcut);
  }

  buildUI() {
    for (const row of this.rows) {
      this.#renderRow(row);
      row.sub?.buildUI();
    }
  }

  // Every row starts from its defaults (enabled, own label, no tick) and takes
  // the members its rule gives.
  update(doc, appData) {
    for (const row of this.rows) {
      const state = readRowState(row.item, doc, appData, row.index);
      row.enabled = state?.enabled != null ? !!state.enabled : true;
      row.labelOverride = state?.labelOverride != null ? String(state.labelOverride) : null;
      row.el.classList.toggle('qv-disabled', !row.enabled);
      row.el.setAttribute('aria-disabled', String(!row.enabled));
      if (!row.item.iconId) row.checkEl.textContent = state?.checked ? CHECK_MARK : '';
      if (state?.checked != null) row.el.setAttribute('aria-checked', String(!!state.checked));
      else row.el.removeAttribute('aria-checked');
      this.#renderRow(row);
      row.sub?.update(doc, appData);
    }
  }

  // 0 or null hides a row; 1 shows it; an array shows it and applies to its submenu.
  applyRowVisibility(states) {
    const list = Array.isArray(states) ? states : [];
    for (const row of this.rows) {
      row.el.remove();
      row.separator?.remove();
    }
    this.rows.forEach((row, i) => {
      const state = list[i];
      if (state === 0 || state == null) return;
      this.#attachRow(row);
      if (Array.isArray(state)) row.sub?.applyRowVisibility(state);
    });
  }
}
