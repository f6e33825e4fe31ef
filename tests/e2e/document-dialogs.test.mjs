// The document dialogs in the real window, opened from their menu rows and
// keys and driven by typing: File > New, Edit > Fill, Image > Canvas Size,
// Image > Image Size and Edit > Fade change the pixels as computed here from
// the pixels of before, and Ctrl+Z takes each back byte for byte; sizes out of
// range are refused in the dialog; File Info, Preferences, Keyboard
// Shortcuts, Scale Effects and Open from URL do what they say.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, freshHome, waitFor } from './lib/editor.mjs';
import { clickDialogButton, dialogOpen as isDialogOpen, dialogSelector } from './lib/dialogs.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { pictureDrawn } from './lib/picture.mjs';

const WIDTH = 40;
const HEIGHT = 30;
const RANGE = 'Width and height must be whole numbers from 1 to 100000 pixels, 268 megapixels at most together.';

// Every pixel differs from its neighbours, so a pixel out of place shows.
function pictureBytes() {
  const rgb = Buffer.alloc(WIDTH * HEIGHT * 3);
  for (let i = 0; i < WIDTH * HEIGHT; i++) rgb.set([(i * 37) % 256, (i * 91 + 17) % 256, (i * 53 + 5) % 256], i * 3);
  return rgb;
}
const pixelAt = (rgba, width, x, y) => rgba.slice((y * width + x) * 4, (y * width + x) * 4 + 4);

