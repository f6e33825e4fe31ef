// File > New: a one-layer document of the width, height and resolution given,
// on a white, black or transparent background, in a new tab.
import { fill, get as t } from '../../core/i18n/locale.js';
import { Rect } from '../../core/rect.js';
import { Document } from '../../document/model/document.js';
import { opaqueWord } from '../../document/model/layer-fill.js';
import { allocBuffer, fillBuffer } from '../../engine/compositing/pixel-buffers.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { registerCoreDialog } from './core-dialog-catalog.js';
import { FormDialog, parseDecimal, parsePictureSize } from './form-dialog.js';

export const NEW_DOCUMENT_ROUTE_ID = 'newproject';
export const MAX_RESOLUTION = 10000;
// White, black, transparent: the pixel word each background is filled with.
const BACKGROUNDS = [
  ['newProject.white', opaqueWord(0xffffff)],
  ['newProject.black', opaqueWord(0x000000)],
  ['newProject.transparent', 0],
];

// A document of one layer the size of the canvas, every pixel the word.
export function createBlankDocument({ width, height, dpi, word, name, layerName }) {
  const buffer = allocBuffer(width * height * 4);
  if (word !== 0) fillBuffer(buffer, word);
  return Document.fromLayerFrames([{ rect: new Rect(0, 0, width, height), buffer, dpi, name: layerName }], { name });
}

export class NewDocumentDialog extends FormDialog {
  #made = 0;

  constructor(app = null) {
    super('dialogs.newProject', NEW_DOCUMENT_ROUTE_ID, { needsDocument: false });
    this.app = app;
    this.widthField = this.addField(new TextInput('sizeFields.width', 'px', 7));
    this.heightField = this.addField(new TextInput('sizeFields.height', 'px', 7));
    this.resolutionField = this.addField(new TextInput('newProject.resolution', 'ppi', 7));
    this.backgroundField = this.addField(new Dropdown('newProject.background', BACKGROUNDS.map(([key]) => key)));
    this.widthField.setValue('1920');
    this.heightField.setValue('1080');
    this.resolutionField.setValue('72');
  }

  apply() {
    const size = parsePictureSize(this.widthField.getValue(), this.heightField.getValue());
    if (size.problem) return size.problem;
    const dpi = parseDecimal(this.resolutionField.getValue(), 1, MAX_RESOLUTION);
    if (dpi == null) return fill('newProject.resolutionRange', 1, MAX_RESOLUTION);
    const [, word] = BACKGROUNDS[this.backgroundField.getValue()] ?? BACKGROUNDS[0];
    const name = `${t('file.untitled')}-${++this.#made}`;
    const doc = createBlankDocument({ ...size, dpi, word, name, layerName: t('newProject.layerName') });
    this.app?.onDocumentOpened(doc, {});
    return true;
  }
}

registerCoreDialog(NEW_DOCUMENT_ROUTE_ID, ({ controller } = {}) => new NewDocumentDialog(controller));
