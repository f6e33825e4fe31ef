import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  buildPagePdf,
  computePagePlacement,
  defaultPaperIndex,
  labelAndSortPapers,
  mmToPoints,
  orientPaper,
  paperNameFromId,
  pointsToInches,
  pointsToMm,
  inchesToPoints,
  shouldCompressPage,
  STANDARD_PAPERS,
} from '../../src/features/print/print-page.js';
import { engineForTests } from './helpers/engine.mjs';

const A4 = STANDARD_PAPERS.find((p) => p.id === 'iso_a4_210x297mm');
const near = (actual, expected, digits = 2, what = '') =>
  assert.ok(Math.abs(actual - expected) < 0.5 * 10 ** -digits, `${what} ${actual} is not ${expected}`);

describe('paper names and labels', () => {
  const names = [
    ['na_number-10_4.125x9.5in', 'No. 10 envelope'],
    ['jis_b5_182x257mm', 'JIS B5'],
    ['jpn_b6_128x182mm', 'JIS B6'],
    ['iso_b5_176x250mm', 'B5'],
    ['iso_c5_162x229mm', 'C5 envelope'],
    ['iso_a4_210x297mm', 'A4'],
    ['iso_a4_210x297mm_borderless', 'A4'],
    ['iso_a10_26x37mm', 'A10'],
    ['na_index-4x6_4x6in', 'Index 4 × 6 in'],
    ['na_5x7_5x7in', '5 × 7 in'],
    ['na_ledger_11x17in', 'Tabloid'],
    ['na_govt-letter_8x10in', 'Government letter'],
    ['custom_min_25.4x25.4mm', 'Custom'],
    ['iso_dl_110x220mm', 'DL envelope'],
    ['NorthAmericaLetter', 'North America Letter'],
    ['NorthAmericaLegalWide', 'North America Legal Wide'],
    ['na_super-b_13x19in', 'Super B'],
    ['iso_ra3_305x430mm', 'Ra3'],
    ['Letter', 'Letter'],
  ];
  for (const [id, name] of names) test(`${id} reads ${name}`, () => assert.equal(paperNameFromId(id), name));

  test('a supplied name is kept unless it is empty, the id itself or a keyword', () => {
    const rows = labelAndSortPapers([
      { id: 'na_letter_8.5x11in', name: 'Letter', widthPt: 612, heightPt: 792 },
      { id: 'iso_a5_148x210mm', name: 'iso_a5_148x210mm', widthPt: 419.53, heightPt: 595.28 },
      { id: 'iso_a3_297x420mm', name: 'some_keyword', widthPt: 841.89, heightPt: 1190.55 },
      { id: 'om_photo', name: '  My Photo ', widthPt: 288, heightPt: 432 },
      { id: 'na_legal_8.5x14in', name: '   ', widthPt: 612, heightPt: 1008 },
      { id: 'iso_a4_210x297mm_borderless', widthPt: 595.28, heightPt: 841.89 },
    ]);
    assert.deepEqual(rows.map((r) => [r.name, r.label]), [
      ['A3', 'A3 — 297 × 420 mm'],
      ['A4', 'A4 — 210 × 297 mm (borderless)'],
      ['A5', 'A5 — 148 × 210 mm'],
      ['Legal', 'Legal — 216 × 356 mm'],
      ['Letter', 'Letter — 216 × 279 mm'],
      ['My Photo', 'My Photo — 102 × 152 mm'],
    ]);
    // The rest of the record travels with its row.
    assert.equal(rows[1].id, 'iso_a4_210x297mm_borderless');
    assert.equal(rows[1].widthPt, 595.28);
  });

  test('a borderless supplied name marks the row borderless too', () => {
    const [row] = labelAndSortPapers([{ id: 'x_photo_4x6in', name: 'Photo (Borderless)', widthPt: 288, heightPt: 432 }]);
    assert.equal(row.label, 'Photo (Borderless) — 102 × 152 mm (borderless)');
  });

  test('labels sort with digit runs by value', () => {
    const ids = ['iso_a10_26x37mm', 'na_number-10_4.125x9.5in', 'iso_a3_297x420mm', 'na_number-9_3.875x8.875in', 'iso_a4_210x297mm'];
    const rows = labelAndSortPapers(ids.map((id) => ({ id, widthPt: 100, heightPt: 100 })));
    assert.deepEqual(rows.map((r) => r.name), ['A3', 'A4', 'A10', 'No. 9 envelope', 'No. 10 envelope']);
  });

  test('the standard papers label as people know them', () => {
    assert.deepEqual(labelAndSortPapers(STANDARD_PAPERS).map((r) => r.label), [
      '5 × 7 in — 127 × 178 mm',
      'A3 — 297 × 420 mm',
      'A4 — 210 × 297 mm',
      'A5 — 148 × 210 mm',
      'Government letter — 203 × 254 mm',
      'Index 4 × 6 in — 102 × 152 mm',
      'Legal — 216 × 356 mm',
      'Letter — 216 × 279 mm',
      'Tabloid — 279 × 432 mm',
    ]);
  });
});

