// Adjustments, filters and the lookup export in the real window: Image >
// Adjustments > Colour Lookup applies a seed table chosen in the lookup
// picker, Step Backward, Step Forward, Ctrl+Z and Shift+Ctrl+Z take it off and
// put it back byte for byte; Filter > Sharpen > Unsharp Mask applies and Last
// Filter repeats it; File > Export > Export Color Lookup saves, through the
// host's Save dialog, a .CUBE that reads back as the identity for an untouched
// picture and as the applied table after a Colour Lookup; the lookup picker's
// Export writes the table chosen in it under that table's name.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, root, waitFor } from './lib/editor.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { answerFileChooser } from './lib/file-chooser.mjs';
import { dragAcross, pictureDrawn } from './lib/picture.mjs';
import { decodePng } from './lib/png.mjs';
import { answerKeepQuestion } from './lib/resource-manager.mjs';

const WIDTH = 64;
const HEIGHT = 32;
// The left half holds the eight corners of the colour cube in 8 × 16 blocks
// (red, green, blue from the bits of the block's number); the right half a
// ramp of red across and green down.
function pictureBytes() {
  const rgb = Buffer.alloc(WIDTH * HEIGHT * 3);
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const corner = Math.floor(x / 8) + 4 * Math.floor(y / 16);
      const px = x < 32 ? [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1].map((b) => b * 255) : [(x - 32) * 8, y * 8, 128];
      rgb.set(px, (y * WIDTH + x) * 3);
    }
  }
  return rgb;
}
const cornerBlock = (corner) => ({ x: (corner % 4) * 8 + 4, y: Math.floor(corner / 4) * 16 + 8 });

// The lattice of a .cube text (values red fastest), as numbers.
function cubeLattice(text) {
  const lines = text.split('\n');
  const size = Number(lines.find((l) => l.startsWith('LUT_3D_SIZE ')).split(' ')[1]);
  const values = lines.filter((l) => /^[\d.-]+ [\d.-]+ [\d.-]+$/.test(l)).flatMap((l) => l.split(' ').map(Number));
  return { size, values };
}

