// What the document view shows of a picture, and what it refuses to open:
// transparency over the checkerboard, a canvas turned and stepped back drawn
// at each size, a stroke on a scaled-down picture drawn where it went, a tab
// closed under a dialog that works on it, and a picture too large for the page
// turned away with a notice while the editor goes on working.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { assertScreen, pictureDrawn } from './lib/picture.mjs';

const fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-view-'));
after(() => fs.rmSync(fixtures, { recursive: true, force: true }));

const drawn = (editor, name) => pictureDrawn(editor, { name, timeout: 60000 });

// The checkerboard's colour at a page point: squares of 8 device pixels,
// white where (column + row) is even, counted from the view's corner.
async function checkerboard(editor) {
  const view = await editor.exec('const r = document.querySelector(".qv-canvas-view").getBoundingClientRect(); return { x: r.x, y: r.y, ratio: devicePixelRatio }');
  return (x, y) => {
    const dx = Math.floor((x - view.x) * view.ratio);
    const dy = Math.floor((y - view.y) * view.ratio);
    return (Math.floor(dx / 8) + Math.floor(dy / 8)) % 2 ? [204, 204, 204] : [255, 255, 255];
  };
}

// The screen matched against expected colours at page points.
const assertColours = (editor, expectations, tolerance) =>
  assertScreen(editor, (shot) => {
    for (const [[x, y], expected] of expectations) {
      const seen = shot.pixel(Math.floor(x), Math.floor(y));
      if (!seen.every((v, i) => Math.abs(v - expected[i]) <= tolerance)) return `at ${Math.floor(x)},${Math.floor(y)}: ${seen} where ${expected} was expected`;
    }
    return null;
  });

// The chunk checksum of PNG (CRC-32, reflected, polynomial 0xEDB88320).
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

