// File > Export > Export Color Lookup: the document's colour pipeline (the
// lookups applied to its layers) sampled on a lattice of S points per axis
// and saved as a .cube table named after the document, through the host's
// Save dialog. A large table (some 450 MB at 255 points) is made and written
// a part at a time, with its progress shown; closing the dialog stops it and
// leaves any old file as it was.
import { makeElement } from '../../core/dom.js';
import { basenameFromPath, stripFileExtension } from '../../core/file-names.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { nativeWriteFileInParts, pickSavePath } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { CUBE_POINTS_PER_PART, documentLookupCubeParts } from '../../features/adjustments/applied-lookups.js';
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

// The parts, telling onPart the fraction taken so far as each next one is
// asked for: the page draws while the host writes a part.
function* withProgress(parts, count, onPart) {
  let taken = 0;
  onPart(0);
  for (const part of parts) {
    yield part;
    onPart(++taken / count);
  }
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
    this.progress = makeElement('progress', 'qv-lut-export-progress');
    this.progress.max = 1;
    this.progress.hidden = true;
    this.stopper = null;
    const actions = makeElement('div', 'qv-dialog-actions');
    this.saveButton = new Button('lutExport.save', false, null, true);
    this.saveButton.on('click', () => this.onOK());
    this.cancelButton = new Button('parameterDialog.cancel');
    this.cancelButton.on('click', () => this.close());
    actions.append(this.saveButton.el, this.cancelButton.el);
    this.body.append(this.sizeField.el, this.message, this.progress);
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
    const stopper = (this.stopper = new AbortController());
    try {
      const path = await pickSavePath(fileName, { directoryKey: EXPORT_DIRECTORY_KEY });
      if (!path) return false;
      const shown = basenameFromPath(path);
      const parts = withProgress(documentLookupCubeParts(doc, size, title), Math.ceil(size ** 3 / CUBE_POINTS_PER_PART), (done) =>
        this.#showProgress(shown, done),
      );
      await nativeWriteFileInParts(path, parts, { signal: stopper.signal });
      showToast(fill('lutExport.saved', shown), NOTICE_MS);
      this.stopper = null;
      this.close();
      return true;
    } catch (error) {
      if (stopper.signal.aborted) {
        showToast(t('presetExport.cancelled'), NOTICE_MS);
        return false;
      }
      console.warn('Quillavent: the lookup table was not saved:', error);
      this.message.textContent = fill('lutExport.failed', fileName, error?.message ?? error);
      return false;
    } finally {
      this.saving = false;
      this.stopper = null;
      this.progress.hidden = true;
      this.saveButton.enable();
    }
  }

  #showProgress(name, fraction) {
    this.progress.hidden = false;
    this.progress.value = fraction;
    this.message.textContent = fill('lutExport.saving', name, Math.floor(fraction * 100));
  }

  // Cancel, Escape or the close control while the table is written stops it.
  close() {
    this.stopper?.abort();
    super.close();
  }
}

registerCoreDialog(EXPORT_LUT_ROUTE_ID, () => new ExportColorLUTDialog());