describe('the paper to start on', () => {
  const labelled = (...ids) => labelAndSortPapers(ids.map((id) => ({ id, widthPt: 595.28, heightPt: 841.89 })));
  const cases = [
    ['a bordered A4 wins over the printer default', ['na_letter_8.5x11in', 'iso_a4_210x297mm'], 'na_letter_8.5x11in', 'iso_a4_210x297mm'],
    ['a borderless A4 is not preferred', ['iso_a4_210x297mm_borderless', 'na_letter_8.5x11in'], 'na_letter_8.5x11in', 'na_letter_8.5x11in'],
    ['without A4 the printer default', ['iso_a5_148x210mm', 'na_letter_8.5x11in'], 'na_letter_8.5x11in', 'na_letter_8.5x11in'],
    ['an unknown default gives the first row', ['na_letter_8.5x11in', 'iso_a5_148x210mm'], 'nope', 'iso_a5_148x210mm'],
    ['no default gives the first row', ['na_letter_8.5x11in', 'iso_a5_148x210mm'], null, 'iso_a5_148x210mm'],
  ];
  for (const [name, ids, printerDefault, expected] of cases) {
    test(name, () => {
      const papers = labelled(...ids);
      assert.equal(papers[defaultPaperIndex(papers, printerDefault)].id, expected);
    });
  }
  test('an empty list gives 0', () => assert.equal(defaultPaperIndex([], 'x'), 0));
});

describe('orienting the sheet', () => {
  // Letter with a 5 mm bottom border and uneven side borders.
  const bottom5 = mmToPoints(5);
  const letter = {
    id: 'na_letter_8.5x11in', widthPt: 612, heightPt: 792,
    marginLeftPt: 18, marginTopPt: 36, printableWidthPt: 612 - 18 - 10, printableHeightPt: 792 - 36 - bottom5,
  };

  test('portrait keeps the sheet and derives the right and bottom borders', () => {
    const page = orientPaper(letter, false);
    assert.equal(page.widthPt, 612);
    assert.equal(page.heightPt, 792);
    assert.deepEqual(Object.keys(page.hardMargins), ['left', 'top', 'right', 'bottom']);
    near(page.hardMargins.right, 10);
    near(page.hardMargins.bottom, bottom5);
    assert.equal(page.hardMargins.left, 18);
  });

  test('landscape turns the sheet a quarter clockwise: the bottom border becomes the left', () => {
    const page = orientPaper(letter, true);
    assert.equal(page.widthPt, 792);
    assert.equal(page.heightPt, 612);
    near(page.hardMargins.left, bottom5);
    assert.equal(page.hardMargins.top, 18);
    assert.equal(page.hardMargins.right, 36);
    near(page.hardMargins.bottom, 10);
  });

  test('missing printable sizes mean the whole sheet, and borders never go negative', () => {
    assert.deepEqual(orientPaper(A4, true), { widthPt: 841.89, heightPt: 595.28, hardMargins: { left: 0, top: 0, right: 0, bottom: 0 } });
    const oversized = orientPaper({ widthPt: 100, heightPt: 100, printableWidthPt: 120, printableHeightPt: 90, marginTopPt: 20 }, false);
    assert.deepEqual(oversized.hardMargins, { left: 0, top: 20, right: 0, bottom: 0 });
  });
});