// A PNG of width × height grey pixels, all black, written row by row so that
// nothing of its size is ever in memory here.
function blackGreyPng(file, width, height) {
  const chunk = (type, data) => {
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    typed.copy(out, 4);
    out.writeUInt32BE(crc32(typed), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth; colour type 0 (grey), no interlace
  const rows = 1000;
  const band = Buffer.alloc((1 + width) * rows);
  const deflate = zlib.createDeflate({ level: 9 });
  const parts = [];
  deflate.on('data', (d) => parts.push(d));
  for (let y = 0; y < height; y += rows) deflate.write(band.subarray(0, (1 + width) * Math.min(rows, height - y)));
  deflate.end();
  return new Promise((resolve) =>
    deflate.on('end', () => {
      const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
      fs.writeFileSync(file, Buffer.concat([signature, chunk('IHDR', header), chunk('IDAT', Buffer.concat(parts)), chunk('IEND', Buffer.alloc(0))]));
      resolve(file);
    }),
  );
}

const toasts = (editor) => editor.exec('return [...document.querySelectorAll(".qv-toast")].map((t) => t.textContent)');

describe('the document view', () => {
  let editor;
  before(async () => {
    editor = await Editor.start();
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  test('shows transparent pixels as the checkerboard, its squares anchored at the view’s corner', async () => {
    // Left half transparent, right half opaque red.
    const file = path.join(fixtures, 'half.png');
    execFileSync('convert', ['-size', '200x100', 'xc:none', '-fill', '#e01010', '-draw', 'rectangle 100,0 199,99', `PNG32:${file}`]);
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [file]);
    const rect = await drawn(editor, 'half.png');
    assert.equal(rect.scale, 1);
    const checker = await checkerboard(editor);
    const points = [];
    for (let i = 0; i < 12; i++) {
      const x = rect.x + 3 + i * 7.5;
      const y = rect.y + 4 + i * 7.7;
      points.push([[x, y], checker(x, y)], [[rect.x + 110 + i * 7, y], [224, 16, 16]]);
    }
    await assertColours(editor, points, 0);
  });

  test('a canvas turned by Image > Transform > Rotate 90° ↻ is drawn anew at its new size, and at the old one when stepped back', async () => {
    // A quarter turn clockwise takes (x, y) to (height − 1 − y, x): the red
    // right half goes to the bottom.
    const sized = (width, height) =>
      waitFor(async () => {
        const r = await drawn(editor, 'half.png');
        return r.width === width && r.height === height && r;
      }, { what: `the picture drawn at ${width} × ${height}` });
    await chooseMenu(editor, ['Image', 'Transform', 'Rotate 90° ↻']);
    let rect = await sized(100, 200);
    let checker = await checkerboard(editor);
    const points = [];
    for (let i = 0; i < 8; i++) {
      points.push([[rect.x + 5 + i * 12, rect.y + 110 + i * 11], [224, 16, 16]]);
      const [x, y] = [rect.x + 5 + i * 12, rect.y + 4 + i * 11];
      points.push([[x, y], checker(x, y)]);
    }
    await assertColours(editor, points, 0);

    await chooseMenu(editor, ['Edit', 'Step Backward']);
    rect = await sized(200, 100);
    checker = await checkerboard(editor);
    const back = [];
    for (let i = 0; i < 8; i++) {
      const [x, y] = [rect.x + 4 + i * 11, rect.y + 5 + i * 12];
      back.push([[x, y], checker(x, y)], [[rect.x + 110 + i * 11, y], [224, 16, 16]]);
    }
    await assertColours(editor, back, 0);
  });

  test('a stroke on a picture shown scaled down is drawn where it went, and nowhere else', async () => {
    const file = path.join(fixtures, 'wide.png');
    execFileSync('convert', ['-size', '3000x2000', 'xc:white', file]);
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [file]);
    let rect = await drawn(editor, 'wide.png');
    assert.ok(rect.scale < 0.6, `scaled to ${rect.scale}`);
    // The default hard round brush, 15 px, made large enough to see at this scale.
    await editor.call(`const { BrushPresetUtil } = await import('/features/brush/brush-presets.js');
      const preset = JSON.parse(JSON.stringify(BrushPresetUtil.defaultBrushPreset));
      preset.Brsh.v.diameter.v.val = 60;
      window.quillavent.appData.brushPresets.activeBrushPreset = preset;`);
    // Across the middle, from a quarter to three quarters of the width.
    const y = Math.round(rect.y + rect.height / 2);
    const at = (fx) => ({ type: 'pointerMove', duration: 20, origin: 'viewport', x: Math.round(rect.x + rect.width * fx), y });
    const moves = [];
    for (let fx = 0.25; fx <= 0.75; fx += 0.025) moves.push(at(fx));
    await editor.driver.request('POST', `${editor.session}/actions`, {
      actions: [{
        type: 'pointer', id: 'painter', parameters: { pointerType: 'mouse' },
        actions: [{ ...at(0.25), duration: 0 }, { type: 'pointerDown', button: 0 }, ...moves, { type: 'pointerUp', button: 0 }],
      }],
    });
    await waitFor(() => editor.exec('return window.quillavent.getCurrentDoc().modified'), { what: 'the document to be modified' });
    rect = await drawn(editor, 'wide.png');
    const dark = [0, 0, 0];
    const white = [255, 255, 255];
    const expectations = [];
    for (const fx of [0.3, 0.4, 0.5, 0.6, 0.7]) expectations.push([[rect.x + rect.width * fx, y], dark]);
    for (const [fx, fy] of [[0.1, 0.5], [0.9, 0.5], [0.5, 0.2], [0.5, 0.8], [0.05, 0.05], [0.95, 0.95]]) {
      expectations.push([[rect.x + rect.width * fx, rect.y + rect.height * fy], white]);
    }
    await assertColours(editor, expectations, 40);
  });

  test('a tab closed while a dialog previews on its picture closes the dialog, and the picture’s pixels go', async () => {
    const file = path.join(fixtures, 'closing.png');
    execFileSync('convert', ['-size', '64x48', 'gradient:#102030-#f0e0d0', file]);
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [file]);
    await drawn(editor, 'closing.png');
    const open = await editor.exec('window.__closing = window.quillavent.getCurrentDoc(); return window.quillavent.documents.length');
    const dialogUp = () => editor.exec(`return !!document.querySelector('.qv-dialog[data-route="parameters-UnsM"]')`);
    await chooseMenu(editor, ['Filter', 'Sharpen', 'Unsharp Mask...']);
    await waitFor(dialogUp, { what: 'the Unsharp Mask dialog' });
    await editor.click('.qv-doc-tab.qv-active .qv-doc-tab-close');
    await waitFor(async () => (await editor.exec('return window.quillavent.documents.length')) === open - 1, { what: 'the tab to close' });
    assert.equal(await dialogUp(), false);
    const closed = await editor.exec(`const doc = window.__closing; window.__closing = null;
      return { layer: doc.layers[0].buffer.length, waiting: doc.history.changing, current: window.quillavent.getCurrentDoc()?.name };`);
    assert.deepEqual(closed, { layer: 0, waiting: false, current: 'wide.png' });
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });

  test('a picture too large for the page is refused with a notice, and the editor goes on working', async () => {
    const huge = await blackGreyPng(path.join(fixtures, 'huge.png'), 30000, 30000);
    const before = await editor.exec('return window.quillavent.documents.length');
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [huge]);
    await waitFor(async () => (await toasts(editor)).some((t) => t.startsWith('huge.png: This picture')), { what: 'the notice' });
    assert.ok((await toasts(editor)).includes('huge.png: This picture is too large to open: 30000 × 30000 pixels. The editor opens pictures of up to 268 megapixels.'));
    assert.equal(await editor.exec('return window.quillavent.documents.length'), before);
    const small = path.join(fixtures, 'after.png');
    execFileSync('convert', ['-size', '64x48', 'xc:#2080c0', small]);
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [small]);
    const rect = await drawn(editor, 'after.png');
    await assertColours(editor, [[[rect.x + 32, rect.y + 24], [32, 128, 192]]], 0);
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
