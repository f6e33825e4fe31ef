// The print dialog: choose a printer and its job settings, place the document
// on the sheet, see the page at true scale, and send it. The layout is decided
// here, not by a driver's own fitting: the job goes with print scaling off and
// the preview is drawn from the same placement the PDF is built from.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { EventType } from '../../core/events.js';
import { get as t } from '../../core/i18n/locale.js';
import { listPrinters, submitPrintJob } from '../../core/native-host.js';
import { showToast } from '../../core/toast.js';
import { FileFormatRegistry } from '../../document/formats/registry/file-format-registry.js';
import {
  buildPagePdf,
  computePagePlacement,
  defaultPaperIndex,
  labelAndSortPapers,
  LARGE_PAGE_JPEG_QUALITY,
  mmToPoints,
  pointsToMm,
  shouldCompressPage,
  STANDARD_PAPERS,
} from '../../features/print/print-page.js';
import { Button } from '../widgets/button.js';
import { Checkbox } from '../widgets/controls/checkbox.js';
import { Dropdown } from '../widgets/controls/dropdown.js';
import { Label } from '../widgets/controls/label.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { BaseDialog } from './base-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';

export const PRINT_ROUTE_ID = 'print';
export const SETTINGS_COLUMN_WIDTH = 320;
const PREVIEW_PADDING = 20;
const PRINTED_SIZE_LINE_HEIGHT = 34;
const THUMBNAIL_MAX_EDGE = 900;
const DEFAULT_MARGIN_MM = 10;
const MIN_CONTENT_WIDTH = 720;
const MIN_CONTENT_HEIGHT = 480;
const SLIDER_MIN = 1;
const SLIDER_MAX = 400;
const FAILURE_TOAST_MS = 7000;
export const SCALE_MODES = Object.freeze(['fit', 'fill', 'actual', 'custom']);

// Menu labels of the job option keys; a key without one shows as itself.
const OPTION_LABELS = Object.freeze({
  duplex: { none: 'dialogs.print.sidesOne', long: 'dialogs.print.sidesLong', short: 'dialogs.print.sidesShort' },
  color: { color: 'dialogs.print.colourColour', mono: 'dialogs.print.colourMono' },
  quality: { draft: 'dialogs.print.qualityDraft', normal: 'dialogs.print.qualityNormal', high: 'dialogs.print.qualityHigh' },
});
const optionLabels = (table, keys) => keys.map((k) => (Object.hasOwn(table, k) ? table[k] : String(k)));

const round = (x) => Math.floor(x + 0.5);

// The longest decimal number at the start of the text (leading blanks allowed):
// "12abc" reads 12 and "1e1" reads 10; anything else gives the fallback.
export function readNumberField(text, fallback) {
  const match = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/.exec(String(text ?? ''));
  const value = match ? Number(match[1]) : NaN;
  return Number.isFinite(value) ? value : fallback;
}

// At least one copy, the field rounded to a whole number.
export function copiesFromField(text) {
  return Math.max(1, round(readNumberField(text, 1)));
}

// Replaces VAR0, VAR1, … in a text; the values are shown as they are, never looked up.
function fill(template, ...values) {
  return values.reduce((text, v, i) => text.replace(`VAR${i}`, () => String(v)), template);
}

// One pixel in `step` of the composite each way, without filtering, so a
// document of many megapixels never needs a full-size canvas.
function buildThumbnail(doc) {
  const rgba = doc?.getRasterData?.();
  const width = doc?.width ?? 0;
  const height = doc?.height ?? 0;
  if (!rgba || !(width >= 1 && height >= 1) || rgba.length < width * height * 4) return null;
  const step = Math.max(1, Math.ceil(Math.max(width, height) / THUMBNAIL_MAX_EDGE));
  const tw = Math.max(1, Math.floor(width / step));
  const th = Math.max(1, Math.floor(height / step));
  const canvas = makeElement('canvas');
  canvas.width = tw;
  canvas.height = th;
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(tw, th);
  const out = new Uint32Array(image.data.buffer);
  const words = rgba.byteOffset % 4 === 0 ? rgba : rgba.slice(0, width * height * 4);
  const source = new Uint32Array(words.buffer, words.byteOffset, width * height);
  for (let y = 0; y < th; y++) {
    const row = y * step * width;
    for (let x = 0; x < tw; x++) out[y * tw + x] = source[row + x * step];
  }
  ctx.putImageData(image, 0, 0);
  return canvas;
}

