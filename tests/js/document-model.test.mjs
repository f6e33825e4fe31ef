import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Rect } from '../../src/core/rect.js';
import { setToastPresenter } from '../../src/core/toast.js';
import { Document } from '../../src/document/model/document.js';
import { Layer, PixelContent, SectionType } from '../../src/document/model/layer.js';
import { EventChannel, ToolId } from '../../src/document/model/routing-ids.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const rgba = (...pixels) => new Uint8Array(pixels.flat());

// Entries written bottom first: 'end' opens a group, 'group' closes it.
function docWith(entries, { width = 2, height = 1 } = {}) {
  const doc = new Document({ width, height, name: 'test.png' });
  for (const e of entries) {
    const layer = new Layer({ name: e.name ?? e.kind });
    if (e.kind === 'end') layer.sectionType = SectionType.GROUP_END;
    if (e.kind === 'group') layer.sectionType = SectionType.OPEN_GROUP;
    Object.assign(layer, e.set ?? {});
    doc.layers.push(layer);
  }
  doc.rebuildLayerTree();
  return doc;
}

describe('the composite', () => {
  test('of a one-layer document is the layer’s own buffer, semi-transparent pixels and all', () => {
    const pixels = rgba([255, 0, 0, 255], [10, 20, 30, 77], [0, 0, 0, 0], [1, 2, 3, 254]);
    const doc = Document.fromLayerFrames([{ rect: new Rect(0, 0, 2, 2), buffer: pixels, dpi: 300 }], { name: 'photo.png' });
    assert.equal(doc.width, 2);
    assert.equal(doc.dpi, 300);
    assert.equal(doc.layers[0].name, 'photo');
    assert.deepEqual(doc.selectedLayerIndices, [0]);
    assert.ok(doc.dirtyRect, 'a new document is stale until composited');
    assert.equal(doc.getRasterData(), pixels, 'no copy of the picture is made');
    assert.equal(doc.dirtyRect, null);
    pixels.set([9, 9, 9, 9], 4);
    doc.markDirty(new Rect(1, 0, 1, 1));
    assert.deepEqual(doc.composite(), new Rect(1, 0, 1, 1));
    assert.deepEqual([...doc.getRasterData().subarray(4, 8)], [9, 9, 9, 9]);
    assert.deepEqual(doc.takeDisplayRect(), new Rect(0, 0, 2, 2), 'the view hears of both composites');
  });

  // Each of these makes the composite differ from the one layer's pixels,
  // with the composite it gives for the layer [200, 100, 50, 255], [40, 40, 40, 255].
  const notTheLayer = [
    ['an opacity below full', (doc) => (doc.layers[0].opacity = 128), (px) => [px[3], px[7]].every((a) => Math.abs(a - 128) <= 1) && px[0] === 200 && px[4] === 40],
    ['a second visible layer', (doc) => doc.layers.push(new Layer({ rect: new Rect(1, 0, 1, 1), buffer: rgba([0, 0, 255, 255]) })), [200, 100, 50, 255, 0, 0, 255, 255]],
    ['a layer smaller than the document', (doc) => (doc.layers[0].rect = new Rect(0, 0, 1, 1)), [200, 100, 50, 255, 0, 0, 0, 0]],
    ['no visible layer', (doc) => (doc.layers[0].visible = false), [0, 0, 0, 0, 0, 0, 0, 0]],
  ];
  for (const [what, change, expected] of notTheLayer) {
    test(`gets a buffer of its own for ${what}, composited whole, and gives it up again`, () => {
      const layer = rgba([200, 100, 50, 255], [40, 40, 40, 255]);
      const doc = Document.fromLayerFrames([{ rect: new Rect(0, 0, 2, 1), buffer: layer }], { name: 'a.png' });
      assert.equal(doc.getRasterData(), layer);
      change(doc);
      doc.rebuildLayerTree();
      // One pixel is marked, but a new buffer holds nothing yet, so all of it is composited.
      doc.markDirty(new Rect(1, 0, 1, 1));
      assert.deepEqual(doc.composite(), doc.bounds);
      const own = doc.getRasterData();
      assert.notEqual(own, layer);
      if (typeof expected === 'function') assert.ok(expected([...own]), `${[...own]}`);
      else assert.deepEqual([...own], expected);
      assert.deepEqual([...layer], [200, 100, 50, 255, 40, 40, 40, 255], 'the layer is untouched');

      doc.layers.splice(1);
      Object.assign(doc.layers[0], { opacity: 255, visible: true, rect: new Rect(0, 0, 2, 1) });
      doc.rebuildLayerTree();
      doc.markDirty();
      assert.equal(doc.getRasterData(), layer, 'back to the layer’s own buffer');
    });
  }

  test('recomposites only the stale region of its own buffer, leaving other pixels as they were', () => {
    const layer = rgba([9, 9, 9, 255], [8, 8, 8, 255]);
    const doc = Document.fromLayerFrames([{ rect: new Rect(0, 0, 2, 1), buffer: layer }], { name: 'a.png' });
    doc.layers.push(new Layer({ rect: new Rect(0, 0, 1, 1), buffer: rgba([0, 0, 0, 0]) }));
    doc.rebuildLayerTree();
    doc.getRasterData();
    doc.takeDisplayRect();
    layer.set([1, 1, 1, 255, 2, 2, 2, 255]);
    doc.markDirty(new Rect(1, 0, 5, 5));
    assert.deepEqual(doc.dirtyRect, new Rect(1, 0, 1, 1), 'clipped to the document');
    assert.deepEqual(doc.composite(), new Rect(1, 0, 1, 1));
    assert.deepEqual([...doc.getRasterData()], [9, 9, 9, 255, 2, 2, 2, 255]);
    assert.deepEqual(doc.takeDisplayRect(), new Rect(1, 0, 1, 1));
    assert.equal(doc.takeDisplayRect(), null);
  });

  test('tells the view the pieces it recomposited, cut to the picture, or only their bounds past many', () => {
    const doc = Document.fromLayerFrames([{ rect: new Rect(0, 0, 100, 100), buffer: new Uint8Array(100 * 100 * 4) }], { name: 'a.png' });
    doc.getRasterData();
    doc.takeDisplayParts();
    doc.takeDisplayRect();
    doc.markDirty(new Rect(0, 0, 200, 200), [new Rect(10, 10, 5, 5), new Rect(90, 90, 20, 20), new Rect(-5, 0, 2, 2)]);
    doc.markDirty(new Rect(40, 40, 4, 4));
    doc.composite();
    assert.deepEqual(doc.takeDisplayParts(), [new Rect(10, 10, 5, 5), new Rect(90, 90, 10, 10), new Rect(40, 40, 4, 4)]);
    assert.deepEqual(doc.takeDisplayRect(), doc.bounds);
    assert.deepEqual(doc.takeDisplayParts(), []);
    for (let i = 0; i < 70; i++) doc.markDirty(new Rect(i, i, 1, 1));
    doc.composite();
    assert.equal(doc.takeDisplayParts(), null, 'their bounds stand for them');
    assert.deepEqual(doc.takeDisplayRect(), new Rect(0, 0, 70, 70));
    // A composite buffer of its own, new, is drawn whole.
    doc.layers[0].opacity = 128;
    doc.markDirty(new Rect(1, 1, 1, 1));
    doc.composite();
    assert.deepEqual(doc.takeDisplayParts(), [doc.bounds]);
  });

  test('released, a closed document gives its pixel memory back but for what another keeps', () => {
    const shared = rgba([1, 2, 3, 255], [4, 5, 6, 255]);
    const own = rgba([7, 7, 7, 255]);
    const mask = new Uint8Array([255]);
    const doc = docWith([
      { kind: 'pixels', set: { rect: new Rect(0, 0, 2, 1), buffer: shared } },
      { kind: 'pixels', set: { rect: new Rect(1, 0, 1, 1), buffer: own, mask: { channel: mask, rect: new Rect(1, 0, 1, 1) } } },
    ]);
    const composite = doc.getRasterData();
    assert.equal(doc.pixelBuffers().length, 4, 'two layers, a mask and the composite');
    doc.release(new Set([shared.buffer]));
    assert.deepEqual([own.length, mask.length, composite.length], [0, 0, 0]);
    assert.deepEqual([...shared], [1, 2, 3, 255, 4, 5, 6, 255]);
  });

  test('hidden layers and hidden groups leave nothing; layer opacity and offsets apply', () => {
    const red = { rect: new Rect(0, 0, 2, 1), buffer: rgba([255, 0, 0, 255], [255, 0, 0, 255]) };
    const doc = docWith([
      { kind: 'pixels', set: { ...red, rect: new Rect(0, 0, 2, 1) } },
      { kind: 'end' },
      { kind: 'pixels', set: { rect: new Rect(1, 0, 1, 1), buffer: rgba([0, 0, 255, 255]) } },
      { kind: 'group', set: { visible: false } },
    ]);
    assert.deepEqual([...doc.getRasterData()], [255, 0, 0, 255, 255, 0, 0, 255]);
    doc.layers[3].visible = true;
    doc.layers[0].opacity = 0;
    doc.markDirty();
    assert.deepEqual([...doc.getRasterData()], [0, 0, 0, 0, 0, 0, 255, 255]);
  });

  test('a document without pixels has no raster data', () => {
    assert.equal(new Document({ width: 0, height: 5 }).getRasterData(), null);
    assert.deepEqual([...new Document({ width: 1, height: 1 }).getRasterData()], [0, 0, 0, 0]);
  });
});

