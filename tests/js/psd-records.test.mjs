import assert from 'node:assert/strict';
import test from 'node:test';
import { Matrix2D } from '../../src/core/matrix-2d.js';
import { Rect } from '../../src/core/rect.js';
import { RenderBuffer } from '../../src/core/render-buffer.js';
import { setEngineNoticeHandler } from '../../src/core/wasm-engine.js';
import { ChannelImageCodec } from '../../src/document/formats/psd/channel-image-codec.js';
import { GradientParser } from '../../src/document/formats/psd/gradient-parser.js';
import { LayerEffectDefs } from '../../src/document/formats/psd/layer-effect-defs.js';
import { boundsFromCoordPairs } from '../../src/engine/compositing/anti-alias.js';
import { flattenPathKnotCoords, transformPathRecordCoords } from '../../src/engine/compositing/path-records.js';
import { PathRecordCodec } from '../../src/document/formats/psd/path-record-codec.js';
import { PatternParser } from '../../src/document/formats/psd/pattern-parser.js';
import {
  normalizeLayerEffectsOnRead,
  normalizeLayerEffectsOnWrite,
} from '../../src/document/formats/psd/psd-layer-effects.js';
import { PSDResourceParser } from '../../src/document/formats/psd/psd-resource-parser.js';
import { parseSampleList, writeSampleList } from '../../src/document/formats/psd/sample-list-codec.js';
import { SwatchColorCodec } from '../../src/document/formats/psd/swatch-color-codec.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

function captureNotices(run) {
  const notices = [];
  const previous = setEngineNoticeHandler((kind, text) => notices.push([kind, text]));
  try {
    return { result: run(), notices };
  } finally {
    setEngineNoticeHandler(previous);
  }
}

const pattern = {
  name: 'Checker',
  id: 'c-1',
  pixelData: [new Uint8Array([0, 0, 0, 255, 255, 255, 255, 128]), new Rect(0, 0, 2, 1)],
};

test('patterns cross as {name, id, pixelData: [Uint8Array, Rect]}', () => {
  const buffer = new RenderBuffer();
  const end = PatternParser.writeEntries(buffer, 8, [pattern, { ...pattern, pixelData: [new Uint8Array(0), new Rect()] }]);
  const patterns = PatternParser.extract(buffer.data, 8, end - 8);
  assert.equal(patterns.length, 1);
  assert.ok(patterns[0].pixelData[0] instanceof Uint8Array);
  assert.ok(patterns[0].pixelData[1] instanceof Rect);
  assert.deepEqual(patterns[0], pattern);

  const one = new RenderBuffer();
  const after = PatternParser.writePattern(one, 0, pattern);
  const target = {};
  assert.equal(PatternParser.readPattern(one.data, 0, target), after);
  assert.deepEqual(target, pattern);
});

test('an unknown pattern version is reported as an alert and answers −1', () => {
  const bytes = new Uint8Array([0, 0, 0, 2, 0, 0, 0, 3]);
  const target = {};
  const { result, notices } = captureNotices(() => PatternParser.readPattern(bytes, 0, target));
  assert.equal(result, -1);
  assert.deepEqual(target, {});
  assert.deepEqual(notices, [['alert', 'Unknown version of pattern']]);
});

test('sample lists round-trip through a RenderBuffer with Rect bounds', () => {
  const samples = [{ id: 'e9b1c3d2-0000-4000-8000-000000000001', boundsRect: new Rect(0, 0, 3, 2), channel: new Uint8Array([0, 128, 255, 1, 2, 3]) }];
  const buffer = new RenderBuffer();
  const end = writeSampleList(buffer, 4, samples);
  assert.equal((end - 4) % 4, 0);
  const back = parseSampleList(buffer.data, 4, end - 4, 2, 6);
  assert.deepEqual(back, samples);
  assert.ok(back[0].boundsRect instanceof Rect);
});

test('channels compress into a RenderBuffer and decompress back', () => {
  const channel = new Uint8Array([5, 5, 5, 5, 1, 2, 3, 4]);
  const buffer = new RenderBuffer();
  const end = ChannelImageCodec.compressChannel(false, channel, buffer, 4, 2, 10, 1);
  assert.equal(end, 10 + 4 + 2 + 5);
  assert.deepEqual(ChannelImageCodec.decompressChannel(false, 8, buffer.data, 4, 2, 10, 1), channel);
  assert.throws(() => ChannelImageCodec.decompressChannel(false, 8, buffer.data, 4, 2, 10, 2), {
    message: 'psd-channel: deflate compression is not supported',
  });
});

