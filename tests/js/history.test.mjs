// The undo history through real brush strokes and transforms in the wasm
// engine: sequences of Step Backward, Step Forward and Undo / Redo, the pixels
// they restore, what an entry keeps, the bounds, the Fade row, and the
// transform tools with their bad inputs.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { afterEach, beforeEach, describe, test } from 'node:test';
import { Locale } from '../../src/core/i18n/locale.js';
import { Rect } from '../../src/core/rect.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { History, takeLayerSnapshot, takeRegionSnapshot, TILE_SIZE } from '../../src/document/model/history.js';
import { Document } from '../../src/document/model/document.js';
import { Layer, PixelContent } from '../../src/document/model/layer.js';
import { ToolId } from '../../src/document/model/routing-ids.js';
import { TransformToolBase } from '../../src/document/transform/transform-tool-base.js';
import { pinDitherSeed } from '../../src/engine/compositing/compositing-ops.js';
import { BrushPresetUtil } from '../../src/features/brush/brush-presets.js';
import { BrushStroke } from '../../src/features/brush/brush-stroke.js';
import { HistoryTracker } from '../../src/features/trackers/history-tracker.js';
import { AdjustFilterDialog } from '../../src/ui/dialogs/adjust-filter-dialog.js';
import { PaintStroke, prepareBrush } from '../../src/ui/shell/paint-glue.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();
const english = JSON.parse(fs.readFileSync(new URL('../../src/core/i18n/locales/en.json', import.meta.url), 'utf8'));
Locale.init({ languages: [{ name: 'English', code: 'en' }], tables: { en: english } }, 'en');

const app = { appData: { foregroundColor: 0x204080 } };

// A one-layer picture whose every pixel differs from its neighbours, so a
// pixel out of place shows.
function picture(width = 200, height = 120, alpha = 255) {
  const buffer = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; i++) buffer.set([i % 251, (i * 7) % 253, (i * 13) % 255, alpha], i * 4);
  return Document.fromLayerFrames([{ rect: new Rect(0, 0, width, height), buffer }], { name: 'p.png' });
}

const layerOf = (doc) => doc.layers[doc.selectedLayerIndices[0]];

// Paints a stroke through the painting glue along the points ([x, y] pairs).
function paint(doc, points) {
  const stroke = new PaintStroke(app, doc, layerOf(doc));
  stroke.start({ x: points[0][0], y: points[0][1] }, 1);
  for (const [x, y] of points.slice(1)) stroke.move([[{ x, y }, 1]]);
  stroke.end();
}

const strokes = {
  A: [[20, 30], [180, 30]],
  B: [[20, 90], [180, 90]],
  C: [[100, 10], [100, 110]],
};