describe('layer rules', () => {
  // bottom → top: 0 background, 1 end of group, 2 inner bottom, 3 inner top, 4 the group, 5 top
  const grouped = () =>
    docWith([{ kind: 'background' }, { kind: 'end' }, { kind: 'inner bottom' }, { kind: 'inner top' }, { kind: 'group' }, { kind: 'top' }]);

  test('canMoveLayerUp: not for the first child of its section, a group, or an entry without a section', () => {
    const doc = grouped();
    const cases = [
      [0, false, 'the bottom layer is the first child of the document'],
      [1, false, 'a group end marker has no section'],
      [2, false, 'the first child of the group'],
      [3, true, 'the second child of the group'],
      [4, false, 'a group'],
      [5, true, 'above the group'],
      [9, false, 'no such layer'],
    ];
    for (const [index, expected, why] of cases) assert.equal(doc.canMoveLayerUp(index), expected, why);
  });

  test('the tree survives unbalanced group markers', () => {
    const unclosed = docWith([{ kind: 'a' }, { kind: 'end' }, { kind: 'b' }]);
    assert.deepEqual(unclosed.layerTree.children.map((n) => n.layerIndex), [0, 2]);
    assert.equal(unclosed.canMoveLayerUp(2), true, 'an unclosed end marker gives its children to the document');
    const unopened = docWith([{ kind: 'a' }, { kind: 'group' }]);
    assert.deepEqual(unopened.layerTree.children.map((n) => n.layerIndex), [0, 1]);
    assert.deepEqual(unopened.sectionOf(1).children, []);
  });

  test('ensureLayerEditableForTools', () => {
    const mask = { channel: new Uint8Array(1), rect: new Rect(0, 0, 1, 1) };
    const pixels = { buffer: rgba([0, 0, 0, 255]), rect: new Rect(0, 0, 1, 1) };
    const cases = [
      ['one pixel layer', [{ kind: 'p', set: pixels }], [0], {}, true],
      ['an empty layer', [{ kind: 'p' }], [0], {}, true],
      ['an empty layer when pixels are required', [{ kind: 'p' }], [0], { requirePixelSurface: true }, false],
      ['the mask of an empty layer when pixels are required', [{ kind: 'p', set: { mask, pixelContent: PixelContent.MASK } }], [0], { requirePixelSurface: true }, true],
      ['a target mask that is missing', [{ kind: 'p', set: { ...pixels, pixelContent: PixelContent.MASK } }], [0], { requirePixelSurface: true }, false],
      ['no selection', [{ kind: 'p', set: pixels }], [], {}, false],
      ['two layers', [{ kind: 'p', set: pixels }, { kind: 'q', set: pixels }], [0, 1], {}, false],
      ['a group', [{ kind: 'end' }, { kind: 'group' }], [1], {}, false],
      ['a group’s mask', [{ kind: 'end' }, { kind: 'group', set: { mask, pixelContent: PixelContent.MASK } }], [1], {}, true],
      ['a text layer', [{ kind: 'p', set: { ...pixels, add: { TySh: {} } } }], [0], {}, false],
      ['a smart object', [{ kind: 'p', set: { ...pixels, add: { placedData: {} } } }], [0], {}, false],
      ['pixels locked (bit 1)', [{ kind: 'p', set: { ...pixels, locks: 1 << 1 } }], [0], {}, false],
      ['all locked (bit 31)', [{ kind: 'p', set: { ...pixels, locks: 0x80000000 } }], [0], {}, false],
      ['transparency locked only (bit 0)', [{ kind: 'p', set: { ...pixels, locks: 1 } }], [0], {}, true],
      ['an active extra channel, whatever the layers', [{ kind: 'p', set: { add: { TySh: {} } } }], [], { channel: true }, true],
    ];
    for (const [why, entries, selected, { requirePixelSurface = false, channel = false }, expected] of cases) {
      const doc = docWith(entries);
      doc.selectedLayerIndices = selected;
      if (channel) {
        doc.channels = [{ name: 'Alpha 1' }];
        doc.activeChannelIndices = [0];
      }
      assert.equal(doc.ensureLayerEditableForTools(false, requirePixelSurface), expected, why);
    }
  });

  test('ensureLayerEditableForTools tells the user why only when asked', () => {
    const toasts = [];
    setToastPresenter((text) => toasts.push(text));
    try {
      const doc = docWith([{ kind: 'p', set: { locks: 0x80000000 } }]);
      doc.selectedLayerIndices = [0];
      doc.ensureLayerEditableForTools(false);
      assert.deepEqual(toasts, []);
      doc.ensureLayerEditableForTools(true);
      assert.deepEqual(toasts, ['The selected layer is locked.']);
    } finally {
      setToastPresenter(null);
    }
  });

  test('getPaths lists saved paths, then vector masks; selected shape layers’ paths are selected by default', () => {
    const doc = docWith([
      { kind: 'shape', set: { add: { vmsk: ['s'], SoCo: {} } } },
      { kind: 'masked', set: { add: { vmsk: ['m'] } } },
      { kind: 'other shape', set: { add: { vsms: ['o'], GdFl: {} } } },
    ]);
    doc.paths = [{ name: 'Path 1', pathRecords: ['p'] }];
    doc.selectedLayerIndices = [0, 1];
    const [entries, selected] = doc.getPaths();
    assert.deepEqual(entries.map((e) => [e.name, e.kind, e.layerIndex]), [
      ['Path 1', 'saved', -1],
      ['shape', 'shape', 0],
      ['masked', 'vectorMask', 1],
      ['other shape', 'shape', 2],
    ]);
    assert.deepEqual(selected, [1]);
    doc.selectedPathIndices = [0, 7];
    assert.deepEqual(doc.getPaths()[1], [0]);
  });

  test('getQuickMask is the last extra channel when it is named Quick Mask', () => {
    const doc = new Document();
    assert.equal(doc.getQuickMask(), null);
    doc.channels = [{ name: 'Quick Mask' }, { name: 'Alpha 1' }];
    assert.equal(doc.getQuickMask(), null);
    doc.channels.reverse();
    assert.equal(doc.getQuickMask(), doc.channels[1]);
  });
});

test('ids: version-4 UUIDs, and routing tables whose values equal their names', () => {
  const a = Document.generateUID();
  assert.match(a, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  assert.notEqual(a, Document.generateUID());
  assert.notEqual(new Document().uid, new Document().uid);
  for (const table of [ToolId, EventChannel]) {
    assert.ok(Object.isFrozen(table));
    for (const [k, v] of Object.entries(table)) assert.equal(k, v);
  }
  for (const id of ['TOOL_TYPE', 'TOOL_FREE_TRANSFORM', 'TOOL_CONTENT_AWARE_SCALE', 'TOOL_CROP', 'TOOL_RECT_SHAPE', 'TOOL_WARP', 'TOOL_RECT_SELECT', 'TOOL_ZOOM', 'TOOL_MOVE'])
    assert.equal(ToolId[id], id);
  for (const id of ['EVENT_HISTORY', 'EVENT_DOCUMENT', 'EVENT_ADJUSTMENT', 'EVENT_SMART_FILTER', 'EVENT_PLUGIN']) assert.equal(EventChannel[id], id);
});