const UNREACHABLE_WARNING = 'could not reach the print service: ';
const NONE_SET_UP_WARNING = 'no printers are set up on this system';

// The host words its listing warnings for the log; the user reads the
// editor's own sentence, with what the print service said after it.
export function listingWarningText(warning) {
  const text = String(warning);
  if (text.startsWith(UNREACHABLE_WARNING)) return fill(t('dialogs.print.unreachable'), text.slice(UNREACHABLE_WARNING.length));
  if (text === NONE_SET_UP_WARNING) return t('dialogs.print.noneSetUp');
  return fill(t('dialogs.print.listingFailed'), text);
}

export class PrintDialog extends BaseDialog {
  constructor() {
    super('dialogs.print.title', PRINT_ROUTE_ID);
    this.doc = null;
    this.printers = [];
    this.listingWarning = null;
    this.listingPending = false;
    this.papers = [];
    this.selectedPaperId = null;
    this.duplexKeys = ['none'];
    this.colorKeys = ['color'];
    this.qualityKeys = ['normal'];
    this.thumbnail = null;
    this.submitting = false;
    this.previewAreaWidth = 320;
    this.previewAreaHeight = 420;
    // Answers that arrive after a newer request are dropped.
    this.listingToken = 0;
    this.jobToken = 0;
    // Elements whose text is a locale key, refreshed by buildUI.
    this.keyedTexts = [];
    this.#build();
    this.enableUserResize(MIN_CONTENT_WIDTH, MIN_CONTENT_HEIGHT);
  }

  #build() {
    this.body.classList.add('print-body');
    const layout = makeElement('div', 'print-layout');
    const previewPane = makeElement('div', 'print-preview-pane');
    this.previewCanvas = makeElement('canvas', 'print-preview');
    this.summary = makeElement('div', 'print-summary');
    previewPane.append(this.previewCanvas, this.summary);

    const workspace = makeElement('div', 'print-workspace');
    const controls = makeElement('div', 'print-controls scrollable');
    const onChange = (widget, fn) => widget.on(EventType.widgetSelect, fn, this);
    const refresh = () => this.refresh();

    this.printerMenu = new Dropdown('dialogs.print.printer', ['']);
    onChange(this.printerMenu, () => this.onPrinterChange());
    this.printerStatus = new Label('', 'print-printer-status');

    this.paperMenu = new Dropdown('dialogs.print.paper', ['']);
    this.orientationMenu = new Dropdown('dialogs.print.orientation', ['dialogs.print.portrait', 'dialogs.print.landscape']);
    onChange(this.paperMenu, refresh);
    onChange(this.orientationMenu, refresh);

    this.copiesField = new TextInput('dialogs.print.copies', null, 4);
    this.copiesField.setValue('1');
    onChange(this.copiesField, refresh);
    this.colourMenu = new Dropdown('dialogs.print.colour', optionLabels(OPTION_LABELS.color, this.colorKeys));
    this.qualityMenu = new Dropdown('dialogs.print.quality', optionLabels(OPTION_LABELS.quality, this.qualityKeys));
    this.sidesMenu = new Dropdown('dialogs.print.sides', optionLabels(OPTION_LABELS.duplex, this.duplexKeys));

