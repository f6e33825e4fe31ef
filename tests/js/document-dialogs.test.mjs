// What the document dialogs do to a document, apart from their page
// elements (those are driven in the real window): the sizes they accept,
// Canvas Size, Image Size, Fill and Fade against pixels computed here, each
// one history entry that undo takes back byte for byte; the addresses Open
// from URL takes, and the key list of Keyboard Shortcuts.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { Rect } from '../../src/core/rect.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { takeRegionSnapshot } from '../../src/document/model/history.js';
import { Document } from '../../src/document/model/document.js';
import { fillLayer } from '../../src/document/model/layer-fill.js';
import { anchorOffset, resizeCanvas, resizeImage } from '../../src/document/transform/canvas-transform.js';
import { createFadeSession } from '../../src/features/trackers/fade-session.js';
import { parseHexColour } from '../../src/ui/dialogs/fill-dialog.js';
import { MAX_PICTURE_PIXELS, parseDecimal, parsePictureSize } from '../../src/ui/dialogs/form-dialog.js';
import { readAddress } from '../../src/ui/dialogs/open-url-dialog.js';
import { filterShortcuts, shortcutList } from '../../src/ui/dialogs/shortcuts-dialog.js';
import { createBlankDocument } from '../../src/ui/dialogs/new-document-dialog.js';
import { createMenuBarData } from '../../src/ui/menu/menu-bar-data.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();
const english = JSON.parse(fs.readFileSync(new URL('../../src/core/i18n/locales/en.json', import.meta.url), 'utf8'));
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: english } }, 'en');

let toasts;
beforeEach(() => {
  toasts = [];
  setToastPresenter((text) => toasts.push(text));
});
afterEach(() => setToastPresenter(null));

// A one-layer picture whose pixels all differ, opaque unless told.
function picture(width, height, alpha = 255) {
  const buffer = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) buffer.set([(i * 37) % 256, (i * 91 + 17) % 256, (i * 53 + 5) % 256, alpha], i * 4);
  return Document.fromLayerFrames([{ rect: new Rect(0, 0, width, height), buffer }], { name: 'p.png' });
}
const layerOf = (doc) => doc.layers[doc.selectedLayerIndices[0]];
const pixelAt = (buffer, width, x, y) => [...buffer.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)];

const stateOf = (doc) => ({ width: doc.width, height: doc.height, rect: { ...layerOf(doc).rect }, bytes: Buffer.from(layerOf(doc).buffer).toString('base64') });

// One undo gives back the document as it was, a redo the change, byte for byte.
function assertUndoRedo(doc, before, after) {
  assert.deepEqual(stateOf(doc), after);
  assert.ok(doc.history.undo());
  assert.deepEqual(stateOf(doc), before);
  assert.ok(doc.history.redo());
  assert.deepEqual(stateOf(doc), after);
}

describe('the sizes the dialogs take', () => {
  test('whole numbers from 1 to 100000 a side, the editor’s pixel limit together; anything else names the range', () => {
    const range = 'Width and height must be whole numbers from 1 to 100000 pixels, 268 megapixels at most together.';
    const cases = [
      [['640', '480'], { width: 640, height: 480 }],
      [[' 1 ', '+100000'], { width: 1, height: 100000 }],
      [['0', '10'], null], [['-5', '10'], null], [['2.5', '10'], null], [['10', '1e3'], null], [['100001', '1'], null],
      [['', '10'], null], [['ten', '10'], null], [['20000', '20000'], null],
    ];
    for (const [[w, h], want] of cases) assert.deepEqual(parsePictureSize(w, h), want ?? { problem: range }, `${w} × ${h}`);
    assert.ok(16384 * 16384 <= MAX_PICTURE_PIXELS);
    assert.deepEqual(parsePictureSize('16384', '16384'), { width: 16384, height: 16384 });
  });

  test('an opacity or resolution is a number in its range, with a point or a comma', () => {
    assert.deepEqual(['0', '100', '37.5', '37,5', '.5', '100.1', '-1', '5%', '', '1e2'].map((s) => parseDecimal(s, 0, 100)),
      [0, 100, 37.5, 37.5, 0.5, null, null, null, null, null]);
  });
});