// Runs the steps on a fresh picture: a letter paints that stroke, anything else
// is a history request. Answers, after each step, which strokes the layer
// holds: the name of the recorded state whose bytes it equals.
function run(steps) {
  const doc = picture();
  const tracker = new HistoryTracker({ getCurrentDoc: () => doc });
  const states = new Map([['', layerOf(doc).buffer.slice()]]);
  let painted = '';
  const seen = [];
  for (const step of steps) {
    if (strokes[step]) {
      const before = [...states].find(([, bytes]) => sameBytes(bytes, layerOf(doc).buffer))[0];
      paint(doc, strokes[step]);
      painted = before + step;
      states.set(painted, layerOf(doc).buffer.slice());
    } else {
      assert.equal(tracker.handleInput({ data: { actionKind: step } }), true);
    }
    const match = [...states].find(([, bytes]) => sameBytes(bytes, layerOf(doc).buffer));
    seen.push(match ? match[0] || '-' : '?');
  }
  return { seen, doc };
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

describe('undo and redo sequences', () => {
  const cases = [
    ['step back and forth, then a new stroke drops the redo tail',
      ['A', 'B', 'h_stepbck', 'h_stepfwd', 'h_stepbck', 'C', 'h_stepfwd', 'h_stepbck', 'h_stepbck'],
      ['A', 'AB', 'A', 'AB', 'A', 'AC', 'AC', 'A', '-']],
    ['steps at either end do nothing', ['h_stepbck', 'A', 'h_stepfwd', 'h_stepbck', 'h_stepbck', 'h_stepfwd', 'h_stepfwd'], ['-', 'A', 'A', '-', '-', 'A', 'A']],
    ['Undo / Redo alternates', ['A', 'B', 'h_undoredo', 'h_undoredo', 'h_undoredo', 'h_undoredo'], ['A', 'AB', 'A', 'AB', 'A', 'AB']],
    ['another history request makes the next Undo / Redo undo', ['A', 'B', 'C', 'h_undoredo', 'h_stepbck', 'h_undoredo'], ['A', 'AB', 'ABC', 'AB', 'A', '-']],
    ['so does a step that changes nothing', ['A', 'h_undoredo', 'h_stepbck', 'h_undoredo'], ['A', '-', '-', '-']],
    ['a change in between makes it undo again', ['A', 'B', 'h_undoredo', 'C', 'h_undoredo', 'h_undoredo'], ['A', 'AB', 'A', 'AC', 'A', 'AC']],
    ['with nothing to undo it does nothing', ['h_undoredo', 'A', 'h_undoredo', 'h_undoredo'], ['-', 'A', '-', 'A']],
    // A and B keep as many bytes: each exchange hands its buffer to the next.
    ['two steps of one size back and forth in turn', ['A', 'B', 'h_stepbck', 'h_stepbck', 'h_stepfwd', 'h_stepfwd', 'h_stepbck', 'h_stepbck'],
      ['A', 'AB', 'A', '-', 'A', 'AB', 'A', '-']],
  ];
  for (const [name, steps, expected] of cases) {
    test(name, () => assert.deepEqual(run(steps).seen, expected));
  }

  test('an undo redraws just the stroke’s region, counts as a state change and keeps the document modified', () => {
    const doc = picture();
    paint(doc, strokes.A);
    doc.getRasterData();
    doc.takeDisplayParts();
    doc.modified = false;
    doc.stateChanged = false;
    const entry = doc.history.undo();
    const region = entry.data.snapshots[0].rect;
    assert.deepEqual(doc.dirtyRect, region);
    assert.ok(region.area() < doc.bounds.area() / 3, `${JSON.stringify(region)} is the stroke's neighbourhood`);
    assert.equal(doc.modified, true);
    assert.equal(doc.stateChanged, true);
    const composite = doc.getRasterData();
    assert.ok(sameBytes(composite, layerOf(doc).buffer), 'the composite shows the restored pixels');
    // The view hears of the pieces the entry changed, not only their bounds.
    assert.deepEqual(doc.takeDisplayParts(), entry.data.snapshots[0].parts());
  });

  test('a request without a document or history does nothing; an unknown one is declined', () => {
    const none = new HistoryTracker({ getCurrentDoc: () => null });
    assert.equal(none.handleInput({ data: { actionKind: 'h_stepbck' } }), true);
    const bare = new HistoryTracker({ getCurrentDoc: () => ({ history: null }) });
    assert.equal(bare.handleInput({ data: { actionKind: 'h_undoredo' } }), true);
    assert.equal(none.handleInput({ data: { actionKind: 'h_purge' } }), false);
    assert.equal(none.handleInput({}), false);
  });
});

describe('a stroke’s entry', () => {
  test('paints exactly what compositing over a full copy of the layer did', () => {
    // Half-transparent pixels, and a path that crosses tiles and itself, so a
    // second pass must still composite over the pixels from before the stroke.
    const path = [[10, 10], [150, 100], [150, 10], [10, 100], [90, 60]];
    const doc = picture(160, 110, 128);
    const original = layerOf(doc).buffer.slice();
    pinDitherSeed(4242);
    try {
      paint(doc, path);
      const reference = referencePaint(original, layerOf(doc).rect, path);
      assert.ok(sameBytes(layerOf(doc).buffer, reference));
    } finally {
      pinDitherSeed(null);
    }
  });

  test('keeps no more than the region the stroke changed, and less for a thin one across it', () => {
    const doc = picture(640, 640);
    // As the pointer reports it: many short moves.
    paint(doc, Array.from({ length: 63 }, (_, i) => [10 + i * 10, 10 + i * 10]));
    const [snapshot] = doc.history.lastEntry.data.snapshots;
    assert.equal(snapshot.layer, layerOf(doc));
    assert.equal(snapshot.pixelContent, PixelContent.PIXELS);
    assert.ok(snapshot.byteLength <= snapshot.rect.area() * 4);
    assert.ok(snapshot.byteLength < (snapshot.rect.area() * 4) / 3, `a diagonal keeps the tiles along it: ${snapshot.byteLength} bytes`);
    assert.equal(doc.history.byteLength, snapshot.byteLength);
    // Runs of whole tiles, joined along each band.
    assert.ok(snapshot.runs.every((r) => r.rect.height <= TILE_SIZE));
  });

  test('undo and redo wait while a stroke is being painted', () => {
    const doc = picture();
    paint(doc, strokes.A);
    const painted = layerOf(doc).buffer.slice();
    const stroke = new PaintStroke(app, doc, layerOf(doc));
    stroke.start({ x: 30, y: 80 }, 1);
    assert.equal(doc.history.undo(), null);
    stroke.move([[{ x: 150, y: 80 }, 1]]);
    stroke.end();
    doc.history.undo();
    assert.ok(sameBytes(layerOf(doc).buffer, painted), 'the stroke comes off whole, the one before stays');
  });

  test('a brush draws its tip once chosen, and its first stroke finds it kept', async () => {
    const doc = picture();
    const preset = structuredClone(BrushPresetUtil.defaultBrushPreset);
    preset.Brsh.v.diameter.v.val = 137;
    preset.Brsh.v.Hrdn.v.val = 0.3;
    const chooser = { appData: { foregroundColor: 0x204080, brushPresets: { activeBrushPreset: preset } }, getCurrentDoc: () => doc };
    const built = () => BrushStroke.shapeCache.built;
    const before = built();
    prepareBrush(chooser);
    prepareBrush(chooser);
    await new Promise((resolve) => setTimeout(resolve, 10));
    assert.equal(built(), before + 1, 'one tip, for the one brush chosen');
    const stroke = new PaintStroke(chooser, doc, layerOf(doc));
    stroke.start({ x: 60, y: 60 }, 1);
    stroke.end();
    assert.equal(built(), before + 1, 'the stroke drew no tip of its own');
    assert.equal(doc.history.length, 1);
  });

  test('a stroke that fails leaves the layer as it was and no entry', () => {
    const doc = picture();
    const original = layerOf(doc).buffer.slice();
    const stroke = new PaintStroke(app, doc, layerOf(doc));
    stroke.start({ x: 50, y: 50 }, 1);
    stroke.move([[{ x: 120, y: 60 }, 1]]);
    assert.ok(!sameBytes(layerOf(doc).buffer, original));
    stroke.abandon();
    assert.ok(sameBytes(layerOf(doc).buffer, original));
    assert.equal(doc.history.length, 0);
    assert.equal(doc.history.changing, false);
  });
});

// The painting as it was done before entries: over a copy of the whole layer.
function referencePaint(original, rect, path) {
  const layer = original.slice();
  const region = (r) => {
    const out = new Uint8Array(r.area() * 4);
    for (let y = 0; y < r.height; y++) out.set(layer.subarray(((r.y + y) * rect.width + r.x) * 4, ((r.y + y) * rect.width + r.x + r.width) * 4), y * r.width * 4);
    return out;
  };
  const stroke = new BrushStroke(BrushPresetUtil.defaultBrushPreset, [], [], { opacity: 1 }, app.appData.foregroundColor, 0xffffff, rect);
  // The glue's regions: the painted tiles of each call's segment.
  const show = (bounds) => {
    const tiles = stroke.getPaintedTiles(bounds.intersect(rect));
    if (tiles.length === 0) return;
    const r = tiles.reduce((all, tile) => all.union(tile), new Rect());
    const fill = (into) => {
      for (let y = 0; y < r.height; y++) into.set(original.subarray(((r.y + y) * rect.width + r.x) * 4, ((r.y + y) * rect.width + r.x + r.width) * 4), y * r.width * 4);
    };
    const take = (painted) => {
      for (let y = 0; y < r.height; y++) layer.set(painted.subarray(y * r.width * 4, (y + 1) * r.width * 4), ((r.y + y) * rect.width + r.x) * 4);
    };
    stroke.compositeOver(r, 1, fill, take);
  };
  stroke.moveTo(path[0][0], path[0][1], 1);
  show(stroke.getSegmentBounds());
  for (const [x, y] of path.slice(1)) {
    stroke.lineTo(x, y, 1);
    show(stroke.getSegmentBounds());
  }
  stroke.finish();
  show(stroke.getSegmentBounds());
  stroke.dispose();
  assert.ok(region(rect).length === layer.length);
  return layer;
}

describe('the history’s bounds', () => {
  const change = (doc, value) => {
    const layer = layerOf(doc);
    const snapshot = takeRegionSnapshot(layer, new Rect(0, 0, 10, 10));
    for (let y = 0; y < 10; y++) layer.buffer.fill(value, y * layer.rect.width * 4, (y * layer.rect.width + 10) * 4);
    doc.history.push({ labelKey: `v${value}`, data: { snapshots: [snapshot] } });
  };

  test('past the step limit the oldest entries go first', () => {
    const doc = picture();
    doc.history = new History(doc, { stepLimit: 3 });
    for (let v = 1; v <= 5; v++) change(doc, v);
    assert.deepEqual(doc.history.entries.map((e) => e.labelKey), ['v3', 'v4', 'v5']);
    for (const v of [4, 3, 2]) {
      assert.ok(doc.history.undo());
      assert.equal(layerOf(doc).buffer[0], v);
    }
    assert.equal(doc.history.undo(), null, 'the dropped steps cannot be undone');
  });

  test('over the byte budget the oldest go too, but the newest stays however large', () => {
    const doc = picture();
    doc.history = new History(doc, { byteBudget: 1000 });
    for (let v = 1; v <= 3; v++) change(doc, v);
    assert.deepEqual(doc.history.entries.map((e) => e.labelKey), ['v2', 'v3']);
    assert.equal(doc.history.byteLength, 800);
    const layer = layerOf(doc);
    doc.history.push({ labelKey: 'whole', data: { snapshots: [takeLayerSnapshot(layer)] } });
    layer.buffer = layer.buffer.slice();
    assert.deepEqual(doc.history.entries.map((e) => e.labelKey), ['whole']);
  });

  test('an entry whose layer changed behind its back is dropped, not swapped into the wrong pixels', (t) => {
    const warn = t.mock.method(console, 'warn', () => {});
    const doc = picture();
    change(doc, 9);
    layerOf(doc).rect = new Rect(5, 5, 200, 120);
    const before = layerOf(doc).buffer.slice();
    assert.equal(doc.history.undo(), null);
    assert.ok(sameBytes(layerOf(doc).buffer, before));
    assert.equal(doc.history.length, 0);
    assert.equal(warn.mock.callCount(), 1);
  });
});

describe('a closed document', () => {
  test('gives back the pixels its history keeps, a stroke’s tiles and a transform’s whole layer, and keeps no entries', () => {
    const doc = picture();
    paint(doc, strokes.A);
    const transform = new TransformToolBase(ToolId.TOOL_FREE_TRANSFORM, { getCurrentDoc: () => doc });
    transform.handleInput({ data: { actionKind: 'rot', gestureValue: Math.PI } });
    doc.history.undo();
    const kept = doc.history.pixelBuffers();
    const [strokeEntry, transformEntry] = doc.history.entries;
    assert.deepEqual(kept, [strokeEntry.data.snapshots[0].pixels, transformEntry.data.snapshots[0].buffer]);
    assert.ok(kept.every((b) => doc.pixelBuffers().includes(b)), 'they count among the document’s pixels');
    doc.release();
    assert.ok(kept.every((b) => b.length === 0));
    assert.deepEqual([doc.history.length, doc.history.byteLength, doc.history.redo(), doc.history.undo()], [0, 0, null, null]);
  });
});

describe('the Fade row', () => {
  test('follows the last applied entry', () => {
    const doc = picture();
    const fade = () => AdjustFilterDialog.canOpenFadeOnActiveLayers(doc);
    assert.equal(fade(), false, 'nothing done yet');
    paint(doc, strokes.A);
    assert.equal(fade(), true, 'a stroke on the selected layer');
    doc.history.undo();
    assert.equal(fade(), false, 'the stroke was undone');
    doc.history.redo();
    assert.equal(fade(), true);
    layerOf(doc).pixelContent = PixelContent.MASK;
    assert.equal(fade(), false, 'the layer is now edited through its mask');
    layerOf(doc).pixelContent = PixelContent.PIXELS;
    doc.selectedLayerIndices = [];
    assert.equal(fade(), false, 'the layer is no longer selected');
  });
});

// A layer of 4 × 2 distinct pixels at (10, 20), in a 40 × 40 document.
function smallDoc() {
  const doc = new Document({ width: 40, height: 40 });
  const buffer = new Uint8Array(32);
  for (let i = 0; i < 8; i++) buffer.set([i * 30, 255 - i * 30, i, 255], i * 4);
  doc.layers.push(new Layer({ name: 'small', rect: new Rect(10, 20, 4, 2), buffer }));
  doc.selectedLayerIndices = [0];
  doc.rebuildLayerTree();
  return doc;
}

// The layer's pixels as a grid of indexes into the original eight (the red
// byte / 30), rows top to bottom.
const grid = (layer) =>
  Array.from({ length: layer.rect.height }, (_, y) =>
    Array.from({ length: layer.rect.width }, (_, x) => layer.buffer[(y * layer.rect.width + x) * 4] / 30));

describe('the transform tools', () => {
  let toasts;
  let doc;
  let tool;
  beforeEach(() => {
    toasts = [];
    setToastPresenter((text) => toasts.push(text));
    doc = smallDoc();
    tool = new TransformToolBase(ToolId.TOOL_FREE_TRANSFORM, { getCurrentDoc: () => doc });
  });
  afterEach(() => setToastPresenter(null));
  const act = (data) => tool.handleInput({ data });

  const cases = [
    ['a quarter turn clockwise about the centre', { actionKind: 'rot', gestureValue: -Math.PI / 2 }, new Rect(11, 19, 2, 4), [[4, 0], [5, 1], [6, 2], [7, 3]]],
    ['a half turn about the centre', { actionKind: 'rot', gestureValue: Math.PI }, new Rect(10, 20, 4, 2), [[7, 6, 5, 4], [3, 2, 1, 0]]],
    ['a flip about the centre', { actionKind: 'scl', gestureValue: { x: -1, y: 1 } }, new Rect(10, 20, 4, 2), [[3, 2, 1, 0], [7, 6, 5, 4]]],
    ['a flip about the top-left handle', { actionKind: 'scl', gestureValue: { x: -1, y: 1 }, transformAnchorIndex: 0 }, new Rect(6, 20, 4, 2), [[3, 2, 1, 0], [7, 6, 5, 4]]],
    ['a quarter turn about the bottom-right handle', { actionKind: 'rot', gestureValue: -3 * Math.PI / 2, transformAnchorIndex: 8 }, new Rect(12, 22, 2, 4), [[3, 7], [2, 6], [1, 5], [0, 4]]],
    ['twice the size about the bottom-centre handle', { actionKind: 'scl', gestureValue: { x: 2, y: 2 }, transformAnchorIndex: 7 }, new Rect(8, 18, 8, 4), null],
  ];
  for (const [name, data, rect, pixels] of cases) {
    test(`${name}: one entry, undone to the same bytes`, () => {
      const layer = layerOf(doc);
      const original = { rect: layer.rect.clone(), buffer: layer.buffer.slice() };
      assert.equal(act({ ...data, historyLabelKey: 'edit.rotate' }), true);
      assert.deepEqual(layer.rect, rect);
      if (pixels) assert.deepEqual(grid(layer), pixels);
      assert.equal(doc.history.length, 1);
      assert.equal(doc.history.lastEntry.labelKey, 'edit.rotate');
      assert.equal(doc.modified, true);
      assert.ok(doc.dirtyRect);
      const after = { rect: layer.rect.clone(), buffer: layer.buffer.slice() };
      doc.history.undo();
      assert.deepEqual(layer.rect, original.rect);
      assert.ok(sameBytes(layer.buffer, original.buffer));
      doc.history.redo();
      assert.deepEqual(layer.rect, after.rect);
      assert.ok(sameBytes(layer.buffer, after.buffer));
      assert.deepEqual(toasts, []);
    });
  }

  test('Again repeats the last transform, and does nothing before there is one', () => {
    assert.equal(act({ actionKind: 'again' }), true);
    assert.equal(doc.history.length, 0);
    assert.deepEqual(grid(layerOf(doc)), [[0, 1, 2, 3], [4, 5, 6, 7]]);
    act({ actionKind: 'rot', gestureValue: -Math.PI / 2, historyLabelKey: 'edit.rotate' });
    act({ actionKind: 'again' });
    assert.deepEqual(grid(layerOf(doc)), [[7, 6, 5, 4], [3, 2, 1, 0]], 'two quarter turns');
    assert.deepEqual(doc.history.entries.map((e) => e.labelKey), ['edit.rotate', 'edit.rotate']);
    // Shared by the transform tools: another one's Again repeats it too.
    const other = new TransformToolBase(ToolId.TOOL_WARP, { getCurrentDoc: () => doc }, tool.shared);
    other.handleInput({ data: { actionKind: 'again' } });
    assert.deepEqual(layerOf(doc).rect, new Rect(11, 19, 2, 4));
  });

  const bad = [
    ['a NaN angle', { actionKind: 'rot', gestureValue: NaN }, 'log'],
    ['an infinite angle', { actionKind: 'rot', gestureValue: Infinity }, 'log'],
    ['an angle lost in JSON', { actionKind: 'rot', gestureValue: null }, 'log'],
    ['a scale with NaN', { actionKind: 'scl', gestureValue: { x: NaN, y: 1 } }, 'log'],
    ['a scale that is a number', { actionKind: 'scl', gestureValue: 2 }, 'log'],
    ['a handle that does not exist', { actionKind: 'rot', gestureValue: 1, transformAnchorIndex: 9 }, 'log'],
    ['a degenerate scale', { actionKind: 'scl', gestureValue: { x: 0, y: 1 } }, 'This transform cannot be applied: the result would be empty or too large.'],
    ['a result too large', { actionKind: 'scl', gestureValue: { x: 30000, y: 30000 } }, 'This transform cannot be applied: the result would be empty or too large.'],
  ];
  for (const [name, data, notice] of bad) {
    test(`${name} changes nothing and says so`, (t) => {
      const warn = t.mock.method(console, 'warn', () => {});
      const layer = layerOf(doc);
      const buffer = layer.buffer;
      assert.equal(act(data), true);
      assert.equal(layer.buffer, buffer);
      assert.deepEqual(layer.rect, new Rect(10, 20, 4, 2));
      assert.equal(doc.history.length, 0);
      assert.equal(doc.modified, false);
      if (notice === 'log') {
        assert.equal(warn.mock.callCount(), 1);
        assert.deepEqual(toasts, []);
      } else {
        assert.deepEqual(toasts, [notice]);
      }
    });
  }

  test('without a document, or without one editable layer, nothing changes', (t) => {
    const warn = t.mock.method(console, 'warn', () => {});
    const none = new TransformToolBase(ToolId.TOOL_FREE_TRANSFORM, { getCurrentDoc: () => null });
    assert.equal(none.handleInput({ data: { actionKind: 'rot', gestureValue: 1 } }), true);
    assert.equal(warn.mock.callCount(), 1);
    layerOf(doc).locks = 1 << 31;
    act({ actionKind: 'rot', gestureValue: 1 });
    assert.deepEqual(toasts, ['The selected layer is locked.']);
    layerOf(doc).locks = 0;
    layerOf(doc).mask = { channel: new Uint8Array(8), rect: new Rect(10, 20, 4, 2), defaultColor: 0 };
    act({ actionKind: 'rot', gestureValue: 1 });
    assert.equal(toasts[1], 'Only a layer\'s own pixels can be transformed, not a mask or a channel.');
    assert.equal(doc.history.length, 0);
    assert.deepEqual(layerOf(doc).rect, new Rect(10, 20, 4, 2));
  });

  test('declines other actions and keeps the chrome mode the option bar sets', (t) => {
    const warn = t.mock.method(console, 'warn', () => {});
    assert.equal(act({ actionKind: 'cmit' }), false);
    assert.equal(tool.transformChromeMode, 3);
    tool.activate({ transformChromeMode: 4 });
    assert.equal(tool.transformChromeMode, 4);
    tool.activate({});
    assert.equal(tool.transformChromeMode, 4, 'no mode named, none changed');
    tool.activate({ transformChromeMode: -1 });
    assert.equal(tool.transformChromeMode, -1);
    tool.activate({ transformChromeMode: 7 });
    assert.equal(tool.transformChromeMode, -1);
    assert.equal(warn.mock.callCount(), 1);
  });
});
