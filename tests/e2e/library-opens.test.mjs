// Libraries opened the ways a user opens files, in the real window: swatch
// exchange files (.ase) from the command line, the Open dialog and a drop,
// each colour kept at its value and shown and painted at its nearest level;
// the notices of files that are empty, unknown, or add nothing new; the same
// library opened twice adding nothing the second time; and libraries whose
// names the host will not keep, shown so in the Resource Manager.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { dragFile, towardsEditor } from './lib/drag-file.mjs';
import { Editor, freshHome, root, waitFor } from './lib/editor.mjs';
import { answerFileChooser } from './lib/file-chooser.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { answerKeepQuestion, managerRows, openResourceManager } from './lib/resource-manager.mjs';

const fixtures = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-library-opens-'));
after(() => fs.rmSync(fixtures, { recursive: true, force: true }));
const put = (name, bytes) => {
  fs.writeFileSync(path.join(fixtures, name), bytes);
  return path.join(fixtures, name);
};

// A swatch exchange file of RGB colours, channels given from 0 to 1.
function swatchExchange(colours) {
  const blocks = colours.map(([name, rgb]) => {
    const body = Buffer.alloc(2 + (name.length + 1) * 2 + 4 + 12 + 2);
    body.writeUInt16BE(name.length + 1, 0);
    [...name].forEach((ch, i) => body.writeUInt16BE(ch.charCodeAt(0), 2 + i * 2));
    let at = 2 + (name.length + 1) * 2;
    at = body.write('RGB ', at, 'latin1') + at;
    for (const v of rgb) at = body.writeFloatBE(v, at);
    const head = Buffer.alloc(6);
    head.writeUInt16BE(1, 0);
    head.writeUInt32BE(body.length, 2);
    return Buffer.concat([head, body]);
  });
  const header = Buffer.alloc(12);
  header.write('ASEF', 0, 'latin1');
  header.writeUInt32BE(0x00010000, 4);
  header.writeUInt32BE(colours.length, 8);
  return Buffer.concat([header, ...blocks]);
}

// 341 colours whose red sits 0.0031 below a level (203.9969 for level 204),
// green 0.4 above one and blue on one; `shift` tells the books apart.
function book(prefix, shift) {
  return Array.from({ length: 341 }, (_, i) => [
    `${prefix} ${i}`,
    [(((i + shift) % 255) + 1 - 0.0031) / 255, (((i * 7 + shift) % 255) + 0.4) / 255, ((i * 13) % 256) / 255],
  ]);
}

// What the store must hold for a colour: the stored 32-bit value times 255.
const stored = (v) => Math.fround(v) * 255;
const level = (v) => Math.floor(stored(v) + 0.5);

const swatchState = (editor) =>
  editor.exec(`const d = quillavent.appData;
    return { roots: d.swatchPresets.map((n) => [n[0], n[2].map((c) => [c[0], c[1]])]),
      foreground: d.foregroundColor, gradients: d.gradientPresets.length };`);

// Every notice shown from now on, in order (the window shows only the last few).
const recordNotices = (editor) =>
  editor.exec(`window.__notices = [...document.querySelectorAll('.qv-toast')].map((t) => t.textContent);
    new MutationObserver((records) => { for (const r of records) for (const n of r.addedNodes)
      if (n.classList?.contains('qv-toast')) window.__notices.push(n.textContent); })
      .observe(document.querySelector('.qv-toast-host'), { childList: true });`);
const notices = (editor) => editor.exec('return window.__notices');

// Opens the paths as the host announces files named to a running editor, and
// answers the notices shown since.
async function openAndHear(editor, paths, until) {
  const from = (await notices(editor)).length;
  await editor.exec('window.quillavent.openFilePaths(arguments[0])', paths);
  return waitFor(async () => {
    const heard = (await notices(editor)).slice(from);
    return until(heard) && heard;
  }, { what: `the notices of ${paths.map((p) => path.basename(p)).join(', ')}` });
}