describe('File > New', () => {
  test('a white, black or transparent picture of the size, with its resolution', () => {
    for (const [word, pixel] of [[0xffffffff, [255, 255, 255, 255]], [0xff000000, [0, 0, 0, 255]], [0, [0, 0, 0, 0]]]) {
      const doc = createBlankDocument({ width: 7, height: 3, dpi: 300, word, name: 'Untitled-1', layerName: 'Background' });
      assert.deepEqual([doc.width, doc.height, doc.dpi, doc.name, doc.layers.length, layerOf(doc).name], [7, 3, 300, 'Untitled-1', 1, 'Background']);
      const rgba = doc.getRasterData();
      assert.equal(rgba.length, 7 * 3 * 4);
      for (let i = 0; i < 21; i++) assert.deepEqual(pixelAt(rgba, 7, i % 7, Math.floor(i / 7)), pixel);
      assert.equal(doc.modified, false);
    }
  });
});

describe('Image > Canvas Size', () => {
  test('the old canvas sits where the anchor puts it, the new area transparent, and what falls outside is cut', () => {
    const cases = [
      // [anchor, new width, new height]
      [0, 6, 5], [4, 6, 5], [8, 6, 5], [2, 7, 3], [6, 4, 6], [4, 2, 1], [8, 3, 2], [4, 5, 4],
    ];
    for (const [anchor, width, height] of cases) {
      const doc = picture(4, 3);
      const old = layerOf(doc).buffer.slice();
      const before = stateOf(doc);
      assert.ok(resizeCanvas(doc, width, height, anchor));
      // Computed here: column and row of the anchor, the old picture placed there.
      const dx = [0, Math.floor((width - 4) / 2), width - 4][anchor % 3];
      const dy = [0, Math.floor((height - 3) / 2), height - 3][Math.floor(anchor / 3)];
      assert.deepEqual(anchorOffset(4, 3, width, height, anchor), { x: dx, y: dy });
      const want = new Uint8Array(width * height * 4);
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          const [sx, sy] = [x - dx, y - dy];
          if (sx >= 0 && sy >= 0 && sx < 4 && sy < 3) want.set(pixelAt(old, 4, sx, sy), (y * width + x) * 4);
        }
      }
      assert.deepEqual(doc.getRasterData(), want, `anchor ${anchor}, ${width} × ${height}`);
      assert.deepEqual(layerOf(doc).rect, new Rect(0, 0, width, height));
      assertUndoRedo(doc, before, stateOf(doc));
      assert.equal(doc.history.length, 1);
    }
  });

  test('a document with more than layers’ pixels is refused and stays as it was', () => {
    const doc = picture(4, 3);
    doc.channels.push({ name: 'Alpha 1', channel: new Uint8Array(12), rect: new Rect(0, 0, 4, 3) });
    const before = stateOf(doc);
    assert.equal(resizeCanvas(doc, 8, 8, 4), false);
    assert.deepEqual(stateOf(doc), before);
    assert.equal(doc.history.length, 0);
    assert.match(toasts[0], /resized only while/);
  });
});

