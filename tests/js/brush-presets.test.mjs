import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { DescriptorCodec } from '../../src/document/formats/psd/descriptor-codec.js';
import { BrushPresetUtil } from '../../src/features/brush/brush-presets.js';
import { engineForTests } from './helpers/engine.mjs';

const { brushDescriptorSchema: schema } = BrushPresetUtil;
const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data/presets');

function entryWithDmtr(value) {
  const preset = BrushPresetUtil.getDefaultBrushDescriptor();
  const tip = preset.Brsh.v;
  delete tip.diameter;
  tip.Dmtr = { t: 'UntF', v: { type: '#Pxl', val: value } };
  return { t: 'Objc', v: preset };
}

function validated(preset) {
  const logs = [];
  schema.validate(preset, (line) => logs.push(line));
  return logs;
}

test('default descriptors share no nodes with each other or with the default preset', () => {
  const a = BrushPresetUtil.getDefaultBrushDescriptor();
  const b = BrushPresetUtil.getDefaultBrushDescriptor();
  assert.deepEqual(a, BrushPresetUtil.defaultBrushPreset);
  a.Brsh.v.diameter.v.val = 99;
  assert.equal(b.Brsh.v.diameter.v.val, 15);
  assert.equal(BrushPresetUtil.defaultBrushPreset.Brsh.v.diameter.v.val, 15);
  assert.ok(Object.isFrozen(BrushPresetUtil.defaultBrushPreset.Brsh.v.diameter.v));
  assert.deepEqual(Object.keys(a), ['classID', 'Nm', 'Brsh', 'useTipDynamics', 'useScatter', 'dualBrush', 'brushGroup',
    'useTexture', 'usePaintDynamics', 'useColorDynamics', 'Wtdg', 'Nose', 'Rpt']);
});

test('a sample id makes a sampled tip with the default geometry', () => {
  const tip = BrushPresetUtil.getDefaultBrushDescriptor('sample-x').Brsh.v;
  assert.equal(tip.classID, 'sampledBrush');
  assert.deepEqual(tip.sampledData, { t: 'TEXT', v: 'sample-x' });
  assert.deepEqual(tip.Nm, { t: 'TEXT', v: 'layer.png' });
  assert.equal(tip.Hrdn, undefined);
  assert.equal(tip.Rndn.v.val, 100);
  assert.equal(tip.Spcn.v.val, 25);
  assert.equal(tip.diameter.v.val, 15);
});

test('unwrapping shares the Dmtr node with diameter until a deep copy', () => {
  const entry = entryWithDmtr(40);
  const preset = BrushPresetUtil.getBrushPresetFromListEntry(entry);
  assert.equal(preset, entry.v);
  assert.equal(preset.Brsh.v.diameter, preset.Brsh.v.Dmtr);
  preset.Brsh.v.diameter.v.val = 50;
  assert.equal(preset.Brsh.v.Dmtr.v.val, 50);
  const copy = BrushPresetUtil.deepClone(preset);
  copy.Brsh.v.diameter.v.val = 60;
  assert.equal(copy.Brsh.v.Dmtr.v.val, 50);
  assert.equal(BrushPresetUtil.getBrushPresetFromListEntry(preset), preset);
});

test('cleaning a list keeps the brushes in order and drops groups and damaged entries', () => {
  const group = { t: 'Objc', v: { classID: 'brushPreset', Nm: { t: 'TEXT', v: 'G' }, Brsh: { t: 'Objc', v: { classID: 'brushGroup' } } } };
  const brush = entryWithDmtr(12).v;
  const noTip = { t: 'Objc', v: { classID: 'brushPreset', Nm: { t: 'TEXT', v: 'x' } } };
  const wrapped = entryWithDmtr(30);
  const noDiameter = BrushPresetUtil.getDefaultBrushDescriptor();
  delete noDiameter.Brsh.v.diameter;
  const list = [group, brush, noTip, null, noDiameter, wrapped];
  assert.equal(BrushPresetUtil.sanitizeBrushPresetList(list), list);
  assert.deepEqual(list, [brush, wrapped]);
  assert.equal(list[1], wrapped);
  assert.equal(BrushPresetUtil.sanitizeBrushPresetList(null), null);
});