describe('the document dialogs in the window', () => {
  let editor;
  let windowId;
  let file;
  let original;

  // The current document's size, history and pixels, read in the page.
  const state = () =>
    editor.exec(`const doc = quillavent.getCurrentDoc();
      return { name: doc.name, width: doc.width, height: doc.height, entries: doc.history.length, applied: doc.history.appliedCount,
        pixels: Array.from(doc.getRasterData()) };`);
  const dialog = dialogSelector;
  const dialogOpen = (route) => isDialogOpen(editor, route);
  const message = (route) => editor.exec(`return document.querySelector('${dialog(route)} .qv-form-message').textContent`);
  const press = async (chord) => {
    await editor.x('xdotool', 'windowfocus', '--sync', windowId);
    await editor.x('xdotool', 'key', '--clearmodifiers', chord);
  };
  // Replaces the text of the dialog's field with the label, as a user types it.
  const typeInto = async (route, label, text) => {
    const found = await editor.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
      const control = [...document.querySelectorAll('${dialog(route)} .qv-control')].find((c) => c.querySelector('.qv-control-label')?.textContent === arguments[0]);
      control?.querySelector('input').setAttribute('data-qv-pick', '1'); return !!control;`, label);
    assert.ok(found, `the ${label} field`);
    await editor.click('[data-qv-pick]');
    await editor.exec(`document.querySelector('[data-qv-pick]').select()`);
    await editor.keys(text);
  };
  const fieldValue = (route, label) =>
    editor.exec(`return [...document.querySelectorAll('${dialog(route)} .qv-control')].find((c) => c.querySelector('.qv-control-label')?.textContent === arguments[0]).querySelector('input, select').value`, label);
  const choose = (route, label, optionText) =>
    editor.exec(`const c = [...document.querySelectorAll('${dialog(route)} .qv-control')].find((c) => c.querySelector('.qv-control-label')?.textContent === arguments[0]);
      const s = c.querySelector('select'); s.selectedIndex = [...s.options].findIndex((o) => o.textContent === arguments[1]); s.dispatchEvent(new Event('change'));`, label, optionText);
  const clickButton = (route, text) => clickDialogButton(editor, route, text);
  const ok = async (route) => {
    await clickButton(route, route === 'open_from_url' ? 'Open' : 'OK');
    await waitFor(async () => !(await dialogOpen(route)), { what: `the ${route} dialog to close` });
  };
  // Ctrl+Z, and the document back as it was before the last change.
  const undoTo = async (wanted) => {
    await press('ctrl+z');
    await waitFor(async () => (await state()).applied === wanted.applied, { what: 'Ctrl+Z' });
    const now = await state();
    assert.deepEqual([now.width, now.height], [wanted.width, wanted.height]);
    assert.deepEqual(now.pixels, wanted.pixels, 'the pixels of before, byte for byte');
  };
  const refusesSizes = async (route) => {
    for (const [w, h] of [['0', '10'], ['-3', '10'], ['2.5', '10'], ['10', '100001']]) {
      await typeInto(route, 'Width', w);
      await typeInto(route, 'Height', h);
      await clickButton(route, 'OK');
      await waitFor(async () => (await message(route)) === RANGE, { what: `${w} × ${h} refused` });
      assert.equal(await dialogOpen(route), true);
    }
  };

  before(async () => {
    const home = freshHome();
    file = path.join(home.dir, 'grid.png');
    execFileSync('convert', ['-size', `${WIDTH}x${HEIGHT}`, '-depth', '8', 'rgb:-', '-units', 'PixelsPerInch', '-density', '150', file],
      { input: pictureBytes() });
    editor = await Editor.start({ home, args: [file] });
    await editor.waitForInterface();
    await pictureDrawn(editor);
    windowId = await editor.xWindowId();
    original = await state();
  });
  after(() => editor?.stop());

  test('File > New (Alt+Ctrl+N) refuses sizes out of range and makes a black picture in a new tab', async () => {
    await press('alt+ctrl+n');
    await waitFor(() => dialogOpen('newproject'), { what: 'the New dialog' });
    await refusesSizes('newproject');
    await typeInto('newproject', 'Width', '24');
    await typeInto('newproject', 'Height', '16');
    await typeInto('newproject', 'Resolution', '300');
    await choose('newproject', 'Background', 'Black');
    await ok('newproject');
    await waitFor(() => editor.exec('return quillavent.documents.length === 2'), { what: 'the new tab' });
    await pictureDrawn(editor, { name: 'Untitled-1' });
    const made = await state();
    assert.deepEqual([made.width, made.height, made.entries], [24, 16, 0]);
    assert.ok(made.pixels.every((v, i) => v === (i % 4 === 3 ? 255 : 0)), 'every pixel opaque black');
    assert.equal(await editor.exec('return quillavent.getCurrentDoc().dpi'), 300);
    // A new picture holds nothing to lose: its tab closes without a question.
    await editor.click('.qv-doc-tab.qv-active .qv-doc-tab-close');
    await waitFor(() => editor.exec('return quillavent.documents.length === 1'), { what: 'the new tab to close' });
    await pictureDrawn(editor, { name: 'grid.png' });
  });

  test('Edit > Fill (Shift+F5) with a typed colour at 40 %, and Ctrl+Z', async () => {
    await press('shift+F5');
    await waitFor(() => dialogOpen('fill'), { what: 'the Fill dialog' });
    await choose('fill', 'Contents', 'Colour (hex)');
    await typeInto('fill', 'Hex', 'zz');
    await clickButton('fill', 'OK');
    await waitFor(async () => (await message('fill')) === 'Type the colour as six hexadecimal digits, such as #FF8800.', { what: 'the hex refused' });
    await typeInto('fill', 'Hex', '#3366CC');
    await typeInto('fill', 'Opacity', '40');
    await ok('fill');
    const filled = await state();
    assert.equal(filled.entries, 1);
    const colour = [0x33, 0x66, 0xcc];
    const want = original.pixels.map((v, i) => (i % 4 === 3 ? 255 : Math.floor(colour[i % 4] * 0.4 + v * 0.6 + 0.5)));
    assert.deepEqual(filled.pixels, want);
    await undoTo(original);
  });

  test('Image > Canvas Size refuses sizes out of range, then grows the canvas anchored at the bottom right; Ctrl+Z', async () => {
    await chooseMenu(editor, ['Image', 'Canvas Size...']);
    await waitFor(() => dialogOpen('csize'), { what: 'the Canvas Size dialog' });
    assert.deepEqual([await fieldValue('csize', 'Width'), await fieldValue('csize', 'Height')], [String(WIDTH), String(HEIGHT)]);
    await refusesSizes('csize');
    await typeInto('csize', 'Width', '50');
    await typeInto('csize', 'Height', '36');
    await editor.click(`${dialog('csize')} .qv-anchor-grid button[data-anchor="8"]`);
    await ok('csize');
    const grown = await state();
    assert.deepEqual([grown.width, grown.height, grown.entries], [50, 36, 1]);
    // Anchored at the bottom right: the picture ends at the new canvas's corner.
    for (let y = 0; y < 36; y++) {
      for (let x = 0; x < 50; x++) {
        const inside = x >= 10 && y >= 6;
        assert.deepEqual(pixelAt(grown.pixels, 50, x, y), inside ? pixelAt(original.pixels, WIDTH, x - 10, y - 6) : [0, 0, 0, 0], `${x}, ${y}`);
      }
    }
    await undoTo(original);
  });

  test('Image > Image Size (Alt+Ctrl+I) doubles the picture with its sides linked; Ctrl+Z', async () => {
    await press('alt+ctrl+i');
    await waitFor(() => dialogOpen('isize'), { what: 'the Image Size dialog' });
    // Unlinked, so that each side is refused as typed.
    const link = `${dialog('isize')} .qv-checkbox input`;
    assert.equal(await editor.exec(`return document.querySelector('${link}').checked`), true, 'linked by default');
    await editor.click(link);
    await refusesSizes('isize');
    await editor.click(link);
    await typeInto('isize', 'Height', String(HEIGHT));
    await typeInto('isize', 'Width', String(2 * WIDTH));
    assert.equal(await fieldValue('isize', 'Height'), String(2 * HEIGHT), 'the height follows');
    assert.equal(await fieldValue('isize', 'Percentage'), '200');
    await ok('isize');
    const doubled = await state();
    const [w, h] = [2 * WIDTH, 2 * HEIGHT];
    assert.deepEqual([doubled.width, doubled.height, doubled.entries], [w, h, 1]);
    // Bilinear at pixel centres, the edges repeated, rounded half up.
    const at = (x, y) => pixelAt(original.pixels, WIDTH, Math.min(WIDTH - 1, Math.max(0, x)), Math.min(HEIGHT - 1, Math.max(0, y)));
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const fx = (x + 0.5) / 2 - 0.5;
        const fy = (y + 0.5) / 2 - 0.5;
        const [ix, iy] = [Math.floor(fx), Math.floor(fy)];
        const [wx, wy] = [fx - ix, fy - iy];
        const want = [0, 1, 2].map((c) => Math.floor(at(ix, iy)[c] * (1 - wx) * (1 - wy) + at(ix + 1, iy)[c] * wx * (1 - wy)
          + at(ix, iy + 1)[c] * (1 - wx) * wy + at(ix + 1, iy + 1)[c] * wx * wy + 0.5));
        assert.deepEqual(pixelAt(doubled.pixels, w, x, y), [...want, 255], `${x}, ${y}`);
      }
    }
    await undoTo(original);
  });

  test('Edit > Fade (Shift+Ctrl+F) previews and applies the Unsharp Mask at 40 %; Ctrl+Z twice', async () => {
    await chooseMenu(editor, ['Filter', 'Sharpen', 'Unsharp Mask...']);
    await waitFor(() => dialogOpen('parameters-UnsM'), { what: 'the Unsharp Mask dialog' });
    await clickButton('parameters-UnsM', 'OK');
    await waitFor(async () => !(await dialogOpen('parameters-UnsM')), { what: 'the filter applied' });
    const filtered = await state();
    assert.notDeepEqual(filtered.pixels, original.pixels);

    await press('shift+ctrl+f');
    await waitFor(() => dialogOpen('afw_fade'), { what: 'the Fade dialog' });
    await typeInto('afw_fade', 'Opacity', '40');
    const want = original.pixels.map((v, i) => (i % 4 === 3 ? 255 : Math.floor(filtered.pixels[i] * 0.4 + v * 0.6 + 0.5)));
    // The preview shows on the layer before OK, and the history waits.
    await waitFor(async () => JSON.stringify((await state()).pixels) === JSON.stringify(want), { what: 'the preview' });
    assert.equal((await state()).entries, filtered.entries);
    await ok('afw_fade');
    const faded = await state();
    assert.deepEqual(faded.pixels, want);
    assert.equal(faded.entries, filtered.entries + 1);
    await undoTo(filtered);
    await undoTo(original);
  });

  test('File > File Info shows the name, size, resolution, file size and path', async () => {
    await chooseMenu(editor, ['File', 'File Info...']);
    await waitFor(() => dialogOpen('finfo'), { what: 'File Info' });
    const rows = await editor.exec(`return [...document.querySelectorAll('${dialog('finfo')} tr')].map((r) => [r.cells[0].textContent, r.cells[1].textContent])`);
    const size = fs.statSync(file).size;
    assert.deepEqual(rows, [
      ['Name', 'grid.png'], ['Size', `${WIDTH} × ${HEIGHT} pixels`], ['Resolution', '150 pixels per inch'],
      ['File size', size < 1024 ? `${size} B` : `${(size / 1024).toFixed(1)} KB`], ['Path', file],
    ]);
    await clickButton('finfo', 'Close');
  });

  test('Layer Style > Scale Effects asks for the scale and hands it on', async () => {
    // Only a layer with effects enables the row; what performs the scaling is recorded here.
    await editor.exec(`const doc = quillavent.getCurrentDoc(); doc.layers[doc.selectedLayerIndices[0]].add.lmfx = {};
      window.__scaled = []; window.__pluginTarget = quillavent.toolRegistry.get('EVENT_PLUGIN');
      quillavent.toolRegistry.set('EVENT_PLUGIN', { handleInput: (e) => { window.__scaled.push(e.data); } });`);
    await chooseMenu(editor, ['Layer', 'Layer Style', 'Scale Effects']);
    await waitFor(() => dialogOpen('scaleeffects'), { what: 'the Scale Effects dialog' });
    assert.equal(await fieldValue('scaleeffects', 'Scale'), '100');
    await typeInto('scaleeffects', 'Scale', '0');
    await clickButton('scaleeffects', 'OK');
    await waitFor(async () => (await message('scaleeffects')) === 'The value must be a number from 1 to 1000.', { what: 'the value refused' });
    await typeInto('scaleeffects', 'Scale', '150');
    await ok('scaleeffects');
    assert.deepEqual(await editor.exec('return window.__scaled'), [{ actionKind: 'scaleeffects', value: 150 }]);
    await editor.exec(`const doc = quillavent.getCurrentDoc(); delete doc.layers[doc.selectedLayerIndices[0]].add.lmfx;
      if (window.__pluginTarget) quillavent.toolRegistry.set('EVENT_PLUGIN', window.__pluginTarget); else quillavent.toolRegistry.delete('EVENT_PLUGIN');`);
  });

  test('Edit > Preferences (Ctrl+K) applies the theme and the view flags at once', async () => {
    await press('ctrl+k');
    await waitFor(() => dialogOpen('preferences'), { what: 'Preferences' });
    await choose('preferences', 'Theme', 'Pearl');
    await waitFor(() => editor.exec(`return document.body.dataset.theme === 'pearl'`), { what: 'the theme applied' });
    const rulers = await editor.exec('return quillavent.appData.rulers');
    const box = await editor.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
      const c = [...document.querySelectorAll('${dialog('preferences')} .qv-checkbox')].find((c) => c.textContent === 'Rulers');
      c.querySelector('input').setAttribute('data-qv-pick', '1'); return c.querySelector('input').checked;`);
    assert.equal(box, rulers);
    await editor.click('[data-qv-pick]');
    await waitFor(async () => (await editor.exec('return quillavent.appData.rulers')) === !rulers, { what: 'the rulers flag' });
    await clickButton('preferences', 'Close');
    // The View menu ticks what the dialog set.
    await chooseMenu(editor, ['View', 'Rulers']);
    assert.equal(await editor.exec('return quillavent.appData.rulers'), rulers);
  });

  test('Keyboard Shortcuts lists the menus’ keys and finds them by typing', async () => {
    await chooseMenu(editor, ['More', 'Keyboard Shortcuts']);
    await waitFor(() => dialogOpen('shortcuts'), { what: 'Keyboard Shortcuts' });
    const rows = () => editor.exec(`return [...document.querySelectorAll('${dialog('shortcuts')} tr')].map((r) => [r.cells[0].textContent, r.cells[1].textContent])`);
    assert.ok((await rows()).length > 30);
    await editor.click(`${dialog('shortcuts')} input`);
    await editor.keys('canvas');
    await waitFor(async () => (await rows()).length === 1, { what: 'the search' });
    assert.deepEqual(await rows(), [['Image ‣ Canvas Size', 'Alt+Ctrl + C']]);
    await clickButton('shortcuts', 'Close');
  });

  test('File > Open from URL opens a served picture and names the address that fails', async () => {
    const png = fs.readFileSync(file);
    const server = http.createServer((req, res) => {
      res.setHeader('Access-Control-Allow-Origin', '*');
      if (req.url === '/pictures/served.png') {
        res.writeHead(200, { 'Content-Type': 'image/png' });
        res.end(png);
      } else {
        res.writeHead(404, 'Not Found');
        res.end();
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    after(() => server.close());
    const base = `http://127.0.0.1:${server.address().port}`;

    await chooseMenu(editor, ['File', 'Open from URL...']);
    await waitFor(() => dialogOpen('open_from_url'), { what: 'Open from URL' });
    const cases = [
      [`${base}/nothing.png`, `Could not read ${base}/nothing.png: the server answered 404 Not Found.`],
      ['ftp://example.org/a.png', '“ftp://example.org/a.png” cannot be opened: only http, https and file addresses can.'],
      [`file://${path.dirname(file)}/gone.png`, `Could not read file://${path.dirname(file)}/gone.png: No such file or directory (os error 2)`],
    ];
    for (const [address, text] of cases) {
      await typeInto('open_from_url', 'Address', address);
      await clickButton('open_from_url', 'Open');
      await waitFor(async () => (await message('open_from_url')) === text, { what: `the notice for ${address}` });
    }
    await typeInto('open_from_url', 'Address', `${base}/pictures/served.png`);
    await ok('open_from_url');
    await pictureDrawn(editor, { name: 'served.png' });
    assert.deepEqual((await state()).pixels, original.pixels);
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