describe('placing the image', () => {
  const margins = (mm) => ({ left: mmToPoints(mm), top: mmToPoints(mm), right: mmToPoints(mm), bottom: mmToPoints(mm) });
  const place = (overrides) =>
    computePagePlacement({
      paper: A4, landscape: false, marginsPt: margins(10), docWidthPx: 3000, docHeightPx: 2000, docDpi: 300,
      scaleMode: 'fit', scalePercent: 100, centered: true, offsetXPt: 0, offsetYPt: 0, ...overrides,
    });

  test('3000 × 2000 px at 300 ppi fitted and centred on A4 with 10 mm margins', () => {
    const p = place({});
    near(p.pageWidthPt, 595.28);
    near(p.pageHeightPt, 841.89);
    near(p.contentLeftPt, 28.35);
    near(p.contentTopPt, 28.35);
    near(p.contentWidthPt, 538.59);
    near(p.contentHeightPt, 785.2);
    near(p.scalePercent, 74.8, 1);
    near(p.widthPt, 538.59);
    near(p.heightPt, 359.06);
    near(p.leftPt, 28.35);
    near(p.topPt, 241.42);
    assert.equal(Math.round(p.effectiveDpi), 401);
    assert.equal(p.overflows, false);
  });

  // [name, input changes, expected {field: value}] with values to two decimals.
  const cases = [
    ['fill covers the box and overflows it', { scaleMode: 'fill' },
      { scalePercent: 163.58, widthPt: 1177.8, heightPt: 785.2, topPt: 28.35, overflows: true }],
    ['actual is the physical size, whatever the box', { scaleMode: 'actual' },
      { scalePercent: 100, widthPt: 720, heightPt: 480, effectiveDpi: 300, overflows: true }],
    ['custom scales by the amount', { scaleMode: 'custom', scalePercent: 50 },
      { widthPt: 360, heightPt: 240, effectiveDpi: 600, overflows: false }],
    ['custom 0 % prints at 1 %', { scaleMode: 'custom', scalePercent: 0 }, { scalePercent: 1, widthPt: 7.2 }],
    ['custom below 0 prints at 1 %', { scaleMode: 'custom', scalePercent: -20 }, { scalePercent: 1 }],
    ['custom without an amount is 100 %', { scaleMode: 'custom', scalePercent: undefined }, { scalePercent: 100 }],
    ['an unknown mode fits', { scaleMode: 'stretch' }, { scalePercent: 74.8 }],
    ['a resolution of 0 is measured at 72 ppi', { docDpi: 0, scaleMode: 'actual' },
      { widthPt: 3000, heightPt: 2000, effectiveDpi: 72 }],
    ['a negative resolution is measured at 72 ppi', { docDpi: -5, scaleMode: 'actual' }, { widthPt: 3000 }],
    ['margins larger than the sheet: a 0 × 0 box and scale 1 for fit', { marginsPt: margins(400) },
      { contentWidthPt: 0, contentHeightPt: 0, scalePercent: 100, overflows: true }],
    ['margins larger than the sheet: scale 1 for fill', { marginsPt: margins(400), scaleMode: 'fill' }, { scalePercent: 100 }],
    ['an empty document falls back to scale 1 with no resolution to print at', { docWidthPx: 0, docHeightPx: 0 },
      { scalePercent: 100, widthPt: 0, effectiveDpi: 0 }],
    ['not centred: offsets from the box', { centered: false, offsetXPt: 10, offsetYPt: 20 },
      { leftPt: 38.35, topPt: 48.35, overflows: true }],
    ['not centred without offsets: the top left of the box', { centered: false, offsetXPt: undefined, offsetYPt: undefined, scaleMode: 'custom', scalePercent: 50 },
      { leftPt: 28.35, topPt: 28.35, overflows: false }],
    ['an X offset past the right edge of the box overflows', { centered: false, offsetXPt: 200, scaleMode: 'custom', scalePercent: 50 },
      { leftPt: 228.35, overflows: true }],
    ['a negative offset starting left of the box overflows', { centered: false, offsetXPt: -1, scaleMode: 'custom', scalePercent: 50 },
      { overflows: true }],
    ['within half a point still fits', { centered: false, offsetXPt: -0.4, scaleMode: 'custom', scalePercent: 50 },
      { overflows: false }],
    ['landscape A4 fits the wide image by height', { landscape: true },
      { pageWidthPt: 841.89, pageHeightPt: 595.28, contentWidthPt: 785.2, contentHeightPt: 538.59, scalePercent: 109.06, overflows: false }],
  ];
  for (const [name, overrides, expected] of cases) {
    test(name, () => {
      const p = place(overrides);
      for (const [field, value] of Object.entries(expected)) {
        if (typeof value === 'boolean') assert.equal(p[field], value, field);
        else near(p[field], value, 2, field);
      }
    });
  }

  test('printer borders beyond the user margins shape the content box', () => {
    const bordered = { ...A4, marginLeftPt: 40, marginTopPt: 10, printableWidthPt: 595.28 - 40 - 12, printableHeightPt: 841.89 - 10 - 50 };
    const p = place({ paper: bordered });
    near(p.contentLeftPt, 40);
    near(p.contentTopPt, 28.35);
    near(p.contentWidthPt, 595.28 - 40 - 28.35);
    near(p.contentHeightPt, 841.89 - 28.35 - 50);
    const turned = place({ paper: bordered, landscape: true });
    near(turned.contentLeftPt, 50);
    near(turned.contentTopPt, 40);
  });

  test('the page image goes as JPEG above 22,369,621 pixels', () => {
    assert.equal(shouldCompressPage(4096, 4096), false);
    assert.equal(shouldCompressPage(5000, 5000), true);
    assert.equal(shouldCompressPage(22369621, 1), false);
    assert.equal(shouldCompressPage(22369622, 1), true);
  });

  test('the converters', () => {
    near(mmToPoints(25.4), 72, 9);
    near(pointsToMm(72), 25.4, 9);
    assert.equal(inchesToPoints(2), 144);
    assert.equal(pointsToInches(36), 0.5);
  });
});

