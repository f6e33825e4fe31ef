// Where the picture lands on the printed sheet: the print dialog in the real
// window sends a job to a private cupsd, and the PDF that reaches the printer
// is rendered with pdftoppm. The picture's edges and its four coloured corners
// must lie where the dialog's settings put them, worked out here from the
// margins, offsets and scale the user typed and the printer's own paper record.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { Cupsd } from './lib/cups.mjs';
import { Editor, waitFor } from './lib/editor.mjs';
import { printDialogControls } from './lib/print-dialog.mjs';

const run = promisify(execFile);

// Pixels per point of the rendering.
const RENDER_SCALE = 2;
const mmToPt = (mm) => (mm / 25.4) * 72;
// 400 × 300 px at 100 ppi: 288 × 216 pt at its own size.
const PICTURE = { width: 400, height: 300, dpi: 100 };
const QUADRANTS = { red: [255, 0, 0], lime: [0, 255, 0], blue: [0, 0, 255], yellow: [255, 255, 0] };

// The sheet the printer reports, turned for landscape: size and unprintable
// borders (a quarter turn clockwise carries the bottom border to the left).
function sheet(paper, landscape) {
  const left = paper.marginLeftPt ?? 0;
  const top = paper.marginTopPt ?? 0;
  const right = paper.widthPt - left - (paper.printableWidthPt ?? paper.widthPt);
  const bottom = paper.heightPt - top - (paper.printableHeightPt ?? paper.heightPt);
  return landscape
    ? { width: paper.heightPt, height: paper.widthPt, hard: { left: bottom, top: left, right: top, bottom: right } }
    : { width: paper.widthPt, height: paper.heightPt, hard: { left, top, right, bottom } };
}

// The rectangle (in points from the sheet's top-left corner) the picture must fill.
function expectedPlacement({ paper, landscape, marginsMm, scale, centred, offsetMm }) {
  const s = sheet(paper, landscape);
  const side = (k) => Math.max(mmToPt(marginsMm[k]), Math.max(0, s.hard[k]));
  const box = { left: side('left'), top: side('top') };
  box.width = s.width - box.left - side('right');
  box.height = s.height - box.top - side('bottom');
  const docW = (PICTURE.width / PICTURE.dpi) * 72;
  const docH = (PICTURE.height / PICTURE.dpi) * 72;
  const k = scale === 'fit' ? Math.min(box.width / docW, box.height / docH) : 1;
  const width = docW * k;
  const height = docH * k;
  const left = centred ? box.left + (box.width - width) / 2 : box.left + mmToPt(offsetMm.x);
  const top = centred ? box.top + (box.height - height) / 2 : box.top + mmToPt(offsetMm.y);
  return { sheet: s, left, top, width, height };
}

// A binary PPM (what pdftoppm writes by default) as width, height and RGB bytes.
function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  assert.ok(header, 'a binary PPM');
  return { width: Number(header[1]), height: Number(header[2]), rgb: bytes.subarray(header[0].length) };
}

// The raster turned a quarter clockwise.
function turnClockwise(page) {
  const { width, height, rgb } = page;
  const out = Buffer.alloc(rgb.length);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rgb.copy(out, ((x * height) + (height - 1 - y)) * 3, (y * width + x) * 3, (y * width + x) * 3 + 3);
  }
  return { width: height, height: width, rgb: out };
}

// The painted area of a white page, and the colour near each of its corners.
function findPicture(page) {
  const at = (x, y) => [...page.rgb.subarray((y * page.width + x) * 3, (y * page.width + x) * 3 + 3)];
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let y = 0; y < page.height; y++) {
    for (let x = 0; x < page.width; x++) {
      if (Math.min(...at(x, y)) >= 128) continue;
      [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x + 1), Math.max(bottom, y + 1)];
    }
  }
  assert.ok(right > left, 'something is printed');
  const nearest = (rgb) => Object.entries(QUADRANTS)
    .map(([name, c]) => [name, c.reduce((d, v, i) => d + (v - rgb[i]) ** 2, 0)])
    .sort((a, b) => a[1] - b[1])[0][0];
  const inset = 4;
  return {
    rect: { left: left / RENDER_SCALE, top: top / RENDER_SCALE, width: (right - left) / RENDER_SCALE, height: (bottom - top) / RENDER_SCALE },
    corners: [
      nearest(at(left + inset, top + inset)), nearest(at(right - 1 - inset, top + inset)),
      nearest(at(left + inset, bottom - 1 - inset)), nearest(at(right - 1 - inset, bottom - 1 - inset)),
    ],
  };
}

