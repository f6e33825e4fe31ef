// Undo in the real window: two strokes painted by dragging, Edit > Step
// Backward and Step Forward chosen with the pointer in the menu strip and
// pressed as Ctrl+Z and Shift+Ctrl+Z, and
// Edit > Transform > Rotate 90° ↻ turning the layer and stepped back again;
// each seen in the layer's pixels and on the screen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';
import { chooseMenu } from './lib/menu-strip.mjs';
import { dragAcross, pictureDrawn as drawn, whitePicture } from './lib/picture.mjs';
import { decodePng } from './lib/png.mjs';

// The selected layer: its rect, a checksum of its bytes, and whether each
// document point is dark (undefined outside the layer).
const layerState = (editor, points = []) =>
  editor.exec(
    `const doc = window.quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
     const { x, y, width, height } = layer.rect;
     let sum = 0;
     for (let i = 0; i < layer.buffer.length; i++) sum = (sum * 31 + layer.buffer[i]) >>> 0;
     const dark = arguments[0].map(([px, py]) => {
       if (px < x || py < y || px >= x + width || py >= y + height) return undefined;
       const i = ((py - y) * width + px - x) * 4;
       return layer.buffer[i] < 60 && layer.buffer[i + 1] < 60 && layer.buffer[i + 2] < 60;
     });
     return { rect: { x, y, width, height }, sum, dark, entries: doc.history.length, applied: doc.history.appliedCount };`,
    points,
  );

describe('undo in the window', () => {
  let editor;
  let rect;
  // Stroke 1 runs along y = 60, stroke 2 along y = 140, both from x = 50 to 250.
  const first = [[100, 60], [150, 60], [200, 60]];
  const second = [[100, 140], [150, 140], [200, 140]];
  const points = [...first, ...second];
  let painted;

  const drag = (y) => dragAcross(editor, rect, y, 50, 250);
  const entries = (n) => waitFor(async () => (await layerState(editor)).entries === n, { what: `${n} history entries` });
  // The screen at document points: dark or not.
  const screenDark = async (pts) => {
    rect = await drawn(editor);
    const shot = decodePng(await editor.screenshotPng());
    return pts.map(([x, y]) => shot.pixel(Math.floor(rect.x + x + 0.5), Math.floor(rect.y + y + 0.5)).every((v) => v < 60));
  };

  before(async () => {
    const picture = whitePicture('qv-history-', 300, 200);
    after(picture.remove);
    editor = await Editor.start({ args: [picture.file] });
    await editor.waitForInterface();
    rect = await drawn(editor);
    await editor.call(`const { BrushPresetUtil } = await import('/features/brush/brush-presets.js');
      window.quillavent.appData.brushPresets.activeBrushPreset = JSON.parse(JSON.stringify(BrushPresetUtil.defaultBrushPreset));`);
    await drag(60);
    await entries(1);
    await drag(140);
    await entries(2);
    painted = await layerState(editor, points);
    assert.deepEqual(painted.dark, points.map(() => true));
  });
  after(() => editor?.stop());

  test('Step Backward takes the second stroke off the layer and the screen; Step Forward brings it back', async () => {
    await chooseMenu(editor, ['Edit', 'Step Backward']);
    const back = await layerState(editor, points);
    assert.deepEqual(back.dark, [true, true, true, false, false, false]);
    assert.equal(back.applied, 1);
    assert.deepEqual(await screenDark(points), [true, true, true, false, false, false]);

    await chooseMenu(editor, ['Edit', 'Step Forward']);
    const forward = await layerState(editor, points);
    assert.equal(forward.sum, painted.sum, 'the same bytes as painted');
    assert.deepEqual(await screenDark(points), points.map(() => true));
  });

  test('Ctrl+Z steps back and Shift+Ctrl+Z steps forward, pressed on the keyboard', async () => {
    const windowId = await editor.xWindowId();
    const press = async (chord) => {
      await editor.x('xdotool', 'windowfocus', '--sync', windowId);
      await editor.x('xdotool', 'key', '--clearmodifiers', chord);
    };
    await press('ctrl+z');
    await waitFor(async () => (await layerState(editor)).applied === 1, { what: 'one step taken back' });
    assert.deepEqual((await layerState(editor, points)).dark, [true, true, true, false, false, false]);
    await press('shift+ctrl+z');
    await waitFor(async () => (await layerState(editor)).applied === 2, { what: 'the step put back' });
    assert.equal((await layerState(editor)).sum, painted.sum, 'the same bytes as painted');
    assert.deepEqual(await screenDark(points), points.map(() => true));
  });

  test('Edit > Transform > Rotate 90° ↻ turns the layer about its centre; Step Backward turns it back', async () => {
    // A quarter turn clockwise about (150, 100) takes (x, y) to (250 − y, x − 50).
    const turned = [[190, 50], [190, 150], [110, 100]];
    await chooseMenu(editor, ['Edit', 'Transform', 'Rotate 90° ↻']);
    const state = await layerState(editor, [...turned, [150, 60]]);
    assert.deepEqual(state.rect, { x: 50, y: -50, width: 200, height: 300 });
    assert.deepEqual(state.dark, [true, true, true, false]);
    assert.equal(state.entries, 3);
    assert.deepEqual(await screenDark([...turned, [150, 60]]), [true, true, true, false]);

    await chooseMenu(editor, ['Edit', 'Step Backward']);
    const back = await layerState(editor, points);
    assert.deepEqual(back.rect, { x: 0, y: 0, width: 300, height: 200 });
    assert.equal(back.sum, painted.sum, 'the same bytes as before the turn');
    assert.deepEqual(await screenDark([...points, [190, 50]]), [...points.map(() => true), false]);
  });

  test('no errors along the way', async () => {
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
