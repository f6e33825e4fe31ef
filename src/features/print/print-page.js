// The one page a printer takes: readable, ordered paper sizes, the paper to
// start on, where the image sits on the sheet, whether the page image travels
// raw or as JPEG, and the page PDF itself. Pure: no state, no widgets, no host.
//
// The image goes into the PDF at its own pixel size and is placed by the page
// transform, so nothing is resampled here and the printer scales from the
// document's full resolution.
import { Matrix2D } from '../../core/matrix-2d.js';
import { getEngine } from '../../core/wasm-engine.js';

export const POINTS_PER_INCH = 72;
export const MM_PER_INCH = 25.4;
export const PREFERRED_DEFAULT_PAPER = 'A4';
// Raw samples go uncompressed at three bytes a pixel; a spool file of several
// hundred megabytes stalls the queue long enough to look like a failure.
export const RAW_PAGE_LIMIT_BYTES = 64 * 1024 * 1024;
export const LARGE_PAGE_JPEG_QUALITY = 92;
// How far past the content box the image may reach before it counts as not fitting.
const OVERFLOW_TOLERANCE_PT = 0.5;

export const mmToPoints = (mm) => (mm / MM_PER_INCH) * POINTS_PER_INCH;
export const pointsToMm = (points) => (points / POINTS_PER_INCH) * MM_PER_INCH;
export const inchesToPoints = (inches) => inches * POINTS_PER_INCH;
export const pointsToInches = (points) => points / POINTS_PER_INCH;

const round = (x) => Math.floor(x + 0.5);
const finiteOr = (v, fallback) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

const paper = (id, widthPt, heightPt) => Object.freeze({ id, widthPt, heightPt });

// Offered when a printer reports no papers of its own; portrait.
export const STANDARD_PAPERS = Object.freeze([
  paper('iso_a3_297x420mm', 841.89, 1190.55),
  paper('iso_a4_210x297mm', 595.28, 841.89),
  paper('iso_a5_148x210mm', 419.53, 595.28),
  paper('na_letter_8.5x11in', 612, 792),
  paper('na_legal_8.5x14in', 612, 1008),
  paper('na_ledger_11x17in', 792, 1224),
  paper('na_index-4x6_4x6in', 288, 432),
  paper('na_5x7_5x7in', 360, 504),
  paper('na_govt-letter_8x10in', 576, 720),
]);

// Names for the middle field of media keywords that do not read as themselves.
export const PAPER_NAMES = Object.freeze({
  letter: 'Letter',
  legal: 'Legal',
  ledger: 'Tabloid',
  tabloid: 'Tabloid',
  executive: 'Executive',
  foolscap: 'Foolscap',
  monarch: 'Monarch envelope',
  'number-9': 'No. 9 envelope',
  'number-10': 'No. 10 envelope',
  'number-11': 'No. 11 envelope',
  'govt-letter': 'Government letter',
  'govt-legal': 'Government legal',
  dl: 'DL envelope',
  hagaki: 'Hagaki',
  oufuku: 'Oufuku hagaki',
  'photo-l': 'Photo L',
  'photo-2l': 'Photo 2L',
  'small-photo': 'Small photo',
  'wide-photo': 'Wide photo',
  custom: 'Custom',
});

function titleCase(text) {
  return text
    .split(/[-\s]+/)
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(' ');
}

// A readable name for a media keyword (region_name_WxH).
export function paperNameFromId(id) {
  const fields = String(id ?? '').replace(/_borderless$/, '').split('_');
  const region = fields.length >= 2 ? fields[0].toLowerCase() : '';
  const original = fields.length >= 2 ? fields[1] : fields[0];
  const keyword = original.toLowerCase();
  if (region === 'custom') return 'Custom';
  if (Object.hasOwn(PAPER_NAMES, keyword)) return PAPER_NAMES[keyword];
  const series = /^([abc])(\d{1,2})$/.exec(keyword);
  if (series) {
    const name = series[1].toUpperCase() + series[2];
    if (series[1] === 'c') return `${name} envelope`;
    if (series[1] === 'b' && (region === 'jis' || region === 'jpn')) return `JIS ${name}`;
    return name;
  }
  const measured = /^(?:([a-z][a-z-]*)-)?(\d+(?:\.\d+)?)x(\d+(?:\.\d+)?)$/.exec(keyword);
  if (measured) {
    const prefix = measured[1] ? `${titleCase(measured[1])} ` : '';
    return `${prefix}${measured[2]} × ${measured[3]} in`;
  }
  if (fields.length === 1 && /[a-z][A-Z]/.test(original)) {
    return original
      .replace(/([a-z])(?=[A-Z])/g, '$1 ')
      .replace(/^(ISO|JIS|JPN|PRC|ROC) /, '')
      .trim();
  }
  return titleCase(keyword);
}

const isBorderless = (text) => /borderless/i.test(text);

// Digit runs compare by value, so A3 < A4 < A10 and No. 9 comes before No. 10.
const labelOrder = new Intl.Collator(undefined, { numeric: true });

// The rows of the paper menu: each paper with a readable `name` and a `label`.
export function labelAndSortPapers(papers) {
  const rows = (papers ?? []).map((p) => {
    const id = String(p.id ?? '');
    const supplied = typeof p.name === 'string' ? p.name.trim() : '';
    // A print system without names answers with the keyword itself.
    const name = supplied !== '' && supplied !== id && !supplied.includes('_') ? supplied : paperNameFromId(id);
    const widthMm = round(pointsToMm(finiteOr(p.widthPt, 0)));
    const heightMm = round(pointsToMm(finiteOr(p.heightPt, 0)));
    const borderless = isBorderless(id) || isBorderless(supplied);
    const label = `${name} — ${widthMm} × ${heightMm} mm${borderless ? ' (borderless)' : ''}`;
    return { ...p, name, label };
  });
  return rows.sort((a, b) => labelOrder.compare(a.label, b.label));
}