describe('libraries opened from every open path', () => {
  const home = freshHome();
  const books = {
    cli: { file: put('book-cli.ase', swatchExchange(book('C', 0))), colours: book('C', 0) },
    dialog: { file: put('book-dialog.ase', swatchExchange(book('O', 40))), colours: book('O', 40) },
    drop: { file: put('book-drop.ase', swatchExchange(book('D', 90))), colours: book('D', 90) },
  };
  const dusk = put('dusk.ase', fs.readFileSync(path.join(root, 'tests/data/presets/swatches-dusk.ase')));
  let editor;
  before(async () => {
    editor = await Editor.start({ home, args: [books.cli.file, dusk], env: { GTK_USE_PORTAL: '0' } });
    await editor.waitForInterface();
    await recordNotices(editor);
    // Yes, so that later libraries are kept (or refused by the host).
    await answerKeepQuestion(editor, 'Return');
  });
  after(() => editor?.stop());

  // The book's folder as the store holds it, its chips as the panel shows them.
  async function assertBookExact(name, colours) {
    const state = await waitFor(async () => {
      const now = await swatchState(editor);
      return now.roots.some(([root]) => root === name) && now;
    }, { what: `the swatches of ${name}` });
    const [, nodes] = state.roots.find(([root]) => root === name);
    assert.equal(nodes.length, 341);
    nodes.forEach(([label, colour], i) => {
      assert.equal(label, colours[i][0]);
      assert.deepEqual([colour.h, colour.l, colour.O], colours[i][1].map(stored), label);
    });
    const chips = await editor.exec(`return Object.fromEntries([...document.querySelectorAll('.qv-swatch-chip')]
      .map((c) => [c.title, getComputedStyle(c).backgroundColor]));`);
    for (const [label, rgb] of colours) assert.equal(chips[label], `rgb(${rgb.map(level).join(', ')})`, label);
  }

  test('an .ase named on the command line opens with its 341 colours exact, and so does a real one', async () => {
    await editor.click('.qv-panel-tab[data-panel-id="1"]');
    await assertBookExact('book-cli', books.cli.colours);
    const state = await swatchState(editor);
    const duskNodes = state.roots.find(([n]) => n === 'dusk')?.[1];
    assert.equal(duskNodes?.length, 14);
    // Its channels are the file's floats times 255, fractions and all.
    const bytes = fs.readFileSync(dusk);
    let at = 12;
    for (const [label, colour] of duskNodes) {
      const length = bytes.readUInt32BE(at + 2);
      const units = bytes.readUInt16BE(at + 6);
      const values = at + 8 + units * 2 + 4;
      const want = [0, 4, 8].map((o) => bytes.readFloatBE(values + o) * 255);
      assert.deepEqual([colour.h, colour.l, colour.O], want, label);
      at += 6 + length;
    }
    const heard = await notices(editor);
    assert.ok(heard.every((t) => !/Unknown file format|error/.test(t)), heard.join(' | '));

    // A chip whose red is stored as 203.9969 paints with 204.
    const [label, rgb] = books.cli.colours[203];
    assert.equal(stored(rgb[0]).toFixed(4), '203.9969');
    await editor.click(`.qv-swatch-chip[title="${label}"]`);
    assert.equal((await swatchState(editor)).foreground, (204 << 16) | (level(rgb[1]) << 8) | level(rgb[2]));
  });

  test('an .ase chosen in the Open dialog opens with its colours exact', async () => {
    await chooseMenu(editor, ['File', 'Open...']);
    await answerFileChooser(editor, 'Open Image', books.dialog.file);
    await assertBookExact('book-dialog', books.dialog.colours);
  });

  test('an .ase dropped on the window opens with its colours exact', async () => {
    await dragFile(editor, books.drop.file, [...towardsEditor, 'accepted'], fixtures);
    await assertBookExact('book-drop', books.drop.colours);
  });

  test('an empty file and one of unknown bytes are named, their signature shown as text', async () => {
    const empty = put('empty.bin', Buffer.alloc(0));
    const junk = put('junk.bin', Buffer.from([0xfe, 0x3b, 0x4f, 0x9d, 0x00, 0x11]));
    const heard = await openAndHear(editor, [empty, junk], (h) => h.length >= 2);
    assert.deepEqual(heard, ['empty.bin: The file is empty.', 'junk.bin: Unknown file format: FE 3B 4F 9D']);
  });

  test('the same library opened again adds nothing and says so', async () => {
    const grd = fs.readFileSync(path.join(root, 'src/resources/basic/extra_gradients.grd'));
    const before = await swatchState(editor);
    assert.deepEqual(await openAndHear(editor, [put('extra.grd', grd)], (h) => h.length > 0), ['Gradient added.']);
    const added = await swatchState(editor);
    assert.ok(added.gradients > before.gradients);
    // The same bytes under other names: a gradient library and a swatch book.
    const again = [put('extra copy.grd', grd), put('book-cli again.ase', fs.readFileSync(books.cli.file))];
    assert.deepEqual(await openAndHear(editor, again, (h) => h.length >= 2), [
      'Nothing was new in “extra copy.grd”; nothing was added.',
      'Nothing was new in “book-cli again.ase”; nothing was added.',
    ]);
    const state = await swatchState(editor);
    assert.equal(state.gradients, added.gradients);
    assert.deepEqual(state.roots, added.roots);
  });

  test('a swatch library whose folder is already there says nothing was new, not that swatches were added', async () => {
    // Other bytes under a folder name the store has: it keeps the folder it has.
    const other = put('dusk.ase', swatchExchange([['Dawn', [1, 0.5, 0]]]));
    const before = await swatchState(editor);
    assert.deepEqual(await openAndHear(editor, [other], (h) => h.length > 0), ['Nothing was new in “dusk.ase”; nothing was added.']);
    assert.deepEqual((await swatchState(editor)).roots, before.roots);
  });

  test('libraries the host will not keep show as not kept in the Resource Manager, with its reason', async () => {
    const reserved = put('con.grd', fs.readFileSync(path.join(root, 'tests/data/presets/gradients-kiwi.grd')));
    const longName = `${'g'.repeat(117)}.grd`;
    const long = put(longName, fs.readFileSync(path.join(root, 'tests/data/presets/gradients-35.grd')));
    await openAndHear(editor, [reserved, long], (h) => h.includes(`Could not save ${longName}`));
    await openResourceManager(editor);
    const rows = await waitFor(async () => {
      const now = await managerRows(editor);
      return now.kept.some(([name]) => name === longName) && now;
    }, { what: 'the refused rows' });
    const row = (name) => rows.kept.find(([n]) => n === name);
    assert.deepEqual(row('con.grd').slice(0, 2), ['con.grd', 'Gradient']);
    assert.equal(row('con.grd')[3], 'Not kept: invalid resource name "con.grd"');
    assert.equal(row(longName)[3], `Not kept: invalid resource name "${longName}"`);
    // A library the host did keep says nothing of the kind.
    assert.equal(row('book-cli.ase').length, 3, JSON.stringify(row('book-cli.ase')));
  });
});
