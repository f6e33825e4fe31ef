// The resource manager: the files kept in the resource folder (name, kind,
// size; a delete removes the file at the next synchronisation), the fonts
// opened this run, and the contours, each of which opens in the contour
// editor, with the export of the contour library.
import { makeElement } from '../../core/dom.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { detectFormat } from '../../document/formats/registry/registry-helpers.js';
import { fontDisplayName, fontRegistryOf } from '../../features/text/font-registry.js';
import { PopupTypes } from '../config/popup-types.js';
import { FONT_FORMAT_ID, FONT_LABEL_KEY } from '../shell/font-files.js';
import { failedRestores, refusedKeeps, removeKeptFile, SWATCH_TREE_FILE } from '../shell/preset-libraries.js';
import { Button } from '../widgets/button.js';
import { BaseDialog } from './base-dialog.js';
import { CONTOUR_EDITOR_ROUTE_ID, exportContourLibrary } from './contour-editor-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';

export const RESOURCE_MANAGER_ROUTE_ID = 'resmgr';
const MIN_CONTENT_WIDTH = 520;
const MIN_CONTENT_HEIGHT = 360;
// The changes that alter what the dialog lists.
const LISTED_KINDS = new Set([
  PopupTypes.STARTUP_RESOURCES, PopupTypes.FONTS, PopupTypes.CONTOURS, PopupTypes.ALL, PopupTypes.CHANGE_LANGUAGE,
]);

export function formatByteSize(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

// The label key of what a kept file holds, by its bytes as the open path
// routes it (scripts and the swatch tree by their names).
export function keptFileKindKey(name, bytes) {
  if (name.endsWith('.jsx')) return 'file.script';
  if (name === SWATCH_TREE_FILE) return PopupTypes.presetResources.SWATCHES.labelKey;
  let id = null;
  try {
    id = detectFormat(new Uint8Array(bytes));
  } catch {
    // Not bytes the engine can look at: an unknown kind.
  }
  if (id === FONT_FORMAT_ID) return FONT_LABEL_KEY;
  const kind = Object.values(PopupTypes.presetResources).find((entry) => entry.extension === id);
  return kind ? kind.labelKey : 'resourceManager.unknownKind';
}

function cell(className, text) {
  const el = makeElement('span', className);
  el.textContent = text;
  return el;
}

export class ResourceManagerDialog extends BaseDialog {
  constructor(controller) {
    super('file.resourceManager', RESOURCE_MANAGER_ROUTE_ID);
    this.controller = controller;
    this.body.classList.add('resmgr-body');
    this.sections = {};
    for (const key of ['kept', 'fonts', 'contours']) {
      const section = makeElement('section', `resmgr-section resmgr-${key}`);
      const heading = makeElement('div', 'resmgr-heading');
      const title = makeElement('span', 'resmgr-heading-title');
      const list = makeElement('div', 'resmgr-list');
      list.setAttribute('role', 'list');
      heading.append(title);
      section.append(heading, list);
      this.body.append(section);
      this.sections[key] = { heading, title, list };
    }
    this.exportButton = new Button('resourceManager.exportContours');
    this.exportButton.el.classList.add('resmgr-export');
    this.exportButton.parent = this;
    this.exportButton.on('click', () => exportContourLibrary(this.controller));
    this.sections.contours.heading.append(this.exportButton.el);
    this.enableUserResize(MIN_CONTENT_WIDTH, MIN_CONTENT_HEIGHT);
  }

  get appData() {
    return this.controller.appData;
  }

  open() {
    this.render();
  }

  buildUI() {
    super.buildUI();
    this.sections.kept.title.textContent = t('resourceManager.keptFiles');
    this.sections.fonts.title.textContent = t('resourceManager.fonts');
    this.sections.contours.title.textContent = t('properties.contour');
    this.exportButton.buildUI();
    if (this.isOpen) this.render();
  }

  getPreferredContentSize(maxWidth, maxHeight) {
    return { width: Math.min(Math.max(MIN_CONTENT_WIDTH, 640), maxWidth), height: Math.min(560, maxHeight) };
  }

  onUpdate(doc, kind) {
    if (this.isOpen && LISTED_KINDS.has(kind)) this.render();
  }

  render() {
    this.#renderKept();
    this.#renderFonts();
    this.#renderContours();
  }

  #rows(list, rows, emptyKey) {
    list.replaceChildren(...rows);
    if (rows.length === 0 && emptyKey) list.append(cell('resmgr-empty', t(emptyKey)));
  }

  #renderKept() {
    const store = this.appData.startupResourceStore;
    const failed = failedRestores(store);
    const refused = refusedKeeps(store);
    const rows = [];
    for (const [name, bytes] of store.storedFiles) {
      const row = makeElement('div', 'resmgr-row');
      row.dataset.name = name;
      const size = bytes instanceof ArrayBuffer ? bytes.byteLength : 0;
      row.append(
        cell('resmgr-name', name),
        cell('resmgr-kind', t(keptFileKindKey(name, bytes))),
        cell('resmgr-size', formatByteSize(size)),
      );
      // A file the host would not write is held for this run only.
      if (refused.has(name)) {
        row.classList.add('resmgr-failed');
        row.append(cell('resmgr-status', fill('resourceManager.notKept', refused.get(name))));
      } else if (failed.has(name)) {
        row.classList.add('resmgr-failed');
        row.append(cell('resmgr-status', t('resourceManager.notRestored')));
      }
      const remove = new Button('clipboard.delete');
      remove.el.classList.add('resmgr-delete');
      // The row goes at once; the file goes with the synchronisation this starts.
      remove.on('click', () => removeKeptFile(this.controller, name) && this.render());
      row.append(remove.el);
      rows.push(row);
    }
    this.#rows(this.sections.kept.list, rows, 'resourceManager.noKeptFiles');
  }

  #renderFonts() {
    const rows = fontRegistryOf(this.appData).list().map((face) => {
      const row = makeElement('div', 'resmgr-row');
      row.append(
        cell('resmgr-name', fontDisplayName(face)),
        cell('resmgr-kind', face.postscriptName),
        cell('resmgr-size', face.fileName ?? ''),
      );
      return row;
    });
    this.#rows(this.sections.fonts.list, rows, 'resourceManager.noFonts');
  }

  #renderContours() {
    const contours = Array.isArray(this.appData.contourPresets) ? this.appData.contourPresets : [];
    const rows = contours.map((contour, index) => {
      const row = makeElement('div', 'resmgr-row');
      row.dataset.index = String(index);
      const edit = new Button('resourceManager.editContour');
      edit.el.classList.add('resmgr-edit');
      edit.on('click', () => this.#editContour(contour));
      row.append(cell('resmgr-name', String(contour?.Nm?.v ?? '')), edit.el);
      return row;
    });
    this.#rows(this.sections.contours.list, rows, null);
  }

  #editContour(contour) {
    const editor = this.controller.dialogs.get(CONTOUR_EDITOR_ROUTE_ID);
    if (!editor) return;
    editor.setContour(contour);
    this.controller.dialogHost.show(editor);
  }
}

registerCoreDialog(RESOURCE_MANAGER_ROUTE_ID, ({ controller }) => new ResourceManagerDialog(controller));