describe('the printed page', () => {
  let cupsd;
  let editor;
  let dir;
  let papers;

  const { clickOn, field, choose, type } = printDialogControls(() => editor);
  const centreChecked = () => editor.exec(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.checked`,
    `${field('Centre on page')}//input`);
  const openDialog = async () => {
    await editor.exec(`window.quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'print' })`);
    await waitFor(() => editor.exec(`const s = document.querySelector('.qv-dialog[data-route="print"] .print-printer-status');
      return !!s && s.textContent !== 'Looking for printers…';`), { what: 'the printer listing in the dialog' });
  };

  // Prints with the given settings; answers the sheet as the printer got it.
  async function printWith(settings) {
    const seen = new Set(cupsd.pageLog().map((e) => e['job-id']));
    await openDialog();
    await choose('Paper', settings.paperLabel);
    await choose('Orientation', settings.landscape ? 'Landscape' : 'Portrait');
    await choose('Scale', settings.scale === 'fit' ? 'Fit to page' : 'Actual size');
    for (const [label, key] of [['Left', 'left'], ['Top', 'top'], ['Right', 'right'], ['Bottom', 'bottom']]) {
      await type(label, String(settings.marginsMm[key]));
    }
    if ((await centreChecked()) !== settings.centred) await clickOn(`${field('Centre on page')}//input`);
    if (!settings.centred) {
      await type('X', String(settings.offsetMm.x));
      await type('Y', String(settings.offsetMm.y));
    }
    await clickOn('//div[contains(@class,"print-actions")]//button');
    await waitFor(() => cupsd.pageLog().find((e) => e.printer === 'office' && e.page === 'total' && !seen.has(e['job-id'])),
      { what: 'the job to complete' });
    const out = fs.readFileSync(cupsd.output('office'));
    const pdf = path.join(dir, 'printed.pdf');
    fs.writeFileSync(pdf, out.subarray(out.indexOf('%PDF-')));
    const prefix = path.join(dir, 'printed');
    await run('pdftoppm', ['-r', String(72 * RENDER_SCALE), '-singlefile', pdf, prefix]);
    // The filters mark a landscape page for a quarter turn onto the portrait
    // paper path; the renderer applies it, so it is undone to see the page as
    // the editor laid it out.
    const rotation = Number((await run('pdfinfo', [pdf])).stdout.match(/^Page rot:\s+(\d+)/m)?.[1] ?? 0);
    let page = readPpm(`${prefix}.ppm`);
    for (let turn = rotation; turn % 360; turn += 90) page = turnClockwise(page);
    return page;
  }

  function assertPlacement(page, settings) {
    const paper = papers.find((p) => p.id === settings.paperId);
    assert.ok(paper, `the printer offers ${settings.paperId}`);
    const want = expectedPlacement({ ...settings, paper });
    assert.ok(Math.abs(page.width - want.sheet.width * RENDER_SCALE) <= 1, `sheet width ${page.width / RENDER_SCALE} pt`);
    assert.ok(Math.abs(page.height - want.sheet.height * RENDER_SCALE) <= 1, `sheet height ${page.height / RENDER_SCALE} pt`);
    const found = findPicture(page);
    for (const key of ['left', 'top', 'width', 'height']) {
      assert.ok(Math.abs(found.rect[key] - want[key]) <= 1,
        `${key}: printed at ${found.rect[key].toFixed(2)} pt, the settings put it at ${want[key].toFixed(2)} pt`);
    }
    assert.deepEqual(found.corners, ['red', 'lime', 'blue', 'yellow'], 'the picture upright, not mirrored');
  }

  before(async () => {
    cupsd = await Cupsd.start();
    await cupsd.addPrinter('office', { description: 'Office Laser' });
    dir = fs.mkdtempSync('/tmp/qv-print-placement-');
    const quadrant = (colour) => ['-size', '200x150', `xc:${colour}`];
    execFileSync('convert', [
      '(', ...quadrant('red'), ...quadrant('lime'), '+append', ')',
      '(', ...quadrant('blue'), ...quadrant('yellow'), '+append', ')',
      '-append', '-units', 'PixelsPerInch', '-density', String(PICTURE.dpi), path.join(dir, 'quadrants.png'),
    ]);
    editor = await Editor.start({ args: [path.join(dir, 'quadrants.png')], env: { CUPS_SERVER: cupsd.socket } });
    await editor.waitForInterface();
    await waitFor(() => editor.exec('return window.quillavent.getCurrentDoc()?.width === 400'), { what: 'the picture to open' });
    const listing = await editor.invoke('list_printers');
    papers = listing.value.printers.find((p) => p.id === 'office').papers;
  });
  after(async () => {
    await editor?.stop();
    await cupsd?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('at its own size, placed by the margins and offsets the user typed', async () => {
    const settings = {
      paperLabel: 'A4 — 210 × 297 mm', paperId: 'iso_a4_210x297mm', landscape: false, scale: 'actual',
      marginsMm: { left: 20, top: 30, right: 10, bottom: 10 }, centred: false, offsetMm: { x: 5, y: 12 },
    };
    assertPlacement(await printWith(settings), settings);
  });

  test('fitted and centred on a landscape sheet', async () => {
    const settings = {
      paperLabel: 'Letter — 216 × 279 mm', paperId: 'na_letter_8.5x11in', landscape: true, scale: 'fit',
      marginsMm: { left: 15, top: 40, right: 15, bottom: 15 }, centred: true,
    };
    assertPlacement(await printWith(settings), settings);
  });
});