    this.scaleMenu = new Dropdown('dialogs.print.scale', [
      'dialogs.print.scaleFit',
      'dialogs.print.scaleFill',
      'dialogs.print.scaleActual',
      'dialogs.print.scaleCustom',
    ]);
    onChange(this.scaleMenu, refresh);
    this.scaleAmountField = new TextInput('dialogs.print.scaleAmount', '%', 3);
    this.scaleAmountField.el.classList.add('print-scale-field');
    this.scaleAmountField.setValue('100');
    onChange(this.scaleAmountField, refresh);
    this.scaleSlider = makeElement('input', 'print-scale-slider');
    Object.assign(this.scaleSlider, { type: 'range', min: String(SLIDER_MIN), max: String(SLIDER_MAX), step: '0.5', value: '100' });
    this.scaleSlider.addEventListener('input', () => {
      this.scaleAmountField.setValue(Number(this.scaleSlider.value).toFixed(1));
      this.refresh();
    });
    this.scaleAmountField.el.append(this.scaleSlider);

    const mmField = (key, value) => {
      const field = new TextInput(key, 'mm', 3);
      field.setValue(value);
      onChange(field, refresh);
      return field;
    };
    const margin = String(DEFAULT_MARGIN_MM);
    this.marginFields = {
      left: mmField('dialogs.print.marginLeft', margin),
      top: mmField('dialogs.print.marginTop', margin),
      right: mmField('dialogs.print.marginRight', margin),
      bottom: mmField('dialogs.print.marginBottom', margin),
    };
    this.centreCheck = new Checkbox('dialogs.print.centre');
    this.centreCheck.setValue(true);
    onChange(this.centreCheck, refresh);
    this.offsetXField = mmField('dialogs.print.offsetX', '0');
    this.offsetYField = mmField('dialogs.print.offsetY', '0');

    const marginGrid = this.#grid(Object.values(this.marginFields));
    this.positionHeading = this.#keyed(makeElement('div', 'print-field-grid-heading'), 'dialogs.print.position');
    this.positionGrid = this.#grid([this.offsetXField, this.offsetYField]);

