// File > File Info: what the editor knows of the current document's file,
// read-only: its name, its size in pixels, its resolution, the file's size
// on disk when last read or written, and its path.
import { makeElement } from '../../core/dom.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { Button } from '../widgets/button.js';
import { BaseDialog } from './base-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { formatByteSize } from './resource-manager-dialog.js';

export const FILE_INFO_ROUTE_ID = 'finfo';

// [label key, text] rows for the document.
export function fileInfoRows(doc) {
  const none = t('fileInfo.none');
  const dpi = doc.dpi > 0 ? fill('fileInfo.resolutionValue', Math.round(doc.dpi * 10) / 10) : none;
  return [
    ['fileInfo.name', doc.name || t('file.untitled')],
    ['fileInfo.dimensions', fill('fileInfo.pixels', doc.width, doc.height)],
    ['fileInfo.resolution', dpi],
    ['fileInfo.fileSize', Number.isFinite(doc.fileByteLength) ? formatByteSize(doc.fileByteLength) : none],
    ['fileInfo.path', doc.filePath || none],
  ];
}

export class FileInfoDialog extends BaseDialog {
  constructor() {
    super('file.fileInfo', FILE_INFO_ROUTE_ID);
    this.doc = null;
    this.body.classList.add('qv-form-dialog');
    this.table = makeElement('table', 'qv-info-table');
    const actions = makeElement('div', 'qv-dialog-actions');
    this.closeAction = new Button('common.close', false, null, true);
    this.closeAction.on('click', () => this.close());
    actions.append(this.closeAction.el);
    this.body.append(this.table);
    this.footer.append(actions);
  }

  canOpen(doc) {
    return !!doc;
  }

  get boundDocument() {
    return this.doc;
  }

  open(doc) {
    this.doc = doc;
    this.#render();
  }

  // A save while it is open shows the new name, path and size.
  onUpdate() {
    this.#render();
  }

  buildUI() {
    super.buildUI();
    this.closeAction.buildUI();
    this.#render();
  }

  onOK() {
    this.close();
  }

  #render() {
    if (!this.doc) return;
    this.table.replaceChildren(
      ...fileInfoRows(this.doc).map(([key, text]) => {
        const row = makeElement('tr');
        const head = makeElement('th');
        head.textContent = t(key);
        const cell = makeElement('td');
        cell.textContent = text;
        row.append(head, cell);
        return row;
      }),
    );
  }
}

registerCoreDialog(FILE_INFO_ROUTE_ID, () => new FileInfoDialog());
