import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { Rect } from '../../src/core/rect.js';
import { getEngine } from '../../src/core/wasm-engine.js';
import { BrushFileCodec } from '../../src/features/brush/brush-file.js';
import { BrushPresetUtil } from '../../src/features/brush/brush-presets.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data/presets');
const readLibrary = (name) => new Uint8Array(fs.readFileSync(path.join(testdata, name)));

// Big-endian fields appended in order.
function bytesOf(fields) {
  const out = [];
  for (const [kind, value] of fields) {
    if (kind === 'u8') out.push(value & 255);
    else if (kind === 'u16') out.push((value >> 8) & 255, value & 255);
    else if (kind === 'u32') out.push((value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255);
    else if (kind === 'bytes') out.push(...value);
  }
  return new Uint8Array(out);
}

function unicode(text) {
  const units = [...text].map((c) => c.charCodeAt(0)).concat(0);
  return [['u32', units.length], ...units.map((u) => ['u16', u])];
}

// A version-2 tip list with one sampled tip of spacing 25 and bounds top 0,
// left 0, bottom 30, right 40 over a raw image.
function version2Library() {
  const image = Array.from({ length: 40 * 30 }, (_, i) => i % 251);
  const data = bytesOf([
    ['u32', 0], ['u16', 25], ...unicode('Tip'), ['u8', 1], ['bytes', new Array(8).fill(0)],
    ['u32', 0], ['u32', 0], ['u32', 30], ['u32', 40], ['u16', 8], ['u8', 0], ['bytes', image],
  ]);
  return { image, bytes: bytesOf([['u16', 2], ['u16', 1], ['u16', 2], ['u32', data.length], ['bytes', data]]) };
}

const unit = (type, val) => ({ t: 'UntF', v: { type, val } });

test('a version-2 sampled tip becomes a default sampled preset of its width and spacing', () => {
  const { image, bytes } = version2Library();
  const record = BrushFileCodec.parse(bytes);
  assert.equal(record.samples.length, 1);
  const [sample] = record.samples;
  assert.ok(sample.boundsRect instanceof Rect);
  assert.deepEqual({ ...sample.boundsRect }, { x: 0, y: 0, width: 40, height: 30 });
  assert.deepEqual([...sample.channel], image);
  assert.deepEqual(record.patterns, []);
  assert.equal(record.list.length, 1);
  const preset = record.list[0].v;
  assert.equal(record.list[0].t, 'Objc');
  assert.equal(preset.Nm.v, 'Custom Brush');
  const tip = preset.Brsh.v;
  assert.equal(tip.classID, 'sampledBrush');
  assert.equal(tip.Nm.v, 'layer.png');
  assert.deepEqual(tip.diameter, unit('#Pxl', 40));
  assert.deepEqual(tip.Spcn, unit('#Prc', 25));
  assert.equal(tip.sampledData.v, sample.id);
  assert.equal(tip.Hrdn, undefined);

  const again = BrushFileCodec.parseVersion2BrushFile(bytes);
  assert.notEqual(again.samples[0].id, sample.id, 'each read makes new sample ids');
  assert.equal(again.list[0].v.Brsh.v.sampledData.v, again.samples[0].id);
});

test('the real libraries load into an empty store and export with nothing lost', () => {
  const simple = BrushFileCodec.parse(readLibrary('brushes-simple.abr'));
  assert.deepEqual(simple.list.map((e) => e.v.Nm.v), ['Soft Round']);
  const read = BrushFileCodec.parse(readLibrary('brushes-sample-and-pattern.abr'));
  assert.equal(read.samples.length, 1);
  assert.ok(read.samples[0].boundsRect instanceof Rect);
  assert.deepEqual(read.patterns.map((p) => p.name), ['Bobbys Paint']);
  assert.ok(read.patterns[0].pixelData[1] instanceof Rect);
  assert.deepEqual(read.list.map((e) => BrushPresetUtil.getPresetLabel(e.v)), ['Bobbys Brush 743']);

  // The store merges the library and unwraps its presets, sharing Dmtr as diameter.
  const store = { list: [], samples: [], patterns: [], activeBrushPreset: null };
  store.samples.push(...read.samples);
  store.patterns.push(...read.patterns);
  store.list.push(...read.list);
  BrushPresetUtil.sanitizeBrushPresetList(store.list);
  store.activeBrushPreset = BrushPresetUtil.deepClone(BrushPresetUtil.getBrushPresetFromListEntry(store.list[0]));
  store.samples[0].mipChain = [store.samples[0].channel, store.samples[0].boundsRect];

  const back = BrushFileCodec.parse(BrushFileCodec.serialize(store));
  assert.deepEqual(back.samples, read.samples.map(({ id, boundsRect, channel }) => ({ id, boundsRect, channel })));
  assert.deepEqual(back.patterns, read.patterns);
  assert.equal(back.list.length, 1);
  const tip = back.list[0].v.Brsh.v;
  assert.deepEqual(tip.diameter, tip.Dmtr);
  assert.deepEqual(back.list[0].v, BrushPresetUtil.deepClone(store.list[0].v));
});

test('presets made by the program are written with Dmtr and read back', () => {
  const list = BrushPresetUtil.createBuiltInBrushes();
  list[0].v.Brsh.v.diameter.v.val = 77;
  const back = BrushFileCodec.parse(BrushFileCodec.serialize({ samples: [], patterns: [], list }));
  assert.deepEqual(back.list.map((e) => e.v.Nm.v), ['Soft Round', 'Hard Round', 'Medium Round', 'Large Soft', 'Small Hard']);
  assert.deepEqual(back.list.map((e) => e.v.Brsh.v.Dmtr.v.val), [77, 15, 30, 60, 5]);
  assert.equal(list[0].v.Brsh.v.Dmtr, undefined, 'the caller keeps its presets as they were');
});

test('a preset that fails validation fails the whole parse', () => {
  const preset = BrushPresetUtil.getDefaultBrushDescriptor();
  delete preset.Nm;
  const bytes = getEngine().serializeBrushFile({ samples: [], patterns: [], list: [{ t: 'Objc', v: preset }] });
  assert.throws(() => BrushFileCodec.parse(bytes), /Invalid brush preset: missing Nm/);
});

test('damaged files reject with the reader\'s text', () => {
  assert.throws(() => BrushFileCodec.parse(new Uint8Array([0, 6, 0, 2])), { message: 'abr: unexpected end of data' });
  const noList = getEngine().serializeBrushFile({ samples: [], patterns: [], list: [] });
  noList[noList.length - 9] = 0x78; // the key "Brsh" becomes "Brsx"
  assert.throws(() => BrushFileCodec.parse(noList), { message: 'abr: the descriptor block has no Brsh list' });
});

test('setName renames the preset of a list entry or a bare preset', () => {
  const entry = BrushPresetUtil.createBuiltInBrushes()[0];
  BrushFileCodec.setName(entry, 'Renamed');
  assert.equal(entry.v.Nm.v, 'Renamed');
  const bare = BrushPresetUtil.getDefaultBrushDescriptor();
  BrushFileCodec.setName(bare, 'Bare');
  assert.deepEqual(bare.Nm, { t: 'TEXT', v: 'Bare' });
});
