// Opening PNG and JPEG files the ways a user does (the command line, the Open
// dialog, a drop, the recent list) and seeing them drawn in their tabs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, freshHome, root, waitFor } from './lib/editor.mjs';
import { dragFile, towardsEditor } from './lib/drag-file.mjs';
import { answerFileChooser } from './lib/file-chooser.mjs';
import { assertScreen, pictureDrawn } from './lib/picture.mjs';

const fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-docs-'));
after(() => fs.rmSync(fixtures, { recursive: true, force: true }));

// Four flat quadrants of distinct colours, made by another program.
const QUADRANTS = ['#d02010', '#10b040', '#2040e0', '#f0e8d0'];
function quadrantImage(name, width, height, extra = []) {
  const file = path.join(fixtures, name);
  const [w, h] = [width / 2, height / 2];
  execFileSync('convert', [
    '-size', `${width}x${height}`, `xc:${QUADRANTS[0]}`,
    '-fill', QUADRANTS[1], '-draw', `rectangle ${w},0 ${width - 1},${h - 1}`,
    '-fill', QUADRANTS[2], '-draw', `rectangle 0,${h} ${w - 1},${height - 1}`,
    '-fill', QUADRANTS[3], '-draw', `rectangle ${w},${h} ${width - 1},${height - 1}`,
    ...extra, file,
  ]);
  return file;
}

// The file's own pixels, as the other program reads them.
function filePixels(file) {
  const [w, h] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 28 });
  return { width: w, height: h, pixel: (x, y) => [...rgb.subarray((y * w + x) * 3, (y * w + x) * 3 + 3)] };
}

const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

// Screenshot pixels at points of the document against the file's own pixels
// (points given as fractions of the document's size).
async function assertShows(editor, file, { tolerance, points }) {
  const rect = await pictureDrawn(editor, { name: path.basename(file) });
  const source = filePixels(file);
  await assertScreen(editor, (shot) => {
    for (const [fx, fy] of points) {
      const x = Math.floor(fx * source.width);
      const y = Math.floor(fy * source.height);
      const seen = shot.pixel(Math.floor(rect.x + x * rect.scale), Math.floor(rect.y + y * rect.scale));
      if (!near(seen, source.pixel(x, y), tolerance)) return `${path.basename(file)} at ${x},${y}: ${seen} vs ${source.pixel(x, y)}`;
    }
    return null;
  }, 'the screen to show the document');
  return rect;
}

const tabNames = (editor) => editor.exec('return [...document.querySelectorAll(".qv-doc-tab")].map((t) => [t.textContent, t.classList.contains("qv-active")])');
const toasts = (editor) => editor.exec('return [...document.querySelectorAll(".qv-toast")].map((t) => t.textContent)');
const uncaught = (editor) => editor.exec('return window.quillaventDiagnostics.uncaughtErrors');
const QUADRANT_CENTRES = [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75], [0.1, 0.9]];

