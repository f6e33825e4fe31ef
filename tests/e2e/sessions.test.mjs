// A dialog previewing on the layer owns the picture in the real window: while
// Unsharp Mask or Colour Lookup shows its preview, every other change of the
// document (Image > Transform and Edit > Transform rows from the menu strip,
// Last Filter, Again and Ctrl+Z from the keyboard, another tab) is refused with a
// notice; Cancel then puts back the pixels of before the dialog byte for byte
// and the history holds nothing that was not applied. Again repeats the last
// transform on the layer it finds, also in another picture than the one it
// was made in.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor, freshHome, waitFor } from './lib/editor.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { pictureDrawn } from './lib/picture.mjs';

const REFUSED = 'Finish the current action first';

// Sharp edges everywhere (so Unsharp Mask changes them) and no symmetry (so a
// flip or a turn changes the pixels).
function pictureFile(dir, name, width, height) {
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rgb.set([(x * 7) & 255, (y * 13) & 255, ((x >> 3) ^ (y >> 3)) & 1 ? 230 : 20], (y * width + x) * 3);
  }
  const file = path.join(dir, name);
  execFileSync('convert', ['-size', `${width}x${height}`, '-depth', '8', 'rgb:-', file], { input: rgb });
  return file;
}

describe('a dialog previewing on the layer keeps the picture in the window', () => {
  let editor;
  let opened;

  // The selected layer of the current document: its rect, a checksum of its
  // bytes, and the history's counts.
  const state = () =>
    editor.exec(`const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
      let sum = 0;
      for (let i = 0; i < layer.buffer.length; i++) sum = (sum * 31 + layer.buffer[i]) >>> 0;
      const { x, y, width, height } = layer.rect;
      return { name: doc.name, rect: { x, y, width, height }, sum, entries: doc.history.length, applied: doc.history.appliedCount };`);
  const picture = ({ name, rect, sum }) => ({ name, rect, sum });
  const dialogOpen = (route) => editor.exec(`return !!document.querySelector('.qv-dialog[data-route="${route}"]')`);
  const clearNotices = () => editor.exec(`document.querySelectorAll('.qv-toast').forEach((t) => t.remove())`);
  const refusedShown = () =>
    waitFor(() => editor.exec(`return [...document.querySelectorAll('.qv-toast')].some((t) => t.textContent === arguments[0])`, REFUSED),
      { what: `"${REFUSED}"` });
  const clickTab = async (name) => {
    await waitFor(() => editor.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
      const label = [...document.querySelectorAll('.qv-doc-tab-label')].find((l) => l.textContent === arguments[0]);
      label?.setAttribute('data-qv-pick', '1'); return !!label;`, name), { what: `the tab of ${name}` });
    await editor.click('[data-qv-pick]');
  };
  const stepBackToStart = async () => {
    while ((await state()).applied > 0) {
      const { applied } = await state();
      await chooseMenu(editor, ['Edit', 'Step Backward']);
      await waitFor(async () => (await state()).applied === applied - 1, { what: 'one step back' });
    }
    return state();
  };

  before(async () => {
    const home = freshHome();
    const wide = pictureFile(home.dir, 'wide.png', 3000, 12);
    const small = pictureFile(home.dir, 'small.png', 301, 200);
    editor = await Editor.start({ home, args: [wide, small] });
    await editor.waitForInterface();
    await waitFor(() => editor.exec('return quillavent.documents.length === 2'), { what: 'both pictures' });
    await clickTab('small.png');
    await pictureDrawn(editor, { name: 'small.png' });
    opened = await state();
  });
  after(() => editor?.stop());

  test('Again in a second picture does there what the last transform did in the first', async () => {
    await clickTab('wide.png');
    await pictureDrawn(editor, { name: 'wide.png' });
    await chooseMenu(editor, ['Edit', 'Transform', 'Flip Horizontally']);
    await waitFor(async () => (await state()).entries === 1, { what: 'the flip' });
    assert.deepEqual((await state()).rect, { x: 0, y: 0, width: 3000, height: 12 });

    await clickTab('small.png');
    await pictureDrawn(editor, { name: 'small.png' });
    const mirrored = await editor.exec(`const doc = quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
      const { width, height } = layer.rect; const out = new Uint8Array(layer.buffer.length);
      for (let y = 0; y < height; y++) for (let x = 0; x < width; x++)
        out.set(layer.buffer.subarray((y * width + x) * 4, (y * width + x) * 4 + 4), (y * width + width - 1 - x) * 4);
      let sum = 0; for (let i = 0; i < out.length; i++) sum = (sum * 31 + out[i]) >>> 0; return sum;`);
    await editor.pressKeys('shift+alt+ctrl+t');
    await waitFor(async () => (await state()).entries === 1, { what: 'Again' });
    const again = await state();
    assert.deepEqual(again.rect, { x: 0, y: 0, width: 301, height: 200 }, 'the layer stays on its canvas');
    assert.equal(again.sum, mirrored, 'mirrored about its own centre');
    assert.deepEqual(picture(await stepBackToStart()), picture(opened));
  });

  // Each opens a dialog whose preview changes the layer, then tries another
  // change of the document the way a user would.
  const tries = [
    ['Image > Transform > Rotate 90° ↻', () => chooseMenu(editor, ['Image', 'Transform', 'Rotate 90° ↻'])],
    ['Edit > Transform > Flip Horizontally', () => chooseMenu(editor, ['Edit', 'Transform', 'Flip Horizontally'])],
    ['Filter > Last Filter', () => chooseMenu(editor, ['Filter', 'Last Filter'])],
    ['Again (Shift+Alt+Ctrl+T)', () => editor.pressKeys('shift+alt+ctrl+t')],
    ['Ctrl+Z', () => editor.pressKeys('ctrl+z')],
    ['a click on the other tab', () => clickTab('wide.png')],
  ];
  const dialogs = [
    ['Unsharp Mask', 'parameters-UnsM', async () => chooseMenu(editor, ['Filter', 'Sharpen', 'Unsharp Mask...'])],
    ['Colour Lookup', 'parameters-clrL', async () => {
      await chooseMenu(editor, ['Image', 'Adjustments', 'Colour Lookup...']);
      await waitFor(() => dialogOpen('parameters-clrL'), { what: 'the Colour Lookup dialog' });
      await editor.click('.qv-color-lookup-parameters .qv-picker-button');
      await waitFor(() => editor.exec(`return !!document.querySelector('.qv-picker[data-popup-type="COLOR_PROFILES"] .qv-picker-row')`),
        { what: 'the lookup picker' });
      await editor.clickText('.qv-picker[data-popup-type="COLOR_PROFILES"] .qv-picker-row', 'Amber_2.CUBE');
    }],
  ];

  test('while a dialog previews, every other change is refused, and Cancel leaves the layer and the history as before', async () => {
    // Last Filter has a filter to repeat: Unsharp Mask applied once.
    const start = await state();
    await chooseMenu(editor, ['Filter', 'Sharpen', 'Unsharp Mask...']);
    await waitFor(() => dialogOpen('parameters-UnsM'), { what: 'the Unsharp Mask dialog' });
    await editor.clickText('.qv-dialog[data-route="parameters-UnsM"] button', 'OK');
    await waitFor(async () => (await state()).applied === start.applied + 1, { what: 'the filter applied' });

    for (const [dialog, route, openDialog] of dialogs) {
      for (const [what, attempt] of tries) {
        const label = `${what} during ${dialog}`;
        const before = await state();
        await openDialog();
        await waitFor(() => dialogOpen(route), { what: `the ${dialog} dialog` });
        await waitFor(async () => (await state()).sum !== before.sum, { what: `the preview of ${dialog}` });
        const previewed = await state();
        await clearNotices();
        await attempt();
        await refusedShown();
        assert.deepEqual(await state(), previewed, `${label}: the preview and the history untouched`);
        await editor.clickText(`.qv-dialog[data-route="${route}"] button`, 'Cancel');
        await waitFor(async () => !(await dialogOpen(route)), { what: `${label}: the dialog to close` });
        assert.deepEqual(await state(), before, `${label}: Cancel put back the layer of before, byte for byte`);
      }
    }
    assert.deepEqual(picture(await stepBackToStart()), picture(opened), 'stepping back reaches the picture as opened');
  });

  test('no errors along the way', async () => {
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