describe('Image > Image Size', () => {
  // Bilinear sampling at pixel centres with the edge pixels repeated outside,
  // rounded half up: the resampling as computed here, by hand.
  function bilinear(src, width, height, outWidth, outHeight) {
    const out = new Uint8Array(outWidth * outHeight * 4);
    const clampAt = (x, y) => pixelAt(src, width, Math.min(width - 1, Math.max(0, x)), Math.min(height - 1, Math.max(0, y)));
    for (let y = 0; y < outHeight; y++) {
      for (let x = 0; x < outWidth; x++) {
        const fx = ((x + 0.5) * width) / outWidth - 0.5;
        const fy = ((y + 0.5) * height) / outHeight - 0.5;
        const [ix, iy] = [Math.floor(fx), Math.floor(fy)];
        const [wx, wy] = [fx - ix, fy - iy];
        const [p00, p10, p01, p11] = [clampAt(ix, iy), clampAt(ix + 1, iy), clampAt(ix, iy + 1), clampAt(ix + 1, iy + 1)];
        for (let c = 0; c < 3; c++) {
          const v = p00[c] * (1 - wx) * (1 - wy) + p10[c] * wx * (1 - wy) + p01[c] * (1 - wx) * wy + p11[c] * wx * wy;
          out[(y * outWidth + x) * 4 + c] = Math.floor(v + 0.5);
        }
        out[(y * outWidth + x) * 4 + 3] = 255;
      }
    }
    return out;
  }

  test('doubling and halving resample bilinearly with the edges kept opaque, and undo restores the picture', () => {
    for (const [width, height, outWidth, outHeight] of [[6, 4, 12, 8], [8, 6, 4, 3], [6, 4, 12, 4]]) {
      const doc = picture(width, height);
      const old = layerOf(doc).buffer.slice();
      const before = stateOf(doc);
      assert.ok(resizeImage(doc, outWidth, outHeight));
      assert.deepEqual([doc.width, doc.height], [outWidth, outHeight]);
      assert.deepEqual(layerOf(doc).rect, new Rect(0, 0, outWidth, outHeight));
      assert.deepEqual(doc.getRasterData(), bilinear(old, width, height, outWidth, outHeight), `${width} × ${height} to ${outWidth} × ${outHeight}`);
      assertUndoRedo(doc, before, stateOf(doc));
    }
  });

  test('any other ratio fills the new canvas, opaque to its edges', () => {
    const doc = picture(50, 30);
    assert.ok(resizeImage(doc, 33, 71));
    const rgba = doc.getRasterData();
    assert.equal(rgba.length, 33 * 71 * 4);
    for (let i = 3; i < rgba.length; i += 4) assert.equal(rgba[i], 255);
  });
});

describe('Edit > Fill', () => {
  test('at full opacity every pixel is the colour; below it the colour over each pixel, as computed here', () => {
    const doc = picture(5, 4);
    const layer = layerOf(doc);
    const old = layer.buffer.slice();
    const before = stateOf(doc);
    assert.ok(fillLayer(doc, layer, 0x3366cc, 0.4));
    const colour = [0x33, 0x66, 0xcc];
    for (let i = 0; i < 20; i++) {
      const got = [...layer.buffer.subarray(i * 4, i * 4 + 4)];
      const want = [...colour.map((c, k) => Math.floor(c * 0.4 + old[i * 4 + k] * 0.6 + 0.5)), 255];
      assert.deepEqual(got, want, `pixel ${i}`);
    }
    assertUndoRedo(doc, before, stateOf(doc));

    assert.ok(fillLayer(doc, layer, 0xff8800, 1));
    for (let i = 0; i < 20; i++) assert.deepEqual([...layer.buffer.subarray(i * 4, i * 4 + 4)], [255, 136, 0, 255]);
    assert.equal(doc.history.length, 2);
    doc.history.undo();
    doc.history.undo();
    assert.deepEqual(layer.buffer, old);
  });

  test('a colour typed as hex', () => {
    const cases = [['#FF8800', 0xff8800], ['ff8800', 0xff8800], ['#abc', 0xaabbcc], [' 0a0B0c ', 0x0a0b0c], ['#ff88', null], ['red', null], ['#gg0000', null], ['', null]];
    for (const [text, rgb] of cases) assert.equal(parseHexColour(text), rgb, text);
  });
});

