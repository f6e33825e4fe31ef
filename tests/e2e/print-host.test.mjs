// Printer listing and job submission from the real page, against a private
// cupsd with file-backed PDF printers.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Cupsd } from './lib/cups.mjs';
import { Editor, root } from './lib/editor.mjs';

const pagePdf = [...fs.readFileSync(path.join(root, 'src-native/tests/fixtures/print/page.pdf'))];

const options = (overrides = {}) => ({
  printerId: 'test-pdf', jobName: 'page', copies: 1, paperId: null,
  duplex: 'none', colorMode: 'color', quality: 'normal', landscape: false, ...overrides,
});

// Sends the bytes as the raw body, and the header as given (null: none).
function submit(editor, bytes, header) {
  return editor.call(`
    const [bytes, header] = args;
    const body = Array.isArray(bytes) ? new Uint8Array(bytes) : bytes;
    return window.__QUILLAVENT__.core.invoke('submit_print_job', body,
      header === null ? {} : { headers: { 'X-Quillavent-Print': header } });`, bytes, header);
}
const encoded = (o) => encodeURIComponent(JSON.stringify(o));

describe('printing from the page', () => {
  let cupsd;
  let editor;
  before(async () => {
    cupsd = await Cupsd.start();
    await cupsd.addPrinter('test-pdf', { description: 'Test PDF', location: 'Lab 1' });
    await cupsd.addPrinter('paused-pdf', { accepting: false });
    editor = await Editor.start({ env: { CUPS_SERVER: cupsd.socket } });
  });
  after(async () => {
    await editor?.stop();
    await cupsd?.stop();
  });

  test('list_printers reports each printer with its papers, default paper and capabilities', async () => {
    const { value, error } = await editor.invoke('list_printers');
    assert.equal(error, undefined);
    assert.equal(value.warning, null);
    assert.deepEqual(value.printers.map((p) => p.id).sort(), ['paused-pdf', 'test-pdf']);
    const printer = value.printers.find((p) => p.id === 'test-pdf');
    const { papers, ...rest } = printer;
    assert.deepEqual(rest, {
      id: 'test-pdf', name: 'Test PDF', isDefault: false, location: 'Lab 1', model: 'Generic PDF Printer',
      state: 'idle', acceptingJobs: true, defaultPaperId: 'na_letter_8.5x11in',
      duplexModes: ['none', 'long', 'short'], colorModes: ['color', 'mono'], qualities: ['normal'],
      resolutionsDpi: [], maxCopies: 99,
    });
    assert.ok(papers.length > 10);
    // Key order is only visible inside the page: WebDriver reorders objects.
    const { value: order } = await editor.call(`
      const list = await window.__QUILLAVENT__.core.invoke('list_printers');
      return { list: Object.keys(list), printer: Object.keys(list.printers[0]),
               papers: [...new Set(list.printers[0].papers.map((p) => Object.keys(p).join()))] };`);
    assert.deepEqual(order, {
      list: ['printers', 'warning'],
      printer: ['id', 'name', 'isDefault', 'location', 'model', 'state', 'acceptingJobs', 'papers', 'defaultPaperId',
        'duplexModes', 'colorModes', 'qualities', 'resolutionsDpi', 'maxCopies'],
      papers: ['id,name,widthPt,heightPt,printableWidthPt,printableHeightPt,marginLeftPt,marginTopPt'],
    });
    const letter = papers.find((p) => p.id === 'na_letter_8.5x11in');
    assert.ok(letter, 'the default paper is among the papers');
    assert.equal(letter.widthPt, 612);
    assert.equal(letter.heightPt, 792);
    assert.equal(letter.marginLeftPt, 18);
    assert.equal(letter.marginTopPt, 36);
    assert.equal(letter.printableWidthPt, 576);
    assert.equal(letter.printableHeightPt, 720);
    const paused = value.printers.find((p) => p.id === 'paused-pdf');
    assert.equal(paused.state, 'stopped');
    assert.equal(paused.acceptingJobs, false);
  });

  test('submit_print_job prints the page with the job options, its non-Latin name intact', async () => {
    const jobName = 'Печать — 写真 ✓ 100%';
    const sent = options({
      jobName, copies: 2, paperId: 'iso_a5_148x210mm', duplex: 'short', colorMode: 'mono', quality: 'high', landscape: true,
    });
    const { value: jobId, error } = await submit(editor, pagePdf, encoded(sent));
    assert.equal(error, undefined);
    assert.ok(Number.isInteger(jobId) && jobId > 0, `job id ${jobId}`);
    const entry = await cupsd.waitForCompleted(jobId);
    assert.deepEqual(entry, {
      'job-id': String(jobId), printer: 'test-pdf', page: 'total', 'job-name': jobName,
      media: 'iso_a5_148x210mm', sides: 'two-sided-short-edge', copies: '2', 'print-color-mode': 'monochrome',
      'print-quality': '5', 'orientation-requested': '4', 'print-scaling': 'none', 'document-format': 'application/pdf',
    });
    // The filters rewrite the page after a PJL header but keep its title.
    const out = fs.readFileSync(cupsd.output('test-pdf'), 'latin1');
    const start = out.indexOf('%PDF-');
    assert.ok(start >= 0, out.slice(0, 200));
    assert.ok(out.indexOf('(Quillavent test page)', start) > start);
  });

  test('the array form of the options prints too, copies 0 as one copy', async () => {
    const header = encoded(['test-pdf', 'array form', 0, '', 'none', 'color', 'draft', false]);
    const { value: jobId, error } = await submit(editor, pagePdf, header);
    assert.equal(error, undefined);
    const entry = await cupsd.waitForCompleted(jobId);
    assert.equal(entry.copies, '1');
    assert.equal(entry.media, '-', 'an empty paperId sends no media');
    assert.equal(entry['print-quality'], '3');
    assert.equal(entry['orientation-requested'], '3');
  });

  test('each fault of the request or the printer answers its text', async () => {
    const noCopies = '{"printerId":"test-pdf","jobName":"j","duplex":"none",'
      + '"colorMode":"color","quality":"normal","landscape":false}';
    const cases = [
      [pagePdf, null, 'missing X-Quillavent-Print header'],
      [pagePdf, '%7B%zz', 'bad percent-escape %zz'],
      [pagePdf, '%FF', 'path is not valid UTF-8'],
      [pagePdf, encodeURIComponent('{"printerId":"test-pdf","printerId":"x"}'),
        'bad print options: duplicate field `printerId` at line 1 column 39'],
      [pagePdf, encodeURIComponent(noCopies), `bad print options: missing field \`copies\` at line 1 column ${noCopies.length}`],
      [[], encoded(options()), 'nothing to print: the page document is empty'],
      [pagePdf, encoded(options({ printerId: 'paused-pdf' })),
        "the printer would not start the job: Printer 'paused-pdf' is not accepting jobs: Printer is not accepting new jobs"],
      [pagePdf, encoded(options({ printerId: 'nope' })), `printer "nope" is not available: Destination 'nope' not found`],
    ];
    for (const [bytes, header, text] of cases) assert.deepEqual(await submit(editor, bytes, header), { error: text }, text);
    const { value } = await editor.call(`
      try { await window.__QUILLAVENT__.core.invoke('submit_print_job', { pdf: [1] },
        { headers: { 'X-Quillavent-Print': args[0] } }); return 'resolved'; } catch (e) { return e; }`, encoded(options()));
    assert.equal(value, 'submit_print_job expects the page PDF as a binary invoke body (Uint8Array)');
    assert.equal(cupsd.pageLog().filter((e) => e.printer === 'paused-pdf').length, 0);
  });

  test('with no print service reachable the listing is empty with its warning', async () => {
    await cupsd.stop();
    assert.deepEqual(await editor.invoke('list_printers'), {
      value: { printers: [], warning: 'could not reach the print service: Failed to get destinations from CUPS server' },
    });
  });
});
