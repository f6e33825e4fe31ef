// A page too large to spool as raw samples travels as JPEG: a 4800 × 4800 px
// document printed from the real window reaches the printer's output as one
// DCT image at the document's own size.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { after, before, test } from 'node:test';
import { Cupsd } from './lib/cups.mjs';
import { Editor, waitFor } from './lib/editor.mjs';

const run = promisify(execFile);

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
// An RGB PNG whose rows come from rowColour(y).
function png(width, height, rowColour) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const at = y * (width * 3 + 1) + 1;
    raw.fill(Buffer.from(rowColour(y)), at, at + width * 3);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

let cupsd;
let editor;
let dir;
before(async () => {
  cupsd = await Cupsd.start();
  await cupsd.addPrinter('office', { description: 'Office Laser' });
  dir = fs.mkdtempSync('/tmp/qv-print-large-');
  const size = 4800;
  fs.writeFileSync(path.join(dir, 'large.png'), png(size, size, (y) => (y < size / 2 ? [255, 0, 0] : [0, 0, 255])));
  editor = await Editor.start({ args: [path.join(dir, 'large.png')], env: { CUPS_SERVER: cupsd.socket } });
  await editor.waitForInterface();
  await waitFor(() => editor.exec('return window.quillavent.getCurrentDoc()?.width === 4800'), {
    what: 'the document to open', timeout: 60000,
  });
});
after(async () => {
  await editor?.stop();
  await cupsd?.stop();
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

test('a page above 22,369,621 pixels is sent as JPEG at the document\u2019s own size', async () => {
  await editor.exec(`window.quillavent.dispatchUiCommand('dispatchAppDialogRouter', { dialogRouteId: 'print' })`);
  await waitFor(() => editor.exec(`return document.querySelector('.print-printer-status')?.textContent === ''
    && document.querySelector('.print-workspace select').options[0].textContent === 'Office Laser'`), { what: 'the printer listing' });
  const button = await editor.driver.request('POST', `${editor.session}/element`, { using: 'css selector', value: '.print-actions button' });
  await editor.driver.request('POST', `${editor.session}/element/${Object.values(button)[0]}/click`, {});
  await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === 'Sent to Office Laser')`),
    { what: 'the job to be sent', timeout: 60000 });
  await waitFor(() => cupsd.pageLog().find((e) => e.printer === 'office' && e.page === 'total'), { what: 'the job to complete', timeout: 60000 });
  const out = fs.readFileSync(cupsd.output('office'));
  const file = path.join(dir, 'out.pdf');
  fs.writeFileSync(file, out.subarray(out.indexOf('%PDF-')));
  const { stdout } = await run('pdfimages', ['-list', file]);
  const rows = stdout.split('\n').slice(2).filter(Boolean).map((l) => l.trim().split(/\s+/));
  assert.equal(rows.length, 1, stdout);
  const [, , type, width, height, colour, , , encoding] = rows[0];
  assert.deepEqual({ type, width, height, colour, encoding }, { type: 'image', width: '4800', height: '4800', colour: 'rgb', encoding: 'jpeg' });
  // Raw samples would be 69 MB; the spool stays far below that.
  assert.ok(out.length < 8 * 1024 * 1024, `${out.length} bytes printed`);
});
