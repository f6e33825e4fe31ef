// Painting on an open picture by dragging across it: the stroke lands in the
// layer's pixels and on the screen, along the path and nowhere else, on a
// small picture and on one of photo size; and the brush's outline follows the
// pointer over the picture at the view's zoom.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Editor, waitFor } from './lib/editor.mjs';
import { dragAcross, pictureDrawn as drawn, useBrush, whitePicture } from './lib/picture.mjs';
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

describe('dragging on a picture of photo size', () => {
  let editor;
  let rect;
  let entryBytes;
  // Screen points of the picture (its rect's own pixels) on the path and away from it.
  const onPath = [[150, 200], [300, 200], [450, 200], [600, 200]];
  const away = [[300, 60], [300, 340], [60, 200], [750, 200]];

  before(async () => {
    const picture = whitePicture('qv-paint-large-', 6000, 4000);
    after(picture.remove);
    editor = await Editor.start({ args: [picture.file] });
    await editor.waitForInterface();
    rect = await drawn(editor, { timeout: 60000 });
    assert.ok(rect.scale < 0.25, `the picture is shown scaled down (${rect.scale})`);
    await useBrush(editor, 100);
    await dragAcross(editor, rect, 200, 100, 650);
    await waitFor(() => editor.exec('return window.quillavent.getCurrentDoc().history.length === 1'), { what: 'the stroke to end' });
    rect = await drawn(editor);
    entryBytes = await editor.exec('return window.quillavent.getCurrentDoc().history.byteLength');
  });
  after(() => editor?.stop());

  // The layer's pixel under a screen point of the picture.
  const layerAt = (points) =>
    layerPixels(editor, points.map(([x, y]) => [Math.floor((x + 0.5) / rect.scale), Math.floor((y + 0.5) / rect.scale)]));

  test('paints the layer where the pointer went, and nowhere else', async () => {
    for (const [i, [r, g, b]] of (await layerAt(onPath)).entries()) assert.ok(r < 60 && g < 60 && b < 60, `layer under ${onPath[i]}: ${[r, g, b]}`);
    for (const [i, px] of (await layerAt(away)).entries()) assert.deepEqual(px, [255, 255, 255, 255], `layer under ${away[i]}`);
  });

  test('shows it in the window', async () => {
    const shot = decodePng(await editor.screenshotPng());
    const seen = ([x, y]) => shot.pixel(Math.floor(rect.x + x), Math.floor(rect.y + y));
    for (const p of onPath) assert.ok(seen(p).every((v) => v < 60), `screen at ${p}: ${seen(p)}`);
    for (const p of away) assert.deepEqual(seen(p), [255, 255, 255], `screen at ${p}`);
  });

  test('keeps for its undo about the pixels it changed, not the picture', () => {
    // The stroke is about 3000 × 160 document pixels of a 6000 × 4000 layer.
    assert.ok(entryBytes > 3000 * 100 * 4 && entryBytes < 6000 * 4000 * 4 * 0.05, `${entryBytes} bytes`);
  });
});

describe('the brush outline', () => {
  let editor;
  let small;
  const cursor = (ed) =>
    ed.exec(`const el = document.querySelector('.qv-brush-cursor'); if (!el || el.hidden) return null;
      const r = el.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2, width: r.width, height: r.height };`);
  // Until the outline shows centred at the point, as wide as `width`; answers it.
  const outlineAt = (x, y, width) =>
    waitFor(async () => {
      const c = await cursor(editor);
      return c && Math.abs(c.x - x) <= 1 && Math.abs(c.y - y) <= 1 && Math.abs(c.width - width) <= 0.5 && c;
    }, { what: `the outline ${width} wide at ${x}, ${y}` });
  const dark = (px) => px.every((v) => v < 100);

  before(async () => {
    const one = whitePicture('qv-outline-', 300, 200);
    const two = whitePicture('qv-outline-large-', 3000, 2000);
    after(() => (one.remove(), two.remove()));
    editor = await Editor.start({ args: [one.file, two.file] });
    await editor.waitForInterface();
    await waitFor(() => editor.exec('return document.querySelectorAll(".qv-doc-tab").length === 2'), { what: 'both pictures’ tabs' });
    await editor.click('.qv-doc-tab:nth-child(1)');
    small = await drawn(editor, { name: 'white.png' });
  });
  after(() => editor?.stop());

  test('follows the pointer over the picture at the brush’s size and hides away from it', async () => {
    await useBrush(editor, 40);
    const [x, y] = [Math.round(small.x + 150), Math.round(small.y + 100)];
    await editor.moveTo(x, y);
    // A hard 40 px brush at one document pixel to one screen pixel: a 44 px glyph.
    await outlineAt(x, y, 44);
    const shot = decodePng(await editor.screenshotPng());
    const ring = (sign) => [18, 19, 20, 21, 22].some((d) => dark(shot.pixel(x + sign * d, y)) && dark(shot.pixel(x, y + sign * d)));
    assert.ok(ring(1) && ring(-1), 'the outline runs round the brush, 20 px out');
    assert.ok(!dark(shot.pixel(x, y)) && !dark(shot.pixel(x + 5, y)), 'no crosshair inside a brush this large');
    await editor.moveTo(Math.round(small.x + 100), Math.round(small.y + 60));
    await outlineAt(Math.round(small.x + 100), Math.round(small.y + 60), 44);
    await editor.hover('.qv-tab-strip');
    await waitFor(async () => (await cursor(editor)) === null, { what: 'the outline to hide off the picture' });
  });

  test('shows a crosshair for a small brush, redrawn when the brush changes under a resting pointer', async () => {
    const [x, y] = [Math.round(small.x + 150), Math.round(small.y + 100)];
    await useBrush(editor, 40);
    await editor.moveTo(x, y);
    await outlineAt(x, y, 44);
    await useBrush(editor, 2);
    await outlineAt(x, y, 15);
    const shot = decodePng(await editor.screenshotPng());
    for (const [dx, dy] of [[4, 0], [-4, 0], [0, 4], [0, -4]]) assert.ok(dark(shot.pixel(x + dx, y + dy)), `crosshair at ${dx}, ${dy}: ${shot.pixel(x + dx, y + dy)}`);
    assert.ok(!dark(shot.pixel(x + 20, y)), 'no outline out there');
  });

  test('follows the zoom: on a picture shown smaller the outline is smaller', async () => {
    await useBrush(editor, 100);
    await editor.click('.qv-doc-tab:nth-child(2)');
    const large = await drawn(editor, { name: 'white.png' });
    assert.ok(large.scale < 1);
    const [x, y] = [Math.round(large.x + large.width / 2), Math.round(large.y + large.height / 2)];
    await editor.moveTo(x, y);
    await outlineAt(x, y, Math.max(15, Math.round(100 * large.scale) + 4));
  });
});

