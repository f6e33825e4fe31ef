import assert from 'node:assert/strict';
import fs from 'node:fs';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { FileFormatRegistry } from '../../src/document/formats/registry/file-format-registry.js';
import { FileContentError, FileLoader, FileProcessor, registerPresetRoute } from '../../src/ui/shell/file-loader.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();
const english = JSON.parse(fs.readFileSync(new URL('../../src/core/i18n/locales/en.json', import.meta.url), 'utf8'));
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: english } });

const png = FileFormatRegistry.getFormat('PNG');
const pixels = new Uint8Array([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9]);
const pngFile = png.encode([pixels], 0, 2, 2);
const text = (s) => new TextEncoder().encode(s);
const ERROR = 'An error occurred while processing this file.';
const failed = (name) => `${name}: ${ERROR}`;

let toasts;
let opened;
let commands;
// A stand-in controller: what the loader hands on, and the commands it sends.
const app = {
  onDocumentOpened: (doc, spec) => opened.push([doc, spec]),
  dispatchUiCommand: (kind, fields) => commands.push([kind, fields]),
};
const loader = () => new FileLoader(app);

beforeEach(() => {
  toasts = [];
  opened = [];
  commands = [];
  setToastPresenter((message, ms) => toasts.push([message, ms]));
});
afterEach(() => setToastPresenter(null));

describe('FileProcessor.processLoadedBytes', () => {
  test('a PNG opens as a one-layer document named for the file', async () => {
    assert.equal(await FileProcessor.processLoadedBytes({ name: 'red.png', path: '/p/red.png' }, pngFile, loader()), true);
    assert.equal(opened.length, 1);
    const [doc, spec] = opened[0];
    assert.equal(spec.path, '/p/red.png');
    assert.deepEqual([doc.name, doc.width, doc.height, doc.layers.length, doc.filePath], ['red.png', 2, 2, 1, '/p/red.png']);
    assert.deepEqual(doc.getRasterData(), pixels);
    assert.deepEqual(toasts, []);
  });

  test('a raster callback takes the document instead of a new tab', async () => {
    const got = [];
    await FileProcessor.processLoadedBytes({ name: 'x.png' }, pngFile, loader(), (doc) => got.push(doc));
    assert.equal(got.length, 1);
    assert.equal(opened.length, 0);
  });

  const failures = [
    ['a truncated PNG', pngFile.subarray(0, pngFile.length - 30), failed('f')],
    ['a PNG with a damaged header', Uint8Array.from([...pngFile.subarray(0, 16), 0, 0, 0, 0, ...pngFile.subarray(20)]), failed('f')],
    ['a JPEG start and nothing else', new Uint8Array([0xff, 0xd8, 0xff, 0xe0]), failed('f')],
    ['a text file', text('hello, world'), 'f: Unknown file format: "hell"'],
    ['a file shorter than four bytes', text('ab'), 'f: Unknown file format: "ab"'],
    ['an empty file', new Uint8Array(0), 'f: The file is empty.'],
    // A signature that is no text shows as its byte values.
    ['control characters in the id', new Uint8Array([1, 2, 3, 4, 5]), 'f: Unknown file format: 01 02 03 04'],
    ['bytes past ASCII in the id', new Uint8Array([0xfe, 0x3b, 0x4f, 0x9d, 0]), 'f: Unknown file format: FE 3B 4F 9D'],
    ['a preset kind nothing opens yet', new Uint8Array([0, 1, 0, 3, 0, 0]), 'f: Unknown file format: "aco"'],
  ];
  for (const [what, bytes, notice] of failures) {
    test(`${what} ends in one notice for 10 s and never throws`, async () => {
      assert.equal(await FileProcessor.processLoadedBytes({ name: 'f' }, bytes, loader()), false);
      assert.deepEqual(toasts, [[notice, 10000]]);
      assert.equal(opened.length, 0);
    });
  }

  test('a picture larger than the page may hold is refused by its header alone, with a notice that says so', async () => {
    // The signature and a header chunk naming 30000 × 30000 pixels, nothing more.
    const header = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52,
      0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30, 8, 6, 0, 0, 0, 0, 0, 0, 0]);
    assert.equal(await FileProcessor.processLoadedBytes({ name: 'huge.png' }, header, loader()), false);
    assert.deepEqual(toasts, [['huge.png: This picture is too large to open: 30000 × 30000 pixels. The editor opens pictures of up to 268 megapixels.', 10000]]);
    assert.equal(opened.length, 0);
    // Just inside the limit, the same header goes on to the decoder, which finds the data missing.
    toasts.length = 0;
    header.set([0, 0, 0x40, 0, 0, 0, 0x40, 0], 16);
    assert.equal(await FileProcessor.processLoadedBytes({ name: 'big.png' }, header, loader()), false);
    assert.deepEqual(toasts, [[failed('big.png'), 10000]]);
  });

  test('a failure after decoding is reported the same way', async () => {
    const failing = new FileLoader({ onDocumentOpened: () => Promise.reject(new Error('no room')) });
    assert.equal(await FileProcessor.processLoadedBytes({ name: 'a.png' }, pngFile, failing), false);
    assert.deepEqual(toasts, [[failed('a.png'), 10000]]);
  });

  test('a preset library goes to its kind’s route, offered for keeping only when the user opened it', async () => {
    const routed = [];
    registerPresetRoute('grd', { open: (bytes, spec) => routed.push([bytes.length, spec.name]) });
    registerPresetRoute('tpl', { keepable: false, open: () => routed.push('tpl') });
    const grd = text('8BGR\u0000\u0005');
    await FileProcessor.processLoadedBytes({ name: 'g.grd', userFile: true }, grd, loader());
    await FileProcessor.processLoadedBytes({ name: 'seed.grd', suppressPresetAddedAlert: true, userFile: true }, grd, loader());
    await FileProcessor.processLoadedBytes({ name: 'kept.grd' }, grd, loader());
    await FileProcessor.processLoadedBytes({ name: 't.tpl', userFile: true }, text('8BTP\u0000\u0000\u0000\u0003'), loader());
    assert.deepEqual(routed, [[6, 'g.grd'], [6, 'seed.grd'], [6, 'kept.grd'], 'tpl']);
    assert.equal(commands.length, 1);
    assert.equal(commands[0][0], 'confirmPersistStartupResource');
    assert.equal(commands[0][1].storageEntryName, 'g.grd');
    assert.deepEqual(commands[0][1].fileByteBuffer, grd);
    assert.deepEqual(toasts, []);
  });

  test('a route that throws gives the notice naming the file, and the file is not offered for keeping', async () => {
    const pat = text('8BPT\u0000\u0001');
    registerPresetRoute('pat', { open: () => { throw new Error('bad library'); } });
    assert.equal(await FileProcessor.processLoadedBytes({ name: 'p.pat', userFile: true }, pat, loader()), false);
    // A fault of the content that the user can act on is told with the notice.
    registerPresetRoute('pat', { open: () => { throw new FileContentError('The pattern is cut short.'); } });
    assert.equal(await FileProcessor.processLoadedBytes({ url: 'kept/q.pat' }, pat, loader()), false);
    // The caller that reports failures itself gets none.
    assert.equal(await FileProcessor.processLoadedBytes({ name: 'r.pat', quietFailure: true }, pat, loader()), false);
    assert.deepEqual(toasts, [[failed('p.pat'), 10000], [`${failed('q.pat')} The pattern is cut short.`, 10000]]);
    assert.deepEqual(commands, []);
  });
});