test('normalize switches a group off and on with the schema defaults', () => {
  const preset = BrushPresetUtil.getDefaultBrushDescriptor();
  preset.Spcn = { t: 'UntF', v: { type: '#Prc', val: 10 } };
  preset.useScatter.v = true;
  schema.normalize(preset);
  assert.deepEqual(preset.Cnt, { t: 'doub', v: 4 });
  assert.equal(preset.countDynamics.v.jitter.v.val, 98);
  assert.deepEqual(preset.bothAxes, { t: 'bool', v: false });
  assert.equal(preset.scatterDynamics.v.jitter.v.val, 56);
  assert.equal(preset.Spcn, undefined);

  preset.Cnt.v = 12;
  preset.useScatter.v = false;
  schema.normalize(preset);
  for (const key of ['Cnt', 'countDynamics', 'bothAxes', 'scatterDynamics']) assert.equal(preset[key], undefined, key);
  preset.useScatter.v = true;
  schema.normalize(preset);
  assert.equal(preset.Cnt.v, 4);
  assert.notEqual(preset.countDynamics, BrushPresetUtil.getDefaultBrushDescriptor().countDynamics);

  const tipDynamics = BrushPresetUtil.getDefaultBrushDescriptor();
  tipDynamics.useTipDynamics.v = true;
  schema.normalize(tipDynamics);
  assert.equal(tipDynamics.minimumRoundness.v.val, 25);
  assert.equal(tipDynamics.tiltScale.v.val, 200);
  assert.deepEqual(tipDynamics.szVr.v.jitter, { t: 'UntF', v: { type: '#Prc', val: 0 } });
  assert.deepEqual(tipDynamics.szVr.v.bVTy, { t: 'long', v: 2 });
});

test('validate fills defaults, logs gaps and extras, and fails a damaged entry', () => {
  const preset = entryWithDmtr(20).v;
  preset.useScatter.v = true;
  preset.bothAxes = { t: 'bool', v: false };
  preset.sparkle = { t: 'bool', v: true };
  const logs = validated(preset);
  assert.deepEqual(preset.useBrushSize, { t: 'bool', v: false });
  assert.deepEqual(preset.useBrushPose, { t: 'bool', v: false });
  assert.deepEqual(logs, [
    'Missing conditional parameter Cnt',
    'Missing conditional parameter countDynamics',
    'Missing conditional parameter scatterDynamics',
    'Extra parameter sparkle',
  ]);
  assert.equal(preset.Cnt, undefined, 'validation only adds schema defaults of required keys');

  const damaged = entryWithDmtr(20).v;
  delete damaged.Nm;
  assert.throws(() => schema.validate(damaged, () => {}), /Nm/);
  const noAngle = entryWithDmtr(20).v;
  delete noAngle.Brsh.v.Angl;
  assert.throws(() => schema.validate(noAngle, () => {}), /Angl/);
  const scatterWithoutAxes = entryWithDmtr(20).v;
  scatterWithoutAxes.useScatter.v = true;
  assert.throws(() => schema.validate(scatterWithoutAxes, () => {}), /bothAxes/);
  const strangeTip = entryWithDmtr(20).v;
  strangeTip.Brsh.v.classID = 'hairBrush';
  assert.throws(() => schema.validate(strangeTip, () => {}), /hairBrush/);
});

test('program-made presets validate through their diameter, and a group entry is left alone', () => {
  const preset = BrushPresetUtil.getDefaultBrushDescriptor();
  delete preset.Brsh.v.flipX;
  const logs = validated(preset);
  assert.equal(preset.Brsh.v.Dmtr, preset.Brsh.v.diameter);
  assert.deepEqual(preset.Brsh.v.flipX, { t: 'bool', v: false });
  assert.deepEqual(logs, ['Extra parameter diameter']);
  const group = { classID: 'brushPreset', Brsh: { t: 'Objc', v: { classID: 'brushGroup' } } };
  assert.deepEqual(validated(group), []);
});

test('presets of a real library validate adding nothing and log each unknown key once', async () => {
  await engineForTests();
  const bytes = fs.readFileSync(path.join(testdata, 'brushes-sample-and-pattern.abr'));
  const library = {};
  DescriptorCodec.parseDescriptor(bytes, library, 1073800);
  const preset = library.Brsh.v[0].v;
  const before = JSON.stringify(preset);
  assert.deepEqual(validated(preset), ['Extra parameter Spcn', 'Extra parameter protectTexture', 'Extra parameter toolOptions']);
  assert.equal(JSON.stringify(preset), before);
  assert.equal(BrushPresetUtil.getBrushPresetFromListEntry(library.Brsh.v[0]), preset);
});

test('the five built-in brushes start an empty store', () => {
  const store = { list: [], samples: [], patterns: [], activeBrushPreset: null };
  BrushPresetUtil.addBuiltInBrushes(store);
  assert.deepEqual(
    store.list.map((e) => [e.v.Nm.v, e.v.Brsh.v.diameter.v.val, e.v.Brsh.v.Hrdn.v.val]),
    [['Soft Round', 15, 0], ['Hard Round', 15, 100], ['Medium Round', 30, 50], ['Large Soft', 60, 25], ['Small Hard', 5, 100]],
  );
  assert.deepEqual(store.activeBrushPreset, store.list[0].v);
  assert.notEqual(store.activeBrushPreset, store.list[0].v);
  const kept = { list: [entryWithDmtr(7)] };
  BrushPresetUtil.addBuiltInBrushes(kept);
  assert.equal(kept.list.length, 1);
  assert.equal(kept.activeBrushPreset.Brsh.v.Dmtr.v.val, 7);
  assert.equal(BrushPresetUtil.getPresetLabel({ Nm: { t: 'TEXT', v: '$$$/Presets/Brushes=Chalk' } }), 'Chalk');
  assert.equal(BrushPresetUtil.getPresetLabel({}), 'Brush');
});