describe('the page PDF', () => {
  let dir;
  before(async () => {
    await engineForTests();
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-print-page-'));
  });
  after(() => fs.rmSync(dir, { recursive: true, force: true }));

  const tool = (name, ...args) => execFileSync(name, args, { encoding: 'latin1' });
  const write = (name, bytes) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    return file;
  };
  // The page rendered at 72 dpi: one pixel a point.
  const render = (pdf) => {
    const base = path.join(dir, 'render');
    tool('pdftoppm', '-r', '72', '-singlefile', pdf, base);
    const ppm = fs.readFileSync(`${base}.ppm`);
    const [, w, h] = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.toString('latin1', 0, 40));
    const start = ppm.length - w * h * 3;
    return { width: Number(w), height: Number(h), at: (x, y) => [...ppm.subarray(start + (y * w + x) * 3, start + (y * w + x) * 3 + 3)] };
  };
  const close = (actual, expected) => assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) <= 8), `${actual} is not ${expected}`);

  // 30 × 20 px: the top half red, the bottom half blue, to see the page upright.
  const image = (() => {
    const px = new Uint8Array(30 * 20 * 4);
    for (let i = 0; i < 30 * 20; i++) px.set(i < 30 * 10 ? [255, 0, 0, 255] : [0, 0, 255, 255], i * 4);
    return px;
  })();

  test('the image lands upright on the placement rectangle of a landscape sheet', () => {
    const placement = computePagePlacement({
      paper: A4, landscape: true, marginsPt: { left: 100, top: 50, right: 0, bottom: 0 }, docWidthPx: 30, docHeightPx: 20,
      docDpi: 72, scaleMode: 'custom', scalePercent: 1000, centered: false, offsetXPt: 20, offsetYPt: 30,
    });
    const pdf = write('page.pdf', buildPagePdf(placement, image, 30, 20));
    assert.match(tool('pdfinfo', pdf), /Page size:\s+841.89 x 595.28 pts/);
    assert.match(tool('pdfimages', '-list', pdf), /image\s+30\s+20\s+rgb\s+3\s+8\s+image/);
    const page = render(pdf);
    assert.equal(page.width, 842);
    // 300 × 200 pt at (120, 80) from the top left.
    close(page.at(130, 90), [255, 0, 0]);
    close(page.at(410, 170), [255, 0, 0]);
    close(page.at(130, 190), [0, 0, 255]);
    close(page.at(410, 270), [0, 0, 255]);
    for (const [x, y] of [[110, 150], [430, 150], [250, 70], [250, 290]]) close(page.at(x, y), [255, 255, 255]);
  });

  test('JPEG bytes go in unchanged', () => {
    const jpegFile = path.join(dir, 'in.jpg');
    tool('convert', '-size', '40x10', 'xc:green', '-quality', '92', jpegFile);
    const jpeg = fs.readFileSync(jpegFile);
    const placement = computePagePlacement({ paper: A4, marginsPt: {}, docWidthPx: 40, docHeightPx: 10, docDpi: 72, scaleMode: 'fit', centered: true });
    const pdf = write('jpeg.pdf', buildPagePdf(placement, new Uint8Array(jpeg), 40, 10));
    assert.match(tool('pdfimages', '-list', pdf), /image\s+40\s+10\s+rgb\s+3\s+8\s+jpeg/);
    tool('pdfimages', '-j', pdf, path.join(dir, 'out'));
    assert.deepEqual(fs.readFileSync(path.join(dir, 'out-000.jpg')), jpeg);
  });

  test('a buffer that is neither RGBA of that size nor JPEG is refused', () => {
    const placement = computePagePlacement({ paper: A4, marginsPt: {}, docWidthPx: 30, docHeightPx: 20, docDpi: 72, scaleMode: 'fit', centered: true });
    assert.throws(() => buildPagePdf(placement, image.subarray(4), 30, 20), { message: 'PDF: the image holds 2396 bytes, not 30 × 20 RGBA pixels' });
  });
});
