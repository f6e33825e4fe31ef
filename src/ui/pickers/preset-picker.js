// A preset picker: a popup over the window that shows one kind's store, as
// a grid of thumbnails, a list of names or the swatch tree, with the names on
// hover. Choosing an entry hands it to the picker's owner; the footer offers
// the front end's own libraries of the kind as imports and exports the store.
// Thumbnails are drawn only for the cells on screen, each once per preset.
import { AppEvent, EventType } from '../../core/events.js';
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { PopupTypes } from '../config/popup-types.js';
import { resourceFileName } from '../shell/startup-resources.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { importLibraryUrl, importOnFirstOpen } from './library-imports.js';
import { PICKER_KINDS, PickerLayout } from './picker-kinds.js';
import { cachedThumbnail, peekThumbnail } from './preset-thumbnails.js';
import { swatchStoreForDisplay, SwatchTreeView } from './swatch-tree-view.js';

// Cells this far beyond the visible rows are drawn too, so a short scroll
// finds them ready.
const DRAW_AHEAD_PX = 64;

export class PresetPicker extends BaseWidget {
  #entries = [];
  #cells = [];
  #pendingDraw = 0;

  // options: onChoose(item, index) for grid and list entries, or (rgb, node)
  // for swatches; isChosen(item); extraRows() for a list: further rows
  // {name, choose()} after the store's entries (the lookup tables).
  constructor(app, popupType, { onChoose = () => {}, isChosen = () => false, extraRows = () => [] } = {}) {
    super(makeElement('div', 'qv-picker'));
    this.app = app;
    this.kind = PICKER_KINDS[popupType];
    if (!this.kind) throw new Error(`no picker for ${popupType}`);
    this.popupType = popupType;
    this.onChoose = onChoose;
    this.isChosen = isChosen;
    this.extraRows = extraRows;
    this.isOpen = false;
    this.el.dataset.popupType = popupType;
    this.el.setAttribute('role', 'dialog');

    const header = makeElement('div', 'qv-picker-header');
    this.titleEl = makeElement('span', 'qv-picker-title');
    this.countEl = makeElement('span', 'qv-picker-count');
    header.append(this.titleEl, this.countEl);
    this.bodyEl = makeElement('div', `qv-picker-body qv-picker-${this.kind.layout}`);
    if (this.kind.lightCells) this.bodyEl.classList.add('qv-picker-light');
    this.bodyEl.addEventListener('scroll', () => this.#scheduleDraw());
    if (this.kind.layout === PickerLayout.TREE) {
      this.tree = new SwatchTreeView({ onChoose: (rgb, node) => this.onChoose(rgb, node), chipSize: PopupTypes.presetResources.SWATCHES.thumbSize });
      this.tree.parent = this;
      this.bodyEl.append(this.tree.el);
    }
    const footer = makeElement('div', 'qv-picker-footer');
    this.importLabel = makeElement('span', 'qv-picker-import-label');
    this.importButtons = this.kind.libraries.map((url) => {
      const b = makeElement('button', 'qv-picker-import');
      b.type = 'button';
      b.textContent = resourceFileName(url);
      b.dataset.url = url;
      b.addEventListener('click', () => this.importLibrary(url));
      return b;
    });
    this.exportButton = makeElement('button', 'qv-picker-export');
    this.exportButton.type = 'button';
    this.exportButton.addEventListener('click', () => this.exportStore());
    if (this.importButtons.length > 0) footer.append(this.importLabel, ...this.importButtons);
    footer.append(this.exportButton);
    this.el.append(header, this.bodyEl, footer);
    this.buildUI();
  }

  buildUI() {
    this.titleEl.textContent = t(this.kind.titleKey ?? PopupTypes.presetResources[this.popupType].labelKey);
    this.importLabel.textContent = t('pickers.import');
    this.exportButton.textContent = t('pickers.export');
    this.countEl.textContent = this.isOpen ? String(this.#entries.length) : '';
  }

  #dispatchUi(dispatchKind, fields = {}) {
    const evt = new AppEvent(EventType.uiDispatch, true);
    evt.data = { dispatchKind, ...fields };
    this.dispatch(evt);
  }

  // Below the anchor element, kept inside the window.
  open(anchorEl) {
    const r = anchorEl?.getBoundingClientRect?.() ?? { left: 0, bottom: 0 };
    this.#dispatchUi(UiCommand.showFloatingOverlay, { overlayWidget: this, x: r.left, y: r.bottom + 4 });
  }

  close() {
    this.#dispatchUi(UiCommand.closeFloatingOverlay, { overlayWidget: this });
  }

  onOverlayShown() {
    this.isOpen = true;
    this.refresh();
    const firstOpen = this.kind.firstOpenImports;
    if (firstOpen.length > 0) importOnFirstOpen(this.app, firstOpen);
  }

  onOverlayHidden() {
    this.isOpen = false;
    cancelAnimationFrame(this.#pendingDraw);
    this.#pendingDraw = 0;
  }

  // The store changed (an import, a seed, an export's folder ids).
  onUpdate(kind) {
    if (this.isOpen && (kind === this.popupType || kind === PopupTypes.ALL)) this.refresh();
  }

  importLibrary(url) {
    return importLibraryUrl(this.app, url);
  }

  exportStore() {
    this.#dispatchUi(UiCommand.exportPopupResourceBundle, { popupType: this.popupType });
  }

  // Rebuilds the body from the store as it is now.
  refresh() {
    const appData = this.app.appData;
    if (this.kind.layout === PickerLayout.TREE) {
      this.tree.render(swatchStoreForDisplay(appData) ?? []);
      this.countEl.textContent = '';
      return;
    }
    const entries = this.kind.entries(appData);
    const rows = this.kind.layout === PickerLayout.LIST ? [...entries, ...this.extraRows()] : entries;
    this.#entries = entries;
    this.countEl.textContent = String(entries.length);
    this.#cells = rows.map((entry, index) => this.#cellEl(entry, index));
    this.bodyEl.replaceChildren(...this.#cells);
    if (rows.length === 0) {
      const empty = makeElement('div', 'qv-picker-empty');
      empty.textContent = t('pickers.empty');
      this.bodyEl.append(empty);
    }
    this.drawVisible();
  }

  #cellEl(entry, index) {
    const cell = makeElement('button', this.kind.layout === PickerLayout.LIST ? 'qv-picker-row' : 'qv-picker-cell');
    cell.type = 'button';
    cell.title = entry.name;
    cell.dataset.index = String(index);
    if (entry.item !== undefined && this.isChosen(entry.item)) cell.classList.add('qv-chosen');
    if (this.kind.layout === PickerLayout.LIST) {
      cell.textContent = entry.name;
      if (entry.choose) cell.classList.add('qv-picker-row-import');
    } else {
      const [w, h] = this.kind.cell;
      const img = makeElement('img', 'qv-picker-thumb');
      img.width = w;
      img.height = h;
      img.alt = '';
      img.decoding = 'sync';
      img.draggable = false;
      const url = peekThumbnail(entry.item, this.kind.thumbnailKey(w, h, this.app.appData));
      if (url) img.src = url;
      else cell.dataset.pending = '1';
      cell.append(img);
    }
    cell.addEventListener('click', () => this.choose(index));
    return cell;
  }

  choose(index) {
    const cell = this.#cells[index];
    if (!cell) return;
    if (index >= this.#entries.length) {
      this.extraRows()[index - this.#entries.length]?.choose?.();
      return;
    }
    for (const other of this.bodyEl.querySelectorAll('.qv-chosen')) other.classList.remove('qv-chosen');
    cell.classList.add('qv-chosen');
    this.onChoose(this.#entries[index].item, index);
  }

  #scheduleDraw() {
    if (this.#pendingDraw) return;
    this.#pendingDraw = requestAnimationFrame(() => {
      this.#pendingDraw = 0;
      this.drawVisible();
    });
  }

  // Draws the pending thumbnails of the cells within (or just beyond) the
  // visible part of the body.
  drawVisible() {
    if (this.kind.layout !== PickerLayout.GRID || !this.bodyEl.isConnected) return;
    const top = this.bodyEl.scrollTop - DRAW_AHEAD_PX;
    const bottom = this.bodyEl.scrollTop + this.bodyEl.clientHeight + DRAW_AHEAD_PX;
    const [w, h] = this.kind.cell;
    const appData = this.app.appData;
    const key = this.kind.thumbnailKey(w, h, appData);
    for (let i = 0; i < this.#cells.length; i++) {
      const cell = this.#cells[i];
      if (cell.dataset.pending !== '1') continue;
      const y = cell.offsetTop;
      if (y > bottom) break;
      if (y + cell.offsetHeight < top) continue;
      const entry = this.#entries[i];
      try {
        cell.firstChild.src = cachedThumbnail(entry.item, key, () => this.kind.thumbnail(entry.item, appData, w, h));
      } catch (err) {
        console.warn('Quillavent: a thumbnail could not be drawn', entry.name, err);
      }
      delete cell.dataset.pending;
    }
  }
}
