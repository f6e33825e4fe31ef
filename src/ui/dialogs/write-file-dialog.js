// File > Save As and File > Export > Export As: the format (PNG, lossless, or
// JPEG at a quality from 0 to 100), then the host's Save dialog; the chosen
// name's extension decides the format written. Save As makes the file the
// document's own; Export As writes a copy and leaves the document as it was.
import { EventType } from '../../core/events.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { pickSavePath } from '../../core/native-host.js';
import { DEFAULT_JPEG_QUALITY } from '../../document/formats/codecs/jpeg-codec.js';
import {
  formatOfPath,
  hasTransparency,
  proposedFileName,
  SAVE_DIRECTORY_KEY,
  saveDocumentWithNotice,
  WRITE_FILE_ROUTE_ID,
} from '../shell/document-save.js';
import { EXPORT_DIRECTORY_KEY } from '../shell/preset-export.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog, parseWholeNumber } from './form-dialog.js';

const FORMATS = ['PNG', 'JPG'];

export class WriteFileDialog extends FormDialog {
  constructor(app = null) {
    super('file.saveAs', WRITE_FILE_ROUTE_ID, { okKey: 'file.save' });
    this.app = app;
    this.adopt = true;
    this.formatField = this.addField(new Dropdown('writeFile.format', ['PNG', 'JPEG']));
    this.qualityField = this.addField(new TextInput('writeFile.quality', '0–100', 4));
    this.qualityField.setValue(String(DEFAULT_JPEG_QUALITY));
    this.formatField.on(EventType.widgetSelect, () => this.#refresh());
  }

  get format() {
    return FORMATS[this.formatField.getValue()] ?? 'PNG';
  }

  // routeFields.adoptsDocumentFile: Save As (else Export As).
  open(doc, routeFields = {}) {
    super.open(doc);
    this.adopt = routeFields?.adoptsDocumentFile === true;
    this.titleKey = this.adopt ? 'file.saveAs' : 'file.exportAs';
    this.formatField.setValue(Math.max(0, FORMATS.indexOf(doc.fileFormat)));
    this.qualityField.setValue(String(doc.jpegQuality ?? DEFAULT_JPEG_QUALITY));
    this.buildUI();
    this.#refresh();
  }

  // The quality is a JPEG's alone; a JPEG has no room for transparency.
  #refresh() {
    const jpeg = this.format === 'JPG';
    this.qualityField.input.disabled = !jpeg;
    const rgba = jpeg ? this.doc?.getRasterData() : null;
    this.note.textContent = rgba && hasTransparency(rgba) ? t('writeFile.flattenNote') : '';
  }

  async apply() {
    const doc = this.doc;
    const quality = parseWholeNumber(this.qualityField.getValue(), 0, 100);
    if (this.format === 'JPG' && quality == null) return fill('writeFile.qualityRange', 0, 100);
    let path;
    try {
      const name = proposedFileName(doc.name, this.format, t('file.untitled'));
      path = await pickSavePath(name, { directoryKey: this.adopt ? SAVE_DIRECTORY_KEY : EXPORT_DIRECTORY_KEY });
    } catch (error) {
      return fill('save.failed', doc.name || t('file.untitled'), String(error?.message ?? error));
    }
    // Cancelled: the dialog stays for another try.
    if (!path) return false;
    const format = formatOfPath(path);
    if (!format) return t('writeFile.unknownExtension');
    if (format === 'JPG' && quality == null) return fill('writeFile.qualityRange', 0, 100);
    const options = { format, quality: quality ?? DEFAULT_JPEG_QUALITY, adopt: this.adopt };
    return (await saveDocumentWithNotice(this.app, doc, path, options, { quietFailure: true })) ?? true;
  }
}

registerCoreDialog(WRITE_FILE_ROUTE_ID, ({ controller } = {}) => new WriteFileDialog(controller));
