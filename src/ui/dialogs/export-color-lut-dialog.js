// File > Export > Export Color Lookup: the document's colour pipeline (the
// lookups applied to its layers) sampled on a lattice of S points per axis
// and saved as a .cube table named after the document, through the host's
// Save dialog.
import { makeElement } from '../../core/dom.js';
import { basenameFromPath, stripFileExtension } from '../../core/file-names.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { nativeWriteFile, pickSavePath } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { documentLookupCube } from '../../features/adjustments/applied-lookups.js';
import { EXPORT_DIRECTORY_KEY } from '../shell/preset-export.js';
import { Button } from '../widgets/button.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { BaseDialog } from './base-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';

export const EXPORT_LUT_ROUTE_ID = 'exlut';
export const DEFAULT_LATTICE_SIZE = 32;
export const MIN_LATTICE_SIZE = 2;
export const MAX_LATTICE_SIZE = 255;
const NOTICE_MS = 6000;

// The lattice size a field's text names: a whole number from 2 to 255, or null.
export function parseLatticeSize(text) {
  const s = String(text ?? '').trim();
  if (!/^\d+$/.test(s)) return null;
  const n = Number(s);
  return n >= MIN_LATTICE_SIZE && n <= MAX_LATTICE_SIZE ? n : null;
}

// The table's file name: the document's name with its extension replaced.
export function lookupFileName(docName, untitled = 'Untitled') {
  return `${stripFileExtension(docName) || untitled}.CUBE`;
}

export class ExportColorLUTDialog extends BaseDialog {
  constructor() {
    super('lutExport.title', EXPORT_LUT_ROUTE_ID);
    this.doc = null;
    this.saving = false;
    this.body.classList.add('qv-lut-export');
    this.sizeField = new TextInput('lutExport.size', null, 4);
    this.sizeField.setValue(String(DEFAULT_LATTICE_SIZE));
    this.message = makeElement('p', 'qv-lut-export-message');
    const actions = makeElement('div', 'qv-dialog-actions');
    this.saveButton = new Button('lutExport.save', false, null, true);
    this.saveButton.on('click', () => this.onOK());
    this.cancelButton = new Button('parameterDialog.cancel');
    this.cancelButton.on('click', () => this.close());
    actions.append(this.saveButton.el, this.cancelButton.el);
    this.body.append(this.sizeField.el, this.message);
    this.footer.append(actions);
  }

  canOpen(doc) {
    return !!doc;
  }

  isActive() {
    return true;
  }

  get boundDocument() {
    return this.doc;
  }

  open(doc) {
    this.doc = doc;
    this.message.textContent = '';
  }

  buildUI() {
    super.buildUI();
    for (const w of [this.sizeField, this.saveButton, this.cancelButton]) w.buildUI();
  }

  onOK() {
    return this.save();
  }

  // Resolves true once the table is written; false when the size is refused,
  // the user cancels the Save dialog (this dialog stays) or the write fails.
  async save() {
    if (this.saving || !this.doc) return false;
    const size = parseLatticeSize(this.sizeField.getValue());
    if (size == null) {
      this.message.textContent = fill('lutExport.sizeRange', MIN_LATTICE_SIZE, MAX_LATTICE_SIZE);
      return false;
    }
    this.message.textContent = '';
    const doc = this.doc;
    const title = doc.name || t('file.untitled');
    const fileName = lookupFileName(doc.name, t('file.untitled'));
    this.saving = true;
    this.saveButton.disable();
    try {
      const path = await pickSavePath(fileName, { directoryKey: EXPORT_DIRECTORY_KEY });
      if (!path) return false;
      await nativeWriteFile(path, documentLookupCube(doc, size, title));
      showToast(fill('lutExport.saved', basenameFromPath(path)), NOTICE_MS);
      this.close();
      return true;
    } catch (error) {
      console.warn('Quillavent: the lookup table was not saved:', error);
      this.message.textContent = fill('lutExport.failed', fileName, error?.message ?? error);
      return false;
    } finally {
      this.saving = false;
      this.saveButton.enable();
    }
  }
}

registerCoreDialog(EXPORT_LUT_ROUTE_ID, () => new ExportColorLUTDialog());