describe('FileLoader', () => {
  let reads;
  beforeEach(() => {
    reads = [];
    globalThis.window = {
      __QUILLAVENT__: {
        core: {
          async invoke(command, args) {
            if (command === 'open_files') return [{ name: 'b.png', path: '/d/b.png' }, { name: 'a.png', path: '/d/a.png' }];
            assert.equal(command, 'read_file_raw');
            reads.push(args.path);
            // Slower for the first file: order must still hold.
            await new Promise((r) => setTimeout(r, args.path.endsWith('b.png') ? 30 : 0));
            if (args.path.endsWith('missing.png')) throw 'No such file or directory (os error 2)';
            return pngFile;
          },
        },
      },
    };
  });
  afterEach(() => delete globalThis.window);

  test('opens picked files one after another in the order picked', async () => {
    await loader().pickLocalFiles({ imagesOnly: true });
    assert.deepEqual(reads, ['/d/b.png', '/d/a.png']);
    assert.deepEqual(opened.map(([doc, spec]) => [doc.name, spec.path, spec.userFile]), [
      ['b.png', '/d/b.png', true],
      ['a.png', '/d/a.png', true],
    ]);
  });

  test('a file the host cannot read gives the error notice and the next still opens', async () => {
    await loader().openPaths(['/d/missing.png', '/d/a.png']);
    assert.deepEqual(toasts, [[failed('missing.png'), 10000]]);
    assert.deepEqual(opened.map(([doc]) => doc.name), ['a.png']);
  });
});