test('gradient stop lists, swatch colours and path records in plain form', () => {
  const bytes = new Uint8Array([0, 1, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
  const [gradient, end] = GradientParser.readGradientEntry(bytes, 0, 'Red');
  assert.equal(end, 24);
  assert.deepEqual(gradient.Nm, { t: 'TEXT', v: 'Red' });
  assert.deepEqual(gradient.Clrs.v[0].v.Clr.v.Rd, { t: 'doub', v: 255 });
  assert.throws(() => GradientParser.readGradientEntry(new Uint8Array(4), 0, 'x'), { message: 'psd-gradient: no color stops' });

  const record = new Uint8Array(10);
  SwatchColorCodec.writeSwatchColorAt(record, 0, { h: 255, l: 0, O: 51 });
  assert.deepEqual([...record], [0, 0, 255, 255, 0, 0, 51, 51, 0, 0]);
  assert.deepEqual(SwatchColorCodec.readSwatchColorAt(record, 0), { h: 255, l: 0, O: 51 });

  const shape = PathRecordCodec.create();
  assert.equal(shape.categoryName, 'Star');
  assert.notEqual(PathRecordCodec.create().pathRecords, shape.pathRecords);
  const out = new Uint8Array(26 * shape.pathRecords.length);
  assert.equal(PathRecordCodec.writePathPoints(out, 0, shape.pathRecords, 0.01, 0.01), out.length);
  const scaled = PathRecordCodec.readPathPoints(out, 0, out.length);
  const knot = scaled.find((r) => r.type === 2);
  assert.ok(Math.abs(knot.anchor.y) < 1e-6 && Math.abs(knot.anchor.x - 50) < 1e-6);
});

test('tagged blocks fill the target by tag and stop at a wrong signature', () => {
  const buffer = new RenderBuffer();
  const source = { phry: { classID: 'null', hierarchy: { t: 'VlLs', v: [] } }, lyid: new Uint8Array([0, 0, 0, 9]) };
  const end = PSDResourceParser.writeAdditionalLayerInfo(buffer, 0, source);
  const bytes = new Uint8Array(end + 4);
  bytes.set(buffer.data.subarray(0, end));
  bytes.set([0x41, 0x41, 0x41, 0x41], end);
  const target = {};
  const { result, notices } = captureNotices(() => PSDResourceParser.parseAdditionalLayerInfo(bytes, 0, bytes.length, target));
  assert.equal(result, end);
  assert.deepEqual(target, source);
  assert.deepEqual(notices, []);
  const longer = new Uint8Array(end + 12);
  longer.set(bytes);
  const second = captureNotices(() => PSDResourceParser.parseAdditionalLayerInfo(longer, 0, longer.length, {}));
  assert.equal(second.result, end);
  assert.deepEqual(second.notices, [['alert', 'Error in PSD file: wrong signature.']]);
});

test('layer effects normalise in place and the effect names keep their order', () => {
  const shadow = { t: 'Objc', v: { classID: 'DrSh', present: { t: 'bool', v: true } } };
  const effects = { classID: 'Lefx', DrSh: shadow, IrSh: { t: 'Objc', v: { classID: 'IrSh', present: { t: 'bool', v: false } } } };
  const same = normalizeLayerEffectsOnRead(effects);
  assert.equal(same, effects);
  assert.deepEqual(effects, { classID: 'Lefx', dropShadowMulti: { t: 'VlLs', v: [shadow] } });
  normalizeLayerEffectsOnWrite(effects);
  assert.deepEqual(effects, { classID: 'Lefx', DrSh: shadow });
  assert.equal(LayerEffectDefs.names.length, 10);
  assert.equal(LayerEffectDefs.names[0], 'layerEffects.bevelAndEmboss');
  assert.equal(LayerEffectDefs.names[9], 'layerEffects.dropShadow');
});

test('knot points flatten, transform in place and bound', () => {
  const point = { x: 1, y: 2 };
  const records = [{ type: 6 }, { type: 1, cp1: point, anchor: { x: 3, y: 4 }, anchorOut: { x: 5, y: 6 } }];
  assert.deepEqual(flattenPathKnotCoords(records), [1, 2, 3, 4, 5, 6]);
  assert.equal(transformPathRecordCoords(records, new Matrix2D(1, 0, 0, 1, 10, 20)), records);
  assert.equal(records[1].cp1, point);
  assert.deepEqual(point, { x: 11, y: 22 });
  assert.deepEqual(boundsFromCoordPairs(flattenPathKnotCoords(records)), new Rect(11, 22, 4, 4));
  const none = boundsFromCoordPairs([]);
  assert.ok(none.width < 0 && none.height < 0);
});
