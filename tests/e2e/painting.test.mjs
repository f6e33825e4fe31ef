// Painting on an open picture by dragging across it: the stroke lands in the
// layer's pixels and on the screen, along the path and nowhere else.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';
import { dragAcross, pictureDrawn as drawn, whitePicture } from './lib/picture.mjs';
import { decodePng } from './lib/png.mjs';

// The selected layer's pixels at document points, read in the page.
const layerPixels = (editor, points) =>
  editor.exec(
    `const doc = window.quillavent.getCurrentDoc(); const layer = doc.layers[doc.selectedLayerIndices[0]];
     return arguments[0].map(([x, y]) => Array.from(layer.buffer.subarray(((y - layer.rect.y) * layer.rect.width + x - layer.rect.x) * 4, ((y - layer.rect.y) * layer.rect.width + x - layer.rect.x) * 4 + 4)));`,
    points,
  );

describe('dragging on a picture', () => {
  let editor;
  let rect;
  const onPath = [[60, 100], [100, 100], [150, 100], [200, 100], [238, 100], [150, 95], [150, 105]];
  const away = [[150, 30], [150, 170], [20, 100], [280, 100], [150, 85], [150, 115]];

  before(async () => {
    const picture = whitePicture('qv-paint-', 300, 200);
    after(picture.remove);
    editor = await Editor.start({ args: [picture.file] });
    await editor.waitForInterface();
    rect = await drawn(editor);
    assert.equal(rect.scale, 1);
    // The stroke is painted with a known brush, the default hard round one of
    // 15 px, whatever the libraries installed at launch made active.
    const chosen = await editor.call(`const { BrushPresetUtil } = await import('/features/brush/brush-presets.js');
      const store = window.quillavent.appData.brushPresets;
      store.activeBrushPreset = JSON.parse(JSON.stringify(BrushPresetUtil.defaultBrushPreset));
      return store.activeBrushPreset.Brsh.v.Hrdn.v.val;`);
    assert.deepEqual(chosen, { value: 100 });
    // Press at (50, 100) of the picture, move to (250, 100) as a hand does, release.
    await dragAcross(editor, rect, 100, 50, 250);
    await waitFor(() => editor.exec('return window.quillavent.getCurrentDoc().modified'), { what: 'the document to be modified' });
    rect = await drawn(editor);
  });
  after(() => editor?.stop());

  test('paints black into the layer along the path and leaves the rest white', async () => {
    for (const [i, [r, g, b, a]] of (await layerPixels(editor, onPath)).entries()) {
      assert.ok(r < 60 && g < 60 && b < 60 && a === 255, `layer at ${onPath[i]}: ${[r, g, b, a]}`);
    }
    for (const [i, px] of (await layerPixels(editor, away)).entries()) assert.deepEqual(px, [255, 255, 255, 255], `layer at ${away[i]}`);
  });

  test('shows the stroke in the window', async () => {
    const shot = decodePng(await editor.screenshotPng());
    const seen = ([x, y]) => shot.pixel(Math.floor(rect.x + x + 0.5), Math.floor(rect.y + y + 0.5));
    for (const p of onPath) assert.ok(seen(p).every((v) => v < 60), `screen at ${p}: ${seen(p)}`);
    for (const p of away) assert.deepEqual(seen(p), [255, 255, 255], `screen at ${p}`);
  });

  test('marks the document modified without errors', async () => {
    assert.equal(await editor.exec('return window.quillavent.getCurrentDoc().modified'), true);
    assert.deepEqual(await editor.exec('return window.quillaventDiagnostics.uncaughtErrors'), []);
  });
});
