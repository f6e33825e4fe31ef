// The print dialog in the real window: it lists the printers of a private
// cupsd, the user changes settings with real clicks and keys, prints, and the
// job's PDF lands in the printer's output with its page size and options.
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

describe('the print dialog', () => {
  let cupsd;
  let editor;
  let dir;

  const { clickOn, field, choose, type } = printDialogControls(() => editor);
  // What the user sees: the chosen row of each menu, the fields, the status and size lines.
  const view = () =>
    editor.exec(`
      const ws = document.querySelector('.print-workspace');
      const shown = (el) => !el.closest('[hidden]');
      const label = (c) => c.querySelector('.qv-control-label')?.textContent;
      const out = { menus: {}, options: {}, fields: {}, hidden: [] };
      for (const c of ws.querySelectorAll('.qv-control')) {
        const select = c.querySelector('select');
        const input = c.querySelector('input[type=text]');
        if (!shown(c)) out.hidden.push(label(c));
        if (select) {
          out.menus[label(c)] = select.options[select.selectedIndex]?.textContent;
          out.options[label(c)] = [...select.options].map((o) => o.textContent);
        } else if (input) out.fields[label(c)] = input.value;
      }
      out.slider = Number(ws.querySelector('.print-scale-slider').value);
      out.status = ws.querySelector('.print-printer-status').textContent;
      out.summary = document.querySelector('.print-summary').textContent;
      out.button = !ws.querySelector('.print-actions button').disabled;
      return out;`);
  const isOpen = () => editor.exec('return !!document.querySelector(\'.qv-dialog[data-route="print"]\')');
  const openDialog = async () => {
    await editor.exec(`window.quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'print' })`);
    return waitFor(async () => {
      const v = (await isOpen()) && (await view());
      return v && v.status !== 'Looking for printers…' && v;
    }, { what: 'the printer listing in the dialog' });
  };
  const toast = (text) =>
    waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === arguments[0])`, text),
      { what: `the toast "${text}"` });
  // The completed job on a printer, by its page-log line.
  const completedJob = (printer, seen) =>
    waitFor(() => cupsd.pageLog().find((e) => e.printer === printer && e.page === 'total' && !seen.has(e['job-id'])),
      { what: `a job on ${printer}` });
  // The PDF the filters wrote after their PJL header, read back with pdfinfo and pdfimages.
  const printedPdf = async (printer) => {
    const out = fs.readFileSync(cupsd.output(printer));
    const file = path.join(dir, `${printer}-out.pdf`);
    fs.writeFileSync(file, out.subarray(out.indexOf('%PDF-')));
    return { info: (await run('pdfinfo', [file])).stdout, images: (await run('pdfimages', ['-list', file])).stdout };
  };

  before(async () => {
    cupsd = await Cupsd.start();
    await cupsd.addPrinter('office', { description: 'Office Laser', location: 'Room 2' });
    await cupsd.addPrinter('paused', { accepting: false });
    await run('lpadmin', ['-d', 'paused'], { env: cupsd.env });
    dir = fs.mkdtempSync('/tmp/qv-print-dialog-');
    // 600 × 400 px at 150 ppi: red over blue, to see the page upright.
    execFileSync('convert', ['-size', '600x200', 'xc:red', '-size', '600x200', 'xc:blue', '-append',
      '-units', 'PixelsPerInch', '-density', '150', path.join(dir, 'poster.png')]);
    editor = await Editor.start({ args: [path.join(dir, 'poster.png')], env: { CUPS_SERVER: cupsd.socket } });
    await editor.waitForInterface();
    await waitFor(() => editor.exec('return window.quillavent.getCurrentDoc()?.width === 600'), { what: 'the document to open' });
  });
  after(async () => {
    await editor?.stop();
    await cupsd?.stop();
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test('opens on the default printer with its papers, A4 first choice, fitted to the page', async () => {
    const v = await openDialog();
    assert.deepEqual(v.options.Printer, ['Office Laser', 'paused']);
    assert.equal(v.menus.Printer, 'paused', 'the printer marked default');
    assert.equal(v.status, 'This printer is not accepting jobs');
    assert.ok(v.options.Paper.length > 10 && v.options.Paper.includes('Letter — 216 × 279 mm'), v.options.Paper.join());
    assert.equal(v.menus.Paper, 'A4 — 210 × 297 mm', 'A4 wins over the printer default Letter');
    assert.deepEqual(v.options.Sides, ['Single-sided', 'Double-sided, long edge', 'Double-sided, short edge']);
    assert.deepEqual(v.options.Colour, ['Colour', 'Greyscale']);
    assert.deepEqual(v.options.Quality, ['Normal']);
    assert.deepEqual(v.fields, { Copies: '1', Amount: '186.9', Left: '10', Top: '10', Right: '10', Bottom: '10', X: '0', Y: '0' });
    assert.deepEqual(v.hidden, ['Amount', 'X', 'Y'], 'no amount outside custom, no offsets while centred');
    // The printer's A4 is 595 × 842 pt; 10 mm margins leave 538.3 pt across for 4 × 2.67 in.
    assert.equal(v.summary, '189.9 × 126.6 mm at 80 dpi');
    const layout = await editor.exec(`
      const r = (s) => document.querySelector(s).getBoundingClientRect();
      return { pane: r('.print-preview-pane').left, column: r('.print-workspace').left, width: r('.print-workspace').width };`);
    assert.equal(layout.width, 320);
    assert.ok(layout.pane < layout.column, 'the page on the left, the settings on the right');
  });

  test('the preview draws the sheet at one scale with the image upright in the content box', async () => {
    const sample = await editor.exec(`
      const c = document.querySelector('.print-preview');
      const ctx = c.getContext('2d');
      const at = (fx, fy) => [...ctx.getImageData(Math.floor(c.width * fx), Math.floor(c.height * fy), 1, 1).data];
      return { ratio: c.width / c.height, corner: at(0.01, 0.01), top: at(0.5, 0.4), bottom: at(0.5, 0.6), margin: at(0.5, 0.2) };`);
    assert.ok(Math.abs(sample.ratio - 595 / 842) < 0.01, `sheet ratio ${sample.ratio}`);
    assert.deepEqual(sample.corner, [255, 255, 255, 255]);
    assert.deepEqual(sample.margin, [255, 255, 255, 255]);
    assert.deepEqual(sample.top, [255, 0, 0, 255]);
    assert.deepEqual(sample.bottom, [0, 0, 255, 255]);
  });

  test('custom scale starts from the fitted size and keeps an amount past the slider', async () => {
    await choose('Scale', 'Custom');
    let v = await view();
    assert.equal(v.fields.Amount, '186.9');
    assert.equal(v.slider, 187);
    assert.ok(!v.hidden.includes('Amount'));
    await type('Amount', '650');
    v = await view();
    assert.equal(v.fields.Amount, '650');
    assert.equal(v.slider, 400);
    assert.equal(v.summary, '660.4 × 440.3 mm at 23 dpi  ·  Larger than the printable area');
    await choose('Scale', 'Fit to page');
    assert.equal((await view()).summary, '189.9 × 126.6 mm at 80 dpi');
  });

  test('a paper chosen on one printer is kept on another that offers it', async () => {
    await choose('Paper', 'Letter — 216 × 279 mm');
    await choose('Printer', 'Office Laser');
    const v = await view();
    assert.equal(v.menus.Paper, 'Letter — 216 × 279 mm');
    assert.equal(v.status, 'Room 2');
  });

  test('printing sends the page with the settings the user chose', async () => {
    const seen = new Set(cupsd.pageLog().map((e) => e['job-id']));
    await choose('Paper', 'A5 — 148 × 210 mm');
    await choose('Orientation', 'Landscape');
    await type('Copies', '2.6');
    await choose('Colour', 'Greyscale');
    await choose('Sides', 'Double-sided, long edge');
    await clickOn('.print-actions button');
    await toast('Sending to the printer…');
    assert.equal(await isOpen(), false, 'the dialog closes once the page is built');
    await toast('Sent to Office Laser');
    const job = await completedJob('office', seen);
    assert.deepEqual({ ...job, 'job-id': undefined }, {
      'job-id': undefined, printer: 'office', page: 'total', 'job-name': 'poster.png', media: 'iso_a5_148x210mm',
      sides: 'two-sided-long-edge', copies: '3', 'print-color-mode': 'monochrome', 'print-quality': '4',
      'orientation-requested': '4', 'print-scaling': 'none', 'document-format': 'application/pdf',
    });
    // The printer's own A5 sheet turned to landscape, and the document's pixels unscaled.
    const printed = await printedPdf('office');
    assert.match(printed.info, /Page size:\s+595(\.\d+)? x 4(19|20)(\.\d+)? pts/);
    assert.match(printed.images, /image\s+600\s+400\s/);
  });

  test('Enter in the dialog prints like the button; the fields keep their values', async () => {
    const seen = new Set(cupsd.pageLog().map((e) => e['job-id']));
    const v = await openDialog();
    assert.equal(v.menus.Printer, 'paused', 'each opening starts on the default printer');
    assert.equal(v.fields.Copies, '2.6');
    assert.equal(v.menus.Orientation, 'Landscape');
    await choose('Printer', 'Office Laser');
    assert.equal((await view()).menus.Paper, 'A5 — 148 × 210 mm', 'the paper carries over between openings');
    await clickOn(`${field('Copies')}//input`);
    await editor.keys('\uE007');
    await toast('Sent to Office Laser');
    assert.equal((await completedJob('office', seen)).copies, '3');
  });

  test('a refused job shows the host\u2019s reason and the dialog can send again', async () => {
    await openDialog();
    await clickOn('.print-actions button');
    await toast("the printer would not start the job: Printer 'paused' is not accepting jobs: Printer is not accepting new jobs");
    const v = await openDialog();
    assert.equal(v.button, true);
  });

  test('without a print service the dialog offers the standard papers, says why in its own words and waits for a printer', async () => {
    await editor.exec('document.querySelector(".qv-dialog[data-route=print] .qv-dialog-close").click()');
    await cupsd.stop();
    const v = await openDialog();
    assert.equal(v.status, 'The print service could not be reached. It said: Failed to get destinations from CUPS server');
    assert.deepEqual(v.options.Printer, ['No printers available']);
    assert.equal(v.options.Paper.length, 9);
    assert.equal(v.menus.Paper, 'A5 — 148 × 210 mm');
    // Print is greyed, with the reason beside it, both in view.
    assert.equal(v.button, false);
    const beside = await editor.exec(`const reason = document.querySelector('.print-send-reason').getBoundingClientRect();
      const button = document.querySelector('.print-actions button').getBoundingClientRect();
      return { text: document.querySelector('.print-send-reason').textContent, sameRow: reason.bottom > button.top && reason.top < button.bottom,
        before: reason.right <= button.left };`);
    assert.deepEqual(beside, { text: 'No printers available', sameRow: true, before: true });
    // Enter, which prints, still only says so.
    await clickOn(`${field('Copies')}//input`);
    await editor.keys('\uE007');
    await toast('No printers available');
    assert.equal(await isOpen(), true);
  });
});