    controls.append(
      this.#section('dialogs.print.sectionPrinter', [this.printerMenu.el, this.printerStatus.el]),
      this.#section('dialogs.print.sectionPaper', [this.paperMenu.el, this.orientationMenu.el]),
      this.#section('dialogs.print.sectionJob', [this.copiesField.el, this.colourMenu.el, this.qualityMenu.el, this.sidesMenu.el]),
      this.#section('dialogs.print.sectionLayout', [
        this.scaleMenu.el,
        this.scaleAmountField.el,
        this.#keyed(makeElement('div', 'print-field-grid-heading'), 'dialogs.print.margins'),
        marginGrid,
        this.centreCheck.el,
        this.positionHeading,
        this.positionGrid,
      ]),
    );

    const actions = makeElement('div', 'print-actions');
    this.sendButton = new Button('dialogs.print.send', true, null, true);
    this.sendButton.on('click', () => this.onOK());
    this.sendReason = makeElement('span', 'print-send-reason');
    actions.append(this.sendReason, this.sendButton.el);
    workspace.append(controls, actions);
    layout.append(previewPane, workspace);
    this.body.append(layout);

    this.widgets = [
      this.printerMenu, this.paperMenu, this.orientationMenu, this.copiesField, this.colourMenu, this.qualityMenu,
      this.sidesMenu, this.scaleMenu, this.scaleAmountField, ...Object.values(this.marginFields), this.centreCheck,
      this.offsetXField, this.offsetYField, this.sendButton,
    ];
    for (const w of this.widgets) w.parent = this;
  }

  #keyed(el, key) {
    this.keyedTexts.push([el, key]);
    el.textContent = t(key);
    return el;
  }

  #section(headingKey, fields) {
    const section = makeElement('section', 'print-section');
    const body = makeElement('div', 'print-section-fields');
    body.append(...fields);
    section.append(this.#keyed(makeElement('div', 'print-section-heading'), headingKey), body);
    return section;
  }

  #grid(fields) {
    const grid = makeElement('div', 'print-field-grid');
    grid.append(...fields.map((f) => f.el));
    return grid;
  }

  canOpen(doc) {
    return !!doc;
  }

  // Modal: tools other than hand and zoom wait, and no second active dialog opens.
  isActive() {
    return true;
  }

  buildUI() {
    super.buildUI();
    for (const w of this.widgets) w.buildUI();
    for (const [el, key] of this.keyedTexts) el.textContent = t(key);
    this.refresh();
  }

  // The page is previewed as large as the screen allows.
  getPreferredContentSize(maxW, maxH) {
    return {
      width: Math.min(Math.max(round(maxW * 0.7), 760), Math.min(1100, maxW)),
      height: Math.min(Math.max(round(maxH * 0.72), 520), Math.min(860, maxH)),
    };
  }

  resize(contentWidth, contentHeight) {
    super.resize(contentWidth, contentHeight);
    this.previewAreaWidth = Math.max(80, contentWidth - SETTINGS_COLUMN_WIDTH - 2 * PREVIEW_PADDING);
    this.previewAreaHeight = Math.max(80, contentHeight - PRINTED_SIZE_LINE_HEIGHT - 2 * PREVIEW_PADDING);
    if (this.doc) this.refresh();
  }

  get boundDocument() {
    return this.doc;
  }

  open(doc) {
    this.doc = doc;
    if (doc?.dirtyRect && typeof doc.composite === 'function') doc.composite();
    this.thumbnail = buildThumbnail(doc);
    this.submitting = false;
    // Standard papers are offered while the host looks for printers.
    this.listingPending = true;
    this.applyPrinterList([], null);
    const token = ++this.listingToken;
    const settle = (printers, warning) => {
      if (token !== this.listingToken) return;
      this.listingPending = false;
      this.applyPrinterList(printers, warning);
    };
    Promise.resolve()
      .then(() => listPrinters())
      .then(
      (list) => settle(list?.printers, list?.warning ?? null),
      (err) => settle([], typeof err === 'string' ? err : String(err?.message ?? err)),
    );
  }

  applyPrinterList(printers, warning) {
    this.printers = Array.isArray(printers) ? printers : [];
    this.listingWarning = warning ?? null;
    if (this.printers.length === 0) {
      this.printerMenu.setItems(['dialogs.print.noPrinters']);
    } else {
      this.printerMenu.setItems(this.printers.map((p) => String(p?.name ?? p?.id ?? '')));
      // Each opening starts on the default printer again.
      this.printerMenu.setValue(Math.max(0, this.printers.findIndex((p) => p?.isDefault === true)));
    }
    this.onPrinterChange();
  }

  selectedPrinter() {
    if (this.printers.length === 0) return null;
    const i = Math.min(Math.max(0, this.printerMenu.getValue()), this.printers.length - 1);
    return this.printers[i];
  }

  onPrinterChange() {
    const printer = this.selectedPrinter();
    const own = Array.isArray(printer?.papers) && printer.papers.length > 0 ? printer.papers : STANDARD_PAPERS;
    this.papers = labelAndSortPapers(own);
    this.paperMenu.setItems(this.papers.map((p) => p.label));
    const kept = this.papers.findIndex((p) => p.id === this.selectedPaperId);
    this.paperMenu.setValue(kept >= 0 ? kept : defaultPaperIndex(this.papers, printer?.defaultPaperId ?? null));

    const offered = (list, fallback) => (Array.isArray(list) && list.length > 0 ? list.map(String) : [fallback]);
    this.duplexKeys = offered(printer?.duplexModes, 'none');
    this.colorKeys = offered(printer?.colorModes, 'color');
    this.qualityKeys = offered(printer?.qualities, 'normal');
    this.sidesMenu.setItems(optionLabels(OPTION_LABELS.duplex, this.duplexKeys));
    this.colourMenu.setItems(optionLabels(OPTION_LABELS.color, this.colorKeys));
    this.qualityMenu.setItems(optionLabels(OPTION_LABELS.quality, this.qualityKeys));
    this.sidesMenu.setValue(0);
    this.colourMenu.setValue(0);
    this.qualityMenu.setValue(Math.max(0, this.qualityKeys.indexOf('normal')));
    this.refresh();
  }

  selectedPaper() {
    if (this.papers.length === 0) return null;
    return this.papers[Math.min(Math.max(0, this.paperMenu.getValue()), this.papers.length - 1)];
  }

  scaleMode() {
    return SCALE_MODES[this.scaleMenu.getValue()] ?? 'fit';
  }

  isLandscape() {
    return this.orientationMenu.getValue() === 1;
  }

  currentPlacement() {
    const paper = this.selectedPaper();
    this.selectedPaperId = paper.id;
    const mm = (field, fallback) => mmToPoints(readNumberField(field.getValue(), fallback));
    const m = this.marginFields;
    return computePagePlacement({
      paper,
      landscape: this.isLandscape(),
      marginsPt: {
        left: mm(m.left, DEFAULT_MARGIN_MM),
        top: mm(m.top, DEFAULT_MARGIN_MM),
        right: mm(m.right, DEFAULT_MARGIN_MM),
        bottom: mm(m.bottom, DEFAULT_MARGIN_MM),
      },
      offsetXPt: mm(this.offsetXField, 0),
      offsetYPt: mm(this.offsetYField, 0),
      docWidthPx: this.doc.width,
      docHeightPx: this.doc.height,
      docDpi: this.doc.dpi,
      scaleMode: this.scaleMode(),
      scalePercent: readNumberField(this.scaleAmountField.getValue(), 100),
      centered: this.centreCheck.getValue(),
    });
  }

  refresh() {
    this.printerStatus.setValue(this.statusText());
    this.#refreshSend();
    if (!this.doc || this.papers.length === 0) return;
    const custom = this.scaleMode() === 'custom';
    const centred = this.centreCheck.getValue();
    this.scaleAmountField.el.hidden = !custom;
    this.positionHeading.hidden = centred;
    this.positionGrid.hidden = centred;

    const placement = this.currentPlacement();
    // Outside custom mode the field follows the size on screen, so switching
    // to custom starts from it rather than from 100 %.
    if (!custom) this.scaleAmountField.setValue(placement.scalePercent.toFixed(1));
    this.scaleSlider.value = String(Math.min(SLIDER_MAX, Math.max(SLIDER_MIN, placement.scalePercent)));
    this.drawPreview(placement);
    this.summary.textContent = this.printedSizeText(placement);
  }

  // Print waits for a printer, and says beside the button why it waits.
  #refreshSend() {
    const printer = this.selectedPrinter();
    if (this.submitting || !printer) this.sendButton.disable();
    else this.sendButton.enable();
    let reason = '';
    if (!printer) reason = t(this.listingPending ? 'dialogs.print.findingPrinters' : 'dialogs.print.noPrinters');
    this.sendReason.textContent = reason;
  }

  statusText() {
    if (this.listingPending) return t('dialogs.print.findingPrinters');
    if (this.listingWarning) return listingWarningText(this.listingWarning);
    const printer = this.selectedPrinter();
    if (!printer) return '';
    const parts = [];
    if (printer.state === 'stopped' || !printer.acceptingJobs) parts.push(t('dialogs.print.printerStopped'));
    if (printer.location) parts.push(String(printer.location));
    return parts.join(' — ');
  }

  printedSizeText(placement) {
    const size = fill(
      t('dialogs.print.printedSize'),
      pointsToMm(placement.widthPt).toFixed(1),
      pointsToMm(placement.heightPt).toFixed(1),
      round(placement.effectiveDpi),
    );
    return placement.overflows ? `${size}  ·  ${t('dialogs.print.doesNotFit')}` : size;
  }

  drawPreview(placement) {
    const { pageWidthPt: pw, pageHeightPt: ph } = placement;
    const scale = Math.min(this.previewAreaWidth / pw, this.previewAreaHeight / ph);
    const cssWidth = Math.max(1, round(pw * scale));
    const cssHeight = Math.max(1, round(ph * scale));
    const ratio = getDevicePixelRatio();
    const canvas = this.previewCanvas;
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
    canvas.width = Math.max(1, round(cssWidth * ratio));
    canvas.height = Math.max(1, round(cssHeight * ratio));
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    const sx = canvas.width / pw;
    const sy = canvas.height / ph;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (this.thumbnail) {
      // What lies past the sheet's edge is not printed, so it is not shown.
      ctx.save();
      ctx.beginPath();
      ctx.rect(0, 0, canvas.width, canvas.height);
      ctx.clip();
      ctx.imageSmoothingEnabled = true;
      ctx.drawImage(this.thumbnail, placement.leftPt * sx, placement.topPt * sy, placement.widthPt * sx, placement.heightPt * sy);
      ctx.restore();
    }
    ctx.save();
    ctx.lineWidth = ratio;
    ctx.setLineDash([4 * ratio, 3 * ratio]);
    ctx.strokeStyle = placement.overflows ? '#d9534f' : '#4a90d9';
    // Half a line in from the box's edges keeps a one-pixel line on whole pixels.
    const x = round(placement.contentLeftPt * sx) + ratio / 2;
    const y = round(placement.contentTopPt * sy) + ratio / 2;
    ctx.strokeRect(x, y, Math.max(0, round(placement.contentWidthPt * sx) - ratio), Math.max(0, round(placement.contentHeightPt * sy) - ratio));
    ctx.restore();
  }

  jobOptions(paper) {
    const key = (keys, menu, fallback) => keys[menu.getValue()] ?? fallback;
    const printer = this.selectedPrinter();
    return {
      printerId: printer.id,
      jobName: this.doc?.name || t('dialogs.print.untitledJob'),
      copies: copiesFromField(this.copiesField.getValue()),
      paperId: paper.id,
      duplex: key(this.duplexKeys, this.sidesMenu, 'none'),
      colorMode: key(this.colorKeys, this.colourMenu, 'color'),
      quality: key(this.qualityKeys, this.qualityMenu, 'normal'),
      landscape: this.isLandscape(),
    };
  }

  // The page image: the composite itself, or as JPEG when raw samples would be too large.
  pageImage() {
    const doc = this.doc;
    const rgba = doc.getRasterData();
    if (!rgba) throw new Error('the document has no pixels');
    if (!shouldCompressPage(doc.width, doc.height)) return rgba;
    return FileFormatRegistry.getFormat('JPG').encode([rgba], doc.width, doc.height, [LARGE_PAGE_JPEG_QUALITY]);
  }

  onOK() {
    if (this.submitting || !this.doc) return;
    const printer = this.selectedPrinter();
    if (!printer) {
      showToast(t('dialogs.print.noPrinters'));
      return;
    }
    const placement = this.currentPlacement();
    const options = this.jobOptions(this.selectedPaper());
    this.submitting = true;
    this.#refreshSend();
    const doc = this.doc;
    if (doc.dirtyRect && typeof doc.composite === 'function') doc.composite();
    let pdf;
    try {
      pdf = buildPagePdf(placement, this.pageImage(), doc.width, doc.height);
    } catch (err) {
      this.submitting = false;
      this.#refreshSend();
      showToast(t('dialogs.print.buildFailed'));
      console.error('print: composing the page failed', err);
      return;
    }
    this.close();
    showToast(t('dialogs.print.sending'));
    const token = ++this.jobToken;
    const finished = () => {
      if (token !== this.jobToken) return;
      this.submitting = false;
      this.#refreshSend();
    };
    Promise.resolve()
      .then(() => submitPrintJob(pdf, options))
      .then(
        () => {
          finished();
          showToast(fill(t('dialogs.print.sent'), printer.name ?? printer.id));
        },
        (err) => {
          finished();
          showToast(typeof err === 'string' ? err : String(err?.message ?? err), FAILURE_TOAST_MS);
        },
      );
  }
}

registerCoreDialog(PRINT_ROUTE_ID, () => new PrintDialog());