// A bordered A4 wins over the printer's own default.
export function defaultPaperIndex(papers, printerDefaultId) {
  const list = papers ?? [];
  const a4 = list.findIndex((p) => p.name === PREFERRED_DEFAULT_PAPER && !isBorderless(String(p.id ?? '')));
  if (a4 >= 0) return a4;
  const own = printerDefaultId == null ? -1 : list.findIndex((p) => p.id === printerDefaultId);
  return own >= 0 ? own : 0;
}

// The sheet in the chosen orientation with the printer's unprintable borders.
export function orientPaper(p, landscape) {
  const width = finiteOr(p?.widthPt, 0);
  const height = finiteOr(p?.heightPt, 0);
  const left = finiteOr(p?.marginLeftPt, 0);
  const top = finiteOr(p?.marginTopPt, 0);
  const right = Math.max(0, width - left - finiteOr(p?.printableWidthPt, width));
  const bottom = Math.max(0, height - top - finiteOr(p?.printableHeightPt, height));
  if (!landscape) return { widthPt: width, heightPt: height, hardMargins: { left, top, right, bottom } };
  // A quarter turn clockwise: each border moves on with its edge.
  return { widthPt: height, heightPt: width, hardMargins: { left: bottom, top: left, right: top, bottom: right } };
}

function documentScale(mode, percent, content, doc) {
  let scale;
  if (mode === 'actual') scale = 1;
  else if (mode === 'custom') scale = Math.max(0.01, (percent ?? 100) / 100);
  else {
    const sx = content.width / doc.width;
    const sy = content.height / doc.height;
    scale = mode === 'fill' ? Math.max(sx, sy) : Math.min(sx, sy);
  }
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}

// Where the image sits on the sheet, in points from the sheet's top left, y down.
export function computePagePlacement(input) {
  const page = orientPaper(input.paper, !!input.landscape);
  const hard = page.hardMargins;
  const user = input.marginsPt ?? {};
  const side = (name) => Math.max(finiteOr(user[name], 0), hard[name]);
  // The larger of the two on each side: a layout inside this box is one the hardware can print.
  const contentLeftPt = side('left');
  const contentTopPt = side('top');
  const contentWidthPt = Math.max(0, page.widthPt - contentLeftPt - side('right'));
  const contentHeightPt = Math.max(0, page.heightPt - contentTopPt - side('bottom'));

  const dpi = finiteOr(input.docDpi, 0) > 0 ? input.docDpi : POINTS_PER_INCH;
  const docWidthPx = finiteOr(input.docWidthPx, 0);
  const docHeightPx = finiteOr(input.docHeightPx, 0);
  const doc = { width: (docWidthPx / dpi) * POINTS_PER_INCH, height: (docHeightPx / dpi) * POINTS_PER_INCH };
  const scale = documentScale(input.scaleMode, input.scalePercent, { width: contentWidthPt, height: contentHeightPt }, doc);

  const widthPt = doc.width * scale;
  const heightPt = doc.height * scale;
  const leftPt = input.centered
    ? contentLeftPt + (contentWidthPt - widthPt) / 2
    : contentLeftPt + finiteOr(input.offsetXPt, 0);
  const topPt = input.centered
    ? contentTopPt + (contentHeightPt - heightPt) / 2
    : contentTopPt + finiteOr(input.offsetYPt, 0);

  const t = OVERFLOW_TOLERANCE_PT;
  const overflows =
    widthPt > contentWidthPt + t ||
    heightPt > contentHeightPt + t ||
    leftPt < contentLeftPt - t ||
    topPt < contentTopPt - t ||
    leftPt + widthPt > contentLeftPt + contentWidthPt + t ||
    topPt + heightPt > contentTopPt + contentHeightPt + t;

  return {
    pageWidthPt: page.widthPt,
    pageHeightPt: page.heightPt,
    contentLeftPt,
    contentTopPt,
    contentWidthPt,
    contentHeightPt,
    leftPt,
    topPt,
    widthPt,
    heightPt,
    scalePercent: scale * 100,
    effectiveDpi: widthPt > 0 ? docWidthPx / (widthPt / POINTS_PER_INCH) : 0,
    overflows,
  };
}

// True when the page image should travel as JPEG rather than raw samples.
export function shouldCompressPage(widthPx, heightPx) {
  return widthPx * heightPx * 3 > RAW_PAGE_LIMIT_BYTES;
}

// The one-page PDF: the sheet in the chosen orientation, the image placed on it.
// imageBytes: the RGBA composite (width × height × 4 bytes) or JPEG file bytes.
export function buildPagePdf(placement, imageBytes, imageWidthPx, imageHeightPx) {
  const { pageWidthPt, pageHeightPt, leftPt, topPt, widthPt, heightPt } = placement;
  // PDF lays an image on the unit square with its first row along the top and
  // measures y upward from the foot of the sheet; this lands it upright on the
  // placement rectangle.
  const ctm = new Matrix2D(widthPt, 0, 0, heightPt, leftPt, pageHeightPt - topPt - heightPt);
  return getEngine().writeImagePage([0, 0, pageWidthPt, pageHeightPt], ctm, imageBytes, imageWidthPx, imageHeightPx);
}
