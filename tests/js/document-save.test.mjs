// Writing a document to disk, apart from the window: which format a name
// asks for, what Save As and Export As make of the document, and what a
// failed or refused write leaves (the host answers as save_file does).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { Rect } from '../../src/core/rect.js';
import { Document } from '../../src/document/model/document.js';
import { formatOfPath, proposedFileName, saveDocumentWithNotice, writeDocumentFile } from '../../src/ui/shell/document-save.js';
import { engineForTests } from './helpers/engine.mjs';

const engine = await engineForTests();
const english = JSON.parse(fs.readFileSync(new URL('../../src/core/i18n/locales/en.json', import.meta.url), 'utf8'));
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: english } }, 'en');

function picture(alpha = 255) {
  const buffer = new Uint8Array(4 * 3 * 4);
  for (let i = 0; i < buffer.length; i += 4) buffer.set([i * 5, 255 - i * 5, 40, alpha], i);
  const doc = Document.fromLayerFrames([{ rect: new Rect(0, 0, 4, 3), buffer }], { name: 'shot.png' });
  doc.modified = true;
  return doc;
}

let writes;
let answer;
let toasts;
beforeEach(() => {
  writes = [];
  answer = () => null;
  toasts = [];
  setToastPresenter((text) => toasts.push(text));
  globalThis.window = {
    __QUILLAVENT__: {
      core: {
        async invoke(command, body, options) {
          assert.equal(command, 'save_file');
          writes.push({ path: decodeURIComponent(options.headers['X-Quillavent-Path']), bytes: body.slice() });
          return answer();
        },
      },
    },
  };
});
afterEach(() => {
  delete globalThis.window;
  setToastPresenter(null);
});

describe('the format a name asks for', () => {
  test('by its last extension, in any case; anything else is none', () => {
    const cases = [
      ['/a/b.png', 'PNG'], ['/a/b.PNG', 'PNG'], ['/a/b.jpg', 'JPG'], ['/a/b.JPEG', 'JPG'], ['/a/b.jpe', 'JPG'],
      ['/a/b.png.jpg', 'JPG'], ['/a/b', null], ['/a/.png', null], ['/a.png/b', null], ['/a/b.gif', null], ['', null],
    ];
    for (const [path, format] of cases) assert.equal(formatOfPath(path), format, path);
  });

  test('the proposed name keeps the document’s and takes the format’s extension', () => {
    assert.equal(proposedFileName('shot.png', 'JPG'), 'shot.jpg');
    assert.equal(proposedFileName('my.holiday.jpeg', 'PNG'), 'my.holiday.png');
    assert.equal(proposedFileName('', 'PNG', 'Untitled-1'), 'Untitled-1.png');
    assert.equal(proposedFileName('.hidden', 'PNG'), '.hidden.png');
  });
});

describe('writing a document', () => {
  test('Save As writes the composite losslessly and adopts the file: name, path, format, saved', async () => {
    const doc = picture(200);
    const result = await writeDocumentFile(doc, '/out/kept.png', { format: 'PNG', adopt: true });
    assert.equal(writes.length, 1);
    assert.equal(writes[0].path, '/out/kept.png');
    const back = engine.decodePng(writes[0].bytes);
    assert.deepEqual([back.width, back.height], [4, 3]);
    assert.deepEqual(back.buffer, doc.getRasterData());
    assert.deepEqual(result, { byteLength: writes[0].bytes.length, flattened: false });
    assert.deepEqual([doc.name, doc.filePath, doc.fileFormat, doc.modified, doc.fileByteLength], ['kept.png', '/out/kept.png', 'PNG', false, writes[0].bytes.length]);
  });

  test('Export As writes a JPEG at the quality and leaves the document as it was', async () => {
    const doc = picture();
    const low = await writeDocumentFile(doc, '/out/low.jpg', { format: 'JPG', quality: 10 });
    const high = await writeDocumentFile(doc, '/out/high.jpg', { format: 'JPG', quality: 95 });
    assert.ok(low.byteLength < high.byteLength);
    assert.deepEqual([writes[1].bytes[0], writes[1].bytes[1]], [0xff, 0xd8]);
    assert.deepEqual([doc.name, doc.filePath, doc.modified, doc.jpegQuality], ['shot.png', null, true, null]);
  });

  test('a JPEG of a picture with transparency says it was laid on white', async () => {
    const doc = picture(0);
    assert.equal(await saveDocumentWithNotice(null, doc, '/out/flat.jpg', { format: 'JPG', quality: 90, adopt: true }), null);
    assert.deepEqual(toasts, ['Saved flat.jpg, its transparent parts laid on white: a JPEG has no transparency.']);
    const back = engine.decodeJpeg(writes[0].bytes).buffer;
    assert.ok(back.every((v) => v >= 250), 'white where the picture was transparent');
    assert.equal(doc.jpegQuality, 90);
  });

  test('a failed write says why and leaves the document modified, under its old name', async () => {
    for (const reason of ['No space left on device (os error 28)', 'Permission denied (os error 13)', 'File name too long (os error 36)']) {
      answer = () => Promise.reject(reason);
      const doc = picture();
      const text = await saveDocumentWithNotice(null, doc, '/full/x.png', { format: 'PNG', adopt: true });
      assert.equal(text, `Could not save x.png: ${reason}`);
      assert.equal(toasts.at(-1), text);
      assert.deepEqual([doc.name, doc.filePath, doc.modified], ['shot.png', null, true]);
    }
  });

  test('a change made while the file is written keeps the document modified', async () => {
    const doc = picture();
    answer = () => {
      doc.history.push({ labelKey: 'tools.brush', data: { snapshots: [] } });
      return null;
    };
    await writeDocumentFile(doc, '/out/busy.png', { format: 'PNG', adopt: true });
    assert.deepEqual([doc.filePath, doc.modified], ['/out/busy.png', true]);
  });

  test('a save is refused while a change is under way and while the same document is being saved', async () => {
    const doc = picture();
    const end = doc.history.beginChange();
    await assert.rejects(writeDocumentFile(doc, '/out/a.png', { format: 'PNG', adopt: true }), /Finish the current action first/);
    end();
    let release;
    answer = () => new Promise((resolve) => (release = resolve));
    const first = writeDocumentFile(doc, '/out/a.png', { format: 'PNG', adopt: true });
    await assert.rejects(writeDocumentFile(doc, '/out/b.png', { format: 'PNG', adopt: true }), /being saved/);
    await new Promise((r) => setImmediate(r));
    release(null);
    await first;
    assert.deepEqual(writes.map((w) => w.path), ['/out/a.png']);
    assert.equal(doc.modified, false);
  });

});