describe('files named on the command line', () => {
  let editor;
  let png;
  let jpeg;
  let large;
  before(async () => {
    png = quadrantImage('quadrants.png', 240, 160);
    jpeg = quadrantImage('photo.jpg', 320, 192, ['-quality', '92']);
    large = quadrantImage('large.png', 3000, 2400);
    editor = await Editor.start({ args: [png, jpeg, large] });
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  test('open as tabs in order, the last current', async () => {
    await waitFor(async () => (await tabNames(editor)).length === 3, { what: 'three tabs' });
    assert.deepEqual(await tabNames(editor), [['quadrants.png', false], ['photo.jpg', false], ['large.png', true]]);
  });

  test('a picture larger than the view is fitted and centred', async () => {
    const rect = await assertShows(editor, large, { tolerance: 3, points: QUADRANT_CENTRES });
    const host = await editor.exec('const r = document.querySelector(".qv-canvas-host").getBoundingClientRect(); return {x: r.x, y: r.y, width: r.width, height: r.height}');
    assert.ok(rect.scale < 1);
    assert.ok(rect.width <= host.width + 0.5 && rect.height <= host.height + 0.5);
    assert.ok(Math.abs(rect.width - host.width) <= 1 || Math.abs(rect.height - host.height) <= 1, 'it fills one side');
    assert.ok(Math.abs(rect.x + rect.width / 2 - (host.x + host.width / 2)) <= 1);
    assert.ok(Math.abs(rect.y + rect.height / 2 - (host.y + host.height / 2)) <= 1);
  });

  test('clicking a tab shows its document at its own size, pixel for pixel', async () => {
    await editor.click('.qv-doc-tab:nth-child(1)');
    const rect = await assertShows(editor, png, { tolerance: 0, points: [...QUADRANT_CENTRES, [0, 0], [0.999, 0.999]] });
    assert.equal(rect.scale, 1);
    assert.deepEqual([rect.width, rect.height], [240, 160]);
    await editor.click('.qv-doc-tab:nth-child(2)');
    await assertShows(editor, jpeg, { tolerance: 6, points: QUADRANT_CENTRES });
    assert.deepEqual((await tabNames(editor)).map(([, active]) => active), [false, true, false]);
  });

  test('closing the current tab makes the next one current, or the one before at the end', async () => {
    await editor.click('.qv-doc-tab:nth-child(2) .qv-doc-tab-close');
    await waitFor(async () => (await tabNames(editor)).length === 2, { what: 'the tab to close' });
    assert.deepEqual(await tabNames(editor), [['quadrants.png', false], ['large.png', true]]);
    await assertShows(editor, large, { tolerance: 3, points: QUADRANT_CENTRES });
    await editor.click('.qv-doc-tab:nth-child(2) .qv-doc-tab-close');
    await waitFor(async () => (await tabNames(editor)).length === 1, { what: 'the tab to close' });
    await assertShows(editor, png, { tolerance: 0, points: QUADRANT_CENTRES });
    await editor.click('.qv-doc-tab .qv-doc-tab-close');
    // The home screen shows at once; the canvas leaves on the next frame.
    await waitFor(
      () => editor.exec('return !document.querySelector(".qv-home").hidden && document.querySelectorAll(".qv-canvas-view").length === 0'),
      { what: 'the home screen without a canvas' },
    );
    assert.deepEqual(await uncaught(editor), []);
  });
});

describe('opening files while the editor runs', () => {
  let editor;
  before(async () => {
    editor = await Editor.start({ env: { GTK_USE_PORTAL: '0' } });
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  test('the home screen’s Open button shows the Open dialog and opens the chosen file', async () => {
    const file = quadrantImage('chosen.png', 100, 60);
    await editor.click('.qv-home-actions .qv-button:nth-child(2)');
    await answerFileChooser(editor, 'Open Image', file);
    await assertShows(editor, file, { tolerance: 0, points: QUADRANT_CENTRES });
    assert.equal(await editor.exec('return document.querySelector(".qv-home").hidden'), true);
  });

  test('a file dropped on the window opens, and one only dragged across it does not', async () => {
    const passing = quadrantImage('passing.png', 64, 48);
    const file = quadrantImage('dropped.jpg', 128, 96, ['-quality', '95']);
    const before = await tabNames(editor);
    // Over the editor and back onto the source, where that drag ends without a drop.
    await dragFile(editor, passing, [...towardsEditor, 'accepted', ...towardsEditor.slice().reverse(), [1680, 180]], fixtures);
    await dragFile(editor, file, [...towardsEditor, 'accepted'], fixtures);
    await assertShows(editor, file, { tolerance: 6, points: QUADRANT_CENTRES });
    assert.deepEqual((await tabNames(editor)).map(([name]) => name), [...before.map(([name]) => name), 'dropped.jpg']);
  });

  // A large JPEG is decoded in bands of rows side by side; put together they
  // must be the engine's own whole decode, byte for byte. The second file has
  // a later scan of one component, which the bands refuse, so it is decoded whole.
  test('a large JPEG opens with every row in its place, also one that cannot be cut', async () => {
    const photo = path.join(fixtures, 'large-photo.jpg');
    execFileSync('convert', ['-size', '3000x2000', 'gradient:#103060-#f0d070', '-attenuate', '0.4', '+noise', 'Gaussian',
      '-quality', '90', '-sampling-factor', '2x2', photo]);
    const bytes = fs.readFileSync(photo);
    const rescanned = path.join(fixtures, 'large-rescanned.jpg');
    const secondScan = Buffer.from([0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, ...new Array(32).fill(0)]);
    fs.writeFileSync(rescanned, Buffer.concat([bytes.subarray(0, bytes.length - 2), secondScan, bytes.subarray(bytes.length - 2)]));
    for (const file of [photo, rescanned]) {
      const name = path.basename(file);
      await editor.exec('window.quillavent.openFilePaths(arguments[0])', [file]);
      await pictureDrawn(editor, { name, timeout: 60000 });
      const r = await editor.call(`
        const [file, name] = args;
        const doc = window.quillavent.documents.find((d) => d.name === name);
        const { getEngine } = await import('/core/wasm-engine.js');
        const whole = getEngine().decodeJpeg(await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file })).buffer;
        const opened = doc.layers[0].buffer;
        let first = -1;
        for (let i = 0; i < whole.length && first < 0; i++) if (opened[i] !== whole[i]) first = i;
        return { size: [doc.width, doc.height], lengths: [opened.length, whole.length], firstDifferentRow: first < 0 ? null : Math.floor(first / (doc.width * 4)) };`, file, name);
      assert.deepEqual(r.value, { size: [3000, 2000], lengths: [3000 * 2000 * 4, 3000 * 2000 * 4], firstDifferentRow: null }, name);
    }
    assert.deepEqual(await toasts(editor), []);
  });

  test('a truncated PNG and a text file each give their notice, and the editor goes on working', async () => {
    const good = quadrantImage('good.png', 64, 64);
    const whole = fs.readFileSync(good);
    const truncated = path.join(fixtures, 'truncated.png');
    fs.writeFileSync(truncated, whole.subarray(0, Math.floor(whole.length / 2)));
    const notes = path.join(fixtures, 'notes.png');
    fs.writeFileSync(notes, 'Shopping list: bread, eggs\n');
    const before = (await tabNames(editor)).length;
    // As the host announces files named to a running editor.
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [truncated, notes]);
    await waitFor(async () => (await toasts(editor)).length >= 2, { what: 'two notices' });
    assert.deepEqual(await toasts(editor), ['truncated.png: An error occurred while processing this file.', 'notes.png: Unknown file format: "Shop"']);
    assert.equal((await tabNames(editor)).length, before);
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [good]);
    await assertShows(editor, good, { tolerance: 0, points: QUADRANT_CENTRES });
    assert.deepEqual(await uncaught(editor), []);
  });
});

test('the recent list keeps the five newest files, newest first, across runs', async () => {
  const files = ['one', 'two', 'three', 'four', 'five', 'six'].map((n, i) => quadrantImage(`${n}.png`, 40 + i, 30));
  const home = freshHome();
  let editor = await Editor.start({ args: files, home });
  try {
    await editor.waitForInterface();
    await waitFor(async () => (await tabNames(editor)).length === 6, { what: 'six tabs' });
    const settings = path.join(editor.dataDir, 'settings.json');
    const expected = files.slice(1).reverse();
    await waitFor(() => fs.existsSync(settings) && JSON.parse(fs.readFileSync(settings, 'utf8')).recentFiles?.[0]?.path === expected[0], {
      what: 'the recent files on disk',
    });
    assert.deepEqual(JSON.parse(fs.readFileSync(settings, 'utf8')).recentFiles.map((e) => e.path), expected);
  } finally {
    await editor.stop({ keepHome: true });
  }
  editor = await Editor.start({ home });
  try {
    await editor.waitForInterface();
    const listed = await editor.exec('return [...document.querySelectorAll(".qv-home-recent-entry")].map((b) => b.textContent)');
    assert.deepEqual(listed, ['six.png', 'five.png', 'four.png', 'three.png', 'two.png']);
    await editor.click('.qv-home-recent li:nth-child(3) .qv-home-recent-entry');
    await assertShows(editor, files[3], { tolerance: 0, points: QUADRANT_CENTRES });
  } finally {
    await editor.stop();
  }
});
