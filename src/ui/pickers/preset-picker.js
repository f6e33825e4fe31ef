// A preset picker: a popup over the window that shows one kind's store, as
// a grid of thumbnails, a list of names or the swatch tree, with the names on
// hover. Choosing an entry hands it to the picker's owner; the footer offers
// the front end's own libraries of the kind as imports and exports the store.
// Thumbnails are drawn only for the cells on screen, each once per preset.
import { makeElement } from '../../core/dom.js';
import { get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import { PopupTypes } from '../config/popup-types.js';
import { resourceFileName } from '../shell/startup-resources.js';
import { BaseWidget } from '../widgets/base-widget.js';
import { dispatchUiCommand } from '../widgets/ui-dispatch.js';
import { importLibraryUrl, importOnFirstOpen } from './library-imports.js';
import { PICKER_KINDS, PickerLayout } from './picker-kinds.js';
import { cachedThumbnail, showThumbnail } from './preset-thumbnails.js';
import { swatchStoreForDisplay, SwatchTreeView } from './swatch-tree-view.js';

// Cells this far beyond the visible rows are drawn too, so a short scroll
// finds them ready.
const DRAW_AHEAD_PX = 64;
// Grid cells are their thumbnail within 1 px of padding and 1 px of border a
// side, GRID_GAP apart, GRID_PAD inside the body.
const CELL_FRAME = 4;
const GRID_GAP = 4;
const GRID_PAD = 6;

export class PresetPicker extends BaseWidget {
  #entries = [];
  #rows = null;
  #cells = new Map();
  #pendingDraw = 0;
  #sizer;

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
    this.#sizer = makeElement('div', 'qv-picker-sizer');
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

  // Below the anchor element, kept inside the window and, for an anchor in
  // the sidebar, off the sidebar's icon strip.
  open(anchorEl) {
    const r = anchorEl?.getBoundingClientRect?.() ?? { left: 0, bottom: 0 };
    const maxRight = anchorEl?.closest?.('.qv-sidebar-groups')?.getBoundingClientRect().right ?? null;
    dispatchUiCommand(this, UiCommand.showFloatingOverlay, { overlayWidget: this, x: r.left, y: r.bottom + 4, maxRight });
  }

  close() {
    dispatchUiCommand(this, UiCommand.closeFloatingOverlay, { overlayWidget: this });
  }

  onOverlayShown() {
    this.isOpen = true;
    this.refresh();
    this.onOpenChange?.();
    const firstOpen = this.kind.firstOpenImports;
    if (firstOpen.length > 0) importOnFirstOpen(this.app, firstOpen);
  }

  onOverlayHidden() {
    this.isOpen = false;
    this.onOpenChange?.();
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

  // A kind that writes one entry (a lookup) writes the chosen one.
  exportStore() {
    const index = this.kind.layout === PickerLayout.TREE ? -1 : this.kind.entries(this.app.appData).findIndex((e) => this.isChosen(e.item));
    dispatchUiCommand(this, UiCommand.exportPopupResourceBundle, index >= 0 ? { popupType: this.popupType, index } : { popupType: this.popupType });
  }

  // Shows the store as it is now. Cells are made again only when the entries
  // changed; otherwise only the chosen one is marked anew.
  refresh() {
    const appData = this.app.appData;
    if (this.kind.layout === PickerLayout.TREE) {
      this.tree.render(swatchStoreForDisplay(appData) ?? []);
      this.countEl.textContent = '';
      return;
    }
    const entries = this.kind.entries(appData);
    const rows = this.kind.layout === PickerLayout.LIST ? [...entries, ...this.extraRows()] : entries;
    this.countEl.textContent = String(entries.length);
    this.#entries = entries;
    if (this.#sameRows(rows)) {
      for (const [i, cell] of this.#cells) cell.classList.toggle('qv-chosen', i < entries.length && this.isChosen(entries[i].item));
    } else {
      this.#rows = rows;
      this.#cells.clear();
      this.bodyEl.replaceChildren();
      if (rows.length === 0) {
        const empty = makeElement('div', 'qv-picker-empty');
        empty.textContent = t('pickers.empty');
        this.bodyEl.append(empty);
      } else if (this.kind.layout === PickerLayout.LIST) {
        rows.forEach((entry, i) => this.bodyEl.append(this.#cellEl(entry, i)));
      } else {
        this.bodyEl.append(this.#sizer);
      }
    }
    // What is on screen now; the cells just beyond it after this frame.
    this.drawVisible(0);
    this.#scheduleDraw();
  }

  #sameRows(rows) {
    const old = this.#rows;
    return old !== null && old.length === rows.length && rows.every((r, i) => r.name === old[i].name && r.item === old[i].item);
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
      const thumb = makeElement('canvas', 'qv-picker-thumb');
      thumb.width = w;
      thumb.height = h;
      cell.append(thumb);
    }
    cell.addEventListener('click', () => this.choose(index));
    this.#cells.set(index, cell);
    return cell;
  }

  choose(index) {
    const cell = this.#cells.get(index);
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

  // The grid holds cells only for the rows within the visible part of the
  // body and `ahead` pixels beyond it, each drawn as it comes in: opening a
  // picker of thousands costs what one screen of them does.
  drawVisible(ahead = DRAW_AHEAD_PX) {
    if (this.kind.layout !== PickerLayout.GRID || !this.bodyEl.isConnected || this.#entries.length === 0) return;
    const [w, h] = this.kind.cell;
    const pitchX = w + CELL_FRAME + GRID_GAP;
    const pitchY = h + CELL_FRAME + GRID_GAP;
    const columns = Math.max(1, Math.floor((this.bodyEl.clientWidth - 2 * GRID_PAD + GRID_GAP) / pitchX));
    const count = this.#entries.length;
    this.#sizer.style.height = `${2 * GRID_PAD + Math.ceil(count / columns) * pitchY - GRID_GAP}px`;
    const scroll = this.bodyEl.scrollTop;
    const firstRow = Math.max(0, Math.floor((scroll - ahead - GRID_PAD) / pitchY));
    const lastRow = Math.floor((scroll + this.bodyEl.clientHeight + ahead - GRID_PAD) / pitchY);
    const from = firstRow * columns;
    const to = Math.min(count, (lastRow + 1) * columns);
    for (const [i, cell] of this.#cells) {
      if (i >= from && i < to) continue;
      cell.remove();
      this.#cells.delete(i);
    }
    const appData = this.app.appData;
    const key = this.kind.thumbnailKey(w, h, appData);
    for (let i = from; i < to; i++) {
      if (this.#cells.has(i)) continue;
      const entry = this.#entries[i];
      const cell = this.#cellEl(entry, i);
      cell.style.left = `${GRID_PAD + (i % columns) * pitchX}px`;
      cell.style.top = `${GRID_PAD + Math.floor(i / columns) * pitchY}px`;
      try {
        showThumbnail(cell.firstChild, cachedThumbnail(entry.item, key, () => this.kind.thumbnail(entry.item, appData, w, h)));
        cell.dataset.drawn = '1';
      } catch (err) {
        console.warn('Quillavent: a thumbnail could not be drawn', entry.name, err);
      }
      this.bodyEl.append(cell);
    }
  }
}