describe('Edit > Fade', () => {
  // A change of the layer as a filter makes it: its region kept, then new pixels.
  function applyStep(doc, region) {
    const layer = layerOf(doc);
    const snapshot = takeRegionSnapshot(layer, region);
    for (let y = region.y; y < region.y + region.height; y++) {
      for (let x = region.x; x < region.x + region.width; x++) {
        const i = (y * layer.rect.width + x) * 4;
        layer.buffer.set([255 - layer.buffer[i], 0, 200, 255], i);
      }
    }
    doc.history.push({ labelKey: 'filters.unsharpMask', data: { snapshots: [snapshot] } });
  }

  test('the step blended toward the pixels of before at the opacity, previewed, applied as one entry and undone step by step', () => {
    const doc = picture(6, 5);
    const layer = layerOf(doc);
    const original = layer.buffer.slice();
    applyStep(doc, new Rect(1, 1, 4, 3));
    const filtered = layer.buffer.slice();
    const session = createFadeSession(doc);
    assert.ok(session);
    assert.equal(doc.history.changing, true, 'the history waits while the preview shows');
    assert.ok(session.preview({ opacity: 40 }));
    const want = new Uint8Array(original.length);
    for (let i = 0; i < original.length; i++) want[i] = i % 4 === 3 ? 255 : Math.floor(filtered[i] * 0.4 + original[i] * 0.6 + 0.5);
    assert.deepEqual(layer.buffer, want);
    assert.equal(doc.history.length, 1);
    assert.ok(session.apply({ opacity: 40 }));
    assert.deepEqual(layer.buffer, want);
    assert.equal(doc.history.length, 2);
    assert.equal(doc.history.changing, false);
    doc.history.undo();
    assert.deepEqual(layer.buffer, filtered);
    doc.history.undo();
    assert.deepEqual(layer.buffer, original);
  });

  test('cancelling puts the step’s result back; a step that replaced the layer cannot be faded', () => {
    const doc = picture(6, 5);
    applyStep(doc, new Rect(0, 0, 6, 5));
    const filtered = layerOf(doc).buffer.slice();
    const session = createFadeSession(doc);
    session.preview({ opacity: 10 });
    session.cancel();
    assert.deepEqual(layerOf(doc).buffer, filtered);
    assert.equal(doc.history.length, 1);

    assert.ok(resizeCanvas(doc, 8, 8, 4));
    assert.equal(createFadeSession(doc), null);
    assert.equal(toasts.at(-1), "The last step cannot be faded: it did not change this layer's pixels in place.");
  });
});

describe('File > Open from URL', () => {
  test('http, https and local file addresses are taken; anything else is named with why not', () => {
    const cases = [
      ['https://example.org/a%20b.png', 'web', null],
      ['  http://127.0.0.1:8080/x.jpg ', 'web', null],
      ['file:///tmp/a%20b.png', 'file', '/tmp/a b.png'],
      ['file://localhost/tmp/c.png', 'file', '/tmp/c.png'],
      ['ftp://example.org/a.png', null, '“ftp://example.org/a.png” cannot be opened: only http, https and file addresses can.'],
      ['javascript:alert(1)', null, '“javascript:alert(1)” cannot be opened: only http, https and file addresses can.'],
      ['file://server/share/a.png', null, '“file://server/share/a.png” names a file on another computer, which cannot be opened.'],
      ['picture.png', null, '“picture.png” is not an address.'],
      ['', null, '“” is not an address.'],
    ];
    for (const [text, kind, more] of cases) {
      const address = readAddress(text);
      if (kind) {
        assert.equal(address.kind, kind, text);
        if (more) assert.equal(address.path, more);
      } else {
        assert.deepEqual(address, { problem: more }, text);
      }
    }
  });
});

describe('Keyboard Shortcuts', () => {
  test('every shortcut the menus show, by its menu path and as the menus write it, found by words of either', () => {
    const list = shortcutList(createMenuBarData(() => []));
    const find = (...labels) => list.find((r) => r.labels.join(' / ') === labels.join(' / '))?.keys;
    assert.equal(find('File', 'Save as'), 'Shift+Ctrl + S');
    assert.equal(find('File', 'Save'), 'Ctrl + S');
    assert.equal(find('Edit', 'Preferences'), 'Ctrl + K');
    assert.equal(find('Image', 'Canvas Size'), 'Alt+Ctrl + C');
    assert.ok(list.every((r) => r.keys !== '' && r.labels.length >= 2));
    assert.deepEqual(filterShortcuts(list, 'canvas SIZE').map((r) => r.labels.at(-1)), ['Canvas Size']);
    assert.ok(filterShortcuts(list, 'ctrl + k').some((r) => r.labels.at(-1) === 'Preferences'));
    assert.deepEqual(filterShortcuts(list, 'no such command'), []);
  });
});