describe('adjustments, filters and the lookup export in the window', () => {
  let editor;
  let exportDir;
  let original;
  let applied;
  const saved = () => path.join(exportDir, 'picture.CUBE');

  // A checksum of the selected layer's bytes and the history's counts.
  const layerState = () =>
    editor.exec(`const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
      let sum = 0;
      for (let i = 0; i < layer.buffer.length; i++) sum = (sum * 31 + layer.buffer[i]) >>> 0;
      return { sum, entries: doc.history.length, applied: doc.history.appliedCount };`);
  const layerPixel = ({ x, y }) =>
    editor.exec(`const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
      const i = (arguments[1] * layer.rect.width + arguments[0]) * 4; return [...layer.buffer.subarray(i, i + 3)];`, x, y);
  const dialogOpen = (route) => editor.exec(`return !!document.querySelector('.qv-dialog[data-route="${route}"]')`);
  const clickText = (selector, text) => editor.clickText(selector, text);
  const press = (chord) => editor.pressKeys(chord);

  // File > Export > Export Color Lookup with the lattice size typed into its
  // field; the host's Save dialog starts in the export folder with the
  // document's name, and Return saves there.
  async function exportLookup(size) {
    fs.rmSync(saved(), { force: true });
    await chooseMenu(editor, ['File', 'Export', 'Export Color Lookup...']);
    await waitFor(() => dialogOpen('exlut'), { what: 'the Export Color Lookup dialog' });
    await editor.click('.qv-dialog[data-route="exlut"] input');
    await editor.exec(`document.querySelector('.qv-dialog[data-route="exlut"] input').select()`);
    await editor.keys(String(size));
    await clickText('.qv-dialog[data-route="exlut"] button', 'Save');
    await answerFileChooser(editor, 'Save');
    await waitFor(() => fs.existsSync(saved()), { what: 'the table' });
    await waitFor(async () => !(await dialogOpen('exlut')), { what: 'the export dialog to close' });
    return fs.readFileSync(saved(), 'utf8');
  }

  // The saved table read back through the colour lookup codec, in profile order.
  const readBack = (text) =>
    editor.call(`const { ColorLookupParser } = await import('/features/adjustments/color-lookup-file.js');
      const [size, values] = ColorLookupParser.parseLUTText(new TextEncoder().encode(args[0]), 'cube');
      return { size, values: [...values] };`, text);

  before(async () => {
    const home = freshHome();
    exportDir = path.join(home.dir, 'exports');
    fs.mkdirSync(exportDir);
    fs.mkdirSync(appDataDir(home), { recursive: true });
    fs.writeFileSync(path.join(appDataDir(home), 'settings.json'), JSON.stringify({ filesystem: { lastExportDirectory: exportDir } }));
    const file = path.join(home.dir, 'picture.png');
    execFileSync('convert', ['-size', `${WIDTH}x${HEIGHT}`, '-depth', '8', 'rgb:-', file], { input: pictureBytes() });
    editor = await Editor.start({ home, args: [file], env: { GTK_USE_PORTAL: '0' } });
    await editor.waitForInterface();
    await pictureDrawn(editor);
    original = await layerState();
    await editor.exec(`const doc = quillavent.getCurrentDoc(); window.__original = doc.layers[doc.selectedLayerIndices[0]].buffer.slice();`);
  });
  after(() => editor?.stop());

  test('Export Color Lookup refuses a size outside 2 to 255 and saves the identity for an untouched picture', async () => {
    await chooseMenu(editor, ['File', 'Export', 'Export Color Lookup...']);
    await waitFor(() => dialogOpen('exlut'), { what: 'the Export Color Lookup dialog' });
    assert.equal(await editor.exec(`return document.querySelector('.qv-dialog[data-route="exlut"] input').value`), '32');
    for (const size of ['1', '256', '8.5']) {
      await editor.exec(`document.querySelector('.qv-dialog[data-route="exlut"] input').select()`);
      await editor.click('.qv-dialog[data-route="exlut"] input');
      await editor.exec(`document.querySelector('.qv-dialog[data-route="exlut"] input').select()`);
      await editor.keys(size);
      await clickText('.qv-dialog[data-route="exlut"] button', 'Save');
      const message = await editor.exec(`return document.querySelector('.qv-lut-export-message').textContent`);
      assert.equal(message, 'The grid size must be a whole number from 2 to 255.', size);
    }
    await clickText('.qv-dialog[data-route="exlut"] button', 'Cancel');
    assert.equal(fs.existsSync(saved()), false);

    const text = await exportLookup(9);
    assert.match(text, /^#Created by Quillavent\nTITLE "picture.png"\n/);
    const { size, values } = cubeLattice(text);
    assert.equal(size, 9);
    const identity = [];
    for (let b = 0; b < 9; b++) for (let g = 0; g < 9; g++) for (let r = 0; r < 9; r++) identity.push(r / 8, g / 8, b / 8);
    assert.deepEqual(values.map((v) => v.toFixed(6)), identity.map((v) => v.toFixed(6)));
    const back = (await readBack(text)).value;
    assert.equal(back.size, 9);
    assert.equal(back.values.length, 3 * 9 ** 3);
    // Blue fastest, in the profile's order.
    const point = (t) => [Math.floor(t / 81), Math.floor(t / 9) % 9, t % 9];
    assert.ok(back.values.every((v, i) => Math.abs(v - point(Math.floor(i / 3))[i % 3] / 8) < 1e-6));
  });

  test('Image > Adjustments > Colour Lookup applies the chosen table; Step Backward, Step Forward and the keys take it off and back', async () => {
    await chooseMenu(editor, ['Image', 'Adjustments', 'Colour Lookup...']);
    await waitFor(() => dialogOpen('parameters-clrL'), { what: 'the Colour Lookup dialog' });
    await editor.click('.qv-color-lookup-parameters .qv-picker-button');
    await waitFor(() => editor.exec(`return !!document.querySelector('.qv-picker[data-popup-type="COLOR_PROFILES"] .qv-picker-row')`),
      { what: 'the lookup picker' });
    await clickText('.qv-picker[data-popup-type="COLOR_PROFILES"] .qv-picker-row', 'Amber_2.CUBE');
    // The preview shows on the layer before OK.
    await waitFor(async () => (await layerState()).sum !== original.sum, { what: 'the preview' });
    assert.equal((await layerState()).entries, 0);
    // With the dialog dragged aside by its title bar, a drag on the picture
    // paints nothing while the dialog is open, and says why.
    const previewed = await layerState();
    const bar = await editor.exec(`const r = document.querySelector('.qv-dialog[data-route="parameters-clrL"] .qv-dialog-title').getBoundingClientRect();
      return { x: Math.round(r.left + 10), y: Math.round(r.top + r.height / 2) };`);
    await editor.driver.request('POST', `${editor.session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x: bar.x, y: bar.y },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerMove', duration: 100, origin: 'viewport', x: 20, y: bar.y + 400 },
        { type: 'pointerUp', button: 0 },
      ] }],
    });
    const picture = await pictureDrawn(editor);
    const covered = await editor.exec(`const d = document.querySelector('.qv-dialog[data-route="parameters-clrL"]').getBoundingClientRect();
      const p = arguments[0]; return !(d.right < p.x || d.left > p.x + p.width || d.bottom < p.y || d.top > p.y + p.height);`, picture);
    assert.equal(covered, false, 'the dialog moved off the picture');
    await dragAcross(editor, picture, HEIGHT / 2, 4, WIDTH - 4);
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === 'Finish the current action first')`),
      { what: 'the notice that the dialog must close first' });
    assert.equal((await layerState()).sum, previewed.sum);
    await clickText('.qv-dialog[data-route="parameters-clrL"] button', 'OK');
    await waitFor(async () => !(await dialogOpen('parameters-clrL')), { what: 'the dialog to close' });
    applied = await layerState();
    assert.equal(applied.entries, 1);

    // The corners of the cube map to the table's corners, as its file lists them.
    const { values } = cubeLattice(fs.readFileSync(path.join(root, 'src/resources/luts/Amber_2.CUBE'), 'utf8'));
    for (let corner = 0; corner < 8; corner++) {
      const [r, g, b] = [corner & 1, (corner >> 1) & 1, (corner >> 2) & 1];
      const at = (r * 31 + g * 31 * 32 + b * 31 * 1024) * 3;
      const want = values.slice(at, at + 3).map((v) => Math.round(v * 255));
      const got = await layerPixel(cornerBlock(corner));
      got.forEach((v, c) => assert.ok(Math.abs(v - want[c]) <= 1, `corner ${corner}: ${got} for ${want}`));
    }
    // The whole layer is the table applied by the engine, and the screen shows it.
    const { value: same } = await editor.call(`const { ColorLookupParser } = await import('/features/adjustments/color-lookup-file.js');
      const { getEngine } = await import('/core/wasm-engine.js');
      const bytes = new Uint8Array(await (await fetch('/resources/luts/Amber_2.CUBE')).arrayBuffer());
      const [lookup] = ColorLookupParser.parse(bytes, 'Amber_2.CUBE');
      const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
      const expected = window.__original.slice();
      getEngine().applyColorLookup(lookup.profile.v, expected, layer.rect);
      return expected.every((v, i) => v === layer.buffer[i]);`);
    assert.equal(same, true);
    const rect = await pictureDrawn(editor);
    const shot = decodePng(await editor.screenshotPng());
    const block = cornerBlock(7);
    const onScreen = shot.pixel(Math.floor(rect.x + block.x * rect.scale), Math.floor(rect.y + block.y * rect.scale));
    const inLayer = await layerPixel(block);
    inLayer.forEach((v, c) => assert.ok(Math.abs(onScreen[c] - v) <= 2, `screen ${onScreen} for ${inLayer}`));

    await chooseMenu(editor, ['Edit', 'Step Backward']);
    assert.equal((await layerState()).sum, original.sum, 'the pixels of before, byte for byte');
    await chooseMenu(editor, ['Edit', 'Step Forward']);
    assert.equal((await layerState()).sum, applied.sum);
    await press('ctrl+z');
    await waitFor(async () => (await layerState()).applied === 0, { what: 'Ctrl+Z' });
    assert.equal((await layerState()).sum, original.sum);
    await press('shift+ctrl+z');
    await waitFor(async () => (await layerState()).applied === 1, { what: 'Shift+Ctrl+Z' });
    assert.equal((await layerState()).sum, applied.sum);
  });

  test('after the Colour Lookup, Export Color Lookup saves the applied table', async () => {
    const text = await exportLookup(32);
    const { size, values } = cubeLattice(text);
    assert.equal(size, 32);
    const table = cubeLattice(fs.readFileSync(path.join(root, 'src/resources/luts/Amber_2.CUBE'), 'utf8')).values;
    assert.equal(values.length, table.length);
    let worst = 0;
    for (let i = 0; i < values.length; i++) worst = Math.max(worst, Math.abs(values[i] - table[i]));
    assert.ok(worst <= 1 / 65535 + 1e-6, `worst ${worst}`);
  });

  test('a table of 255 points a side is written in parts with its progress shown; closing the dialog stops it and leaves nothing', async () => {
    fs.rmSync(saved(), { force: true });
    await chooseMenu(editor, ['File', 'Export', 'Export Color Lookup...']);
    await waitFor(() => dialogOpen('exlut'), { what: 'the Export Color Lookup dialog' });
    await editor.click('.qv-dialog[data-route="exlut"] input');
    await editor.exec(`document.querySelector('.qv-dialog[data-route="exlut"] input').select()`);
    await editor.keys('255');
    await clickText('.qv-dialog[data-route="exlut"] button', 'Save');
    await answerFileChooser(editor, 'Save');
    const progress = () => editor.exec(`const d = document.querySelector('.qv-dialog[data-route="exlut"]');
      const bar = d?.querySelector('progress');
      return bar && !bar.hidden ? { value: bar.value, text: d.querySelector('.qv-lut-export-message').textContent } : null;`);
    const shown = await waitFor(async () => ((await progress())?.value > 0 ? progress() : null), { what: 'the progress of the write' });
    assert.match(shown.text, /^Saving picture\.CUBE: \d+%$/);
    assert.ok(shown.value < 1, `${shown.value} of the table written before Cancel`);
    await clickText('.qv-dialog[data-route="exlut"] button', 'Cancel');
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === 'Export cancelled; nothing was saved.')`),
      { what: 'the notice that the write stopped' });
    assert.equal(await dialogOpen('exlut'), false);
    assert.deepEqual(fs.readdirSync(exportDir).filter((name) => name.includes('picture.CUBE')), [], 'no table and no part of one');
  });

  test("the lookup picker's Export writes the table chosen in it, named after it", async () => {
    const picker = '.qv-picker[data-popup-type="COLOR_PROFILES"]';
    const openPicker = async () => {
      await editor.click('.qv-color-lookup-parameters .qv-picker-button');
      await waitFor(() => editor.exec(`return !!document.querySelector('${picker} .qv-picker-row')`), { what: 'the lookup picker' });
    };
    await chooseMenu(editor, ['Image', 'Adjustments', 'Colour Lookup...']);
    await waitFor(() => dialogOpen('parameters-clrL'), { what: 'the Colour Lookup dialog' });
    // The store holds Amber_2 first; Sepia_2 joins it when chosen.
    await openPicker();
    await clickText(`${picker} .qv-picker-row`, 'Sepia_2.CUBE');
    await waitFor(() => editor.exec('return quillavent.appData.colorProfilePresets.length === 2'), { what: 'the second table' });
    await openPicker();
    await editor.click(`${picker} .qv-picker-export`);
    await answerFileChooser(editor, 'Save');
    const file = path.join(exportDir, 'Sepia_2.icc');
    await waitFor(() => fs.existsSync(file), { what: 'the exported table under its name' });
    const { value: profile } = await editor.call(`const { ColorLookupParser } = await import('/features/adjustments/color-lookup-file.js');
      const bytes = new Uint8Array(await (await fetch('/resources/luts/Sepia_2.CUBE')).arrayBuffer());
      return [...ColorLookupParser.parse(bytes, 'Sepia_2.CUBE')[0].profile.v];`);
    assert.deepEqual([...fs.readFileSync(file)], profile);
    assert.equal(fs.existsSync(path.join(exportDir, 'profiles.icc')), false);
    await press('Escape');
    await waitFor(() => editor.exec(`return !document.querySelector('${picker}')?.isConnected`), { what: 'the picker to close' });
    await clickText('.qv-dialog[data-route="parameters-clrL"] button', 'Cancel');
    await waitFor(async () => !(await dialogOpen('parameters-clrL')), { what: 'the dialog to close' });
    assert.deepEqual(await layerState(), applied, 'the cancelled dialog left the layer and the history as they were');
  });

  test('Filter > Sharpen > Unsharp Mask applies with its defaults, and Last Filter repeats it', async () => {
    const unsharpOfLayer = () =>
      editor.call(`const { FilterDefs } = await import('/features/filters/filter-defs.js');
        const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
        window.__expected = new Uint8Array(layer.buffer.length);
        FilterDefs.applyFilterToPixels('UnsM', { buffer: layer.buffer, rect: layer.rect }, FilterDefs.create('UnsM'), 0, 0xffffff,
          { buffer: window.__expected, rect: layer.rect });`);
    const matchesExpected = () =>
      editor.exec(`const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
        return window.__expected.every((v, i) => v === layer.buffer[i]);`);

    await unsharpOfLayer();
    await chooseMenu(editor, ['Filter', 'Sharpen', 'Unsharp Mask...']);
    await waitFor(() => dialogOpen('parameters-UnsM'), { what: 'the Unsharp Mask dialog' });
    assert.equal(await editor.exec(`return document.querySelector('.qv-dialog[data-route="parameters-UnsM"] input').value`), '142');
    await clickText('.qv-dialog[data-route="parameters-UnsM"] button', 'OK');
    await waitFor(async () => (await layerState()).entries === 2, { what: 'the filter applied' });
    assert.equal(await matchesExpected(), true);

    await unsharpOfLayer();
    await chooseMenu(editor, ['Filter', 'Last Filter']);
    await waitFor(async () => (await layerState()).entries === 3, { what: 'the filter repeated' });
    assert.equal(await matchesExpected(), true);
    assert.equal(await dialogOpen('parameters-UnsM'), false, 'Last Filter opens no dialog');
  });

  test('a device link made by Little CMS, opened as a file, applies in Colour Lookup', async () => {
    const link = path.join(exportDir, 'srgb-to-wide-v4.icc');
    fs.copyFileSync(path.join(root, 'tests/data/icc/srgb-to-wide-v4.icc'), link);
    await editor.exec('window.quillavent.openFilePaths(arguments[0])', [link]);
    await answerKeepQuestion(editor, 'Escape');
    await waitFor(() => editor.exec(`return quillavent.appData.colorProfilePresets.some((d) => d.Nm?.v === 'srgb-to-wide-v4.icc')`),
      { what: 'the link among the lookups' });
    const before = await layerState();
    await editor.exec(`const doc = quillavent.getCurrentDoc(); window.__beforeLink = doc.layers[doc.selectedLayerIndices[0]].buffer.slice();`);
    await chooseMenu(editor, ['Image', 'Adjustments', 'Colour Lookup...']);
    await waitFor(() => dialogOpen('parameters-clrL'), { what: 'the Colour Lookup dialog' });
    await editor.click('.qv-color-lookup-parameters .qv-picker-button');
    await waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-picker[data-popup-type="COLOR_PROFILES"] .qv-picker-row')]
      .some((r) => r.textContent.trim() === 'srgb-to-wide-v4.icc')`), { what: 'the link in the lookup picker' });
    await clickText('.qv-picker[data-popup-type="COLOR_PROFILES"] .qv-picker-row', 'srgb-to-wide-v4.icc');
    await waitFor(async () => (await layerState()).sum !== before.sum, { what: 'the preview' });
    await clickText('.qv-dialog[data-route="parameters-clrL"] button', 'OK');
    await waitFor(async () => !(await dialogOpen('parameters-clrL')), { what: 'the dialog to close' });
    assert.equal((await layerState()).entries, before.entries + 1);
    // The layer is the link's curves, matrix and curves applied to the pixels before.
    const { value: same } = await editor.call(`const { getEngine } = await import('/core/wasm-engine.js');
      const lookup = quillavent.appData.colorProfilePresets.find((d) => d.Nm?.v === 'srgb-to-wide-v4.icc');
      const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
      const expected = window.__beforeLink.slice();
      getEngine().applyColorLookup(lookup.profile.v, expected, layer.rect);
      return expected.every((v, i) => v === layer.buffer[i]);`);
    assert.equal(same, true);
  });

  test('no errors along the way', async () => {
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
