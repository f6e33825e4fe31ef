import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { SwatchFile } from '../../src/features/swatch/swatch-file.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data/presets');
const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const red = { h: 255, l: 0, O: 0 };
const green = { h: 0, l: 255, O: 0 };

test('written trees keep the folder ids the writer minted on the caller’s nodes', () => {
  const inner = ['Inner', null, [['Green', green, null]]];
  const roots = [
    ['Default', null, [['Red', red, 'data:image/png;base64,AAAA'], inner], true],
    ['Kept', null, [], true, 'kept-id'],
  ];
  const first = SwatchFile.serializeTree(roots);
  assert.ok(first instanceof Uint8Array);
  assert.match(roots[0][4], uuid);
  assert.match(inner[4], uuid);
  assert.equal(inner[3], true);
  assert.equal(roots[1][4], 'kept-id');
  assert.deepEqual(SwatchFile.serialize(roots), first);
  assert.deepEqual(SwatchFile.serializeSwatchLeaves(roots), first);

  // Several top-level folders come back inside one root named after the file.
  const back = SwatchFile.parse(first, '/home/me/_all_.aco');
  assert.equal(back.length, 1);
  assert.equal(back[0][0], '_all_');
  assert.deepEqual(
    back[0][2].map((node) => [node[0], node[4]]),
    [['Default', roots[0][4]], ['Kept', 'kept-id']],
  );
  assert.deepEqual(back[0][2][0][2][1][2], [['Green', green, null]]);

  const pairs = [];
  const entries = [];
  const fresh = [['New', null, [['Red', red, null]]]];
  SwatchFile.buildHierarchyEntries(fresh, pairs, entries);
  assert.deepEqual(pairs, [['Red', red]]);
  assert.deepEqual(entries.map((e) => e.v.classID), ['Grup', 'preset', 'groupEnd']);
  assert.equal(entries[0].v.zuid.v, fresh[0][4]);
  assert.match(fresh[0][4], uuid);
});

test('block and hierarchy pieces append to the caller’s lists and answer offsets', () => {
  const pairs = [['Red', red], ['Green', green]];
  const blocks = SwatchFile.writeColorBlocks(pairs);
  const read = [['already there', red]];
  const afterFirst = SwatchFile.readColorBlock(blocks, 0, read);
  assert.equal(afterFirst, 24);
  assert.equal(SwatchFile.readColorBlock(blocks, afterFirst, read), blocks.length);
  assert.deepEqual(read.map((p) => p[0]), ['already there', 'clr0', 'clr1', 'Red', 'Green']);
  assert.equal(SwatchFile.applyHierarchy(blocks, blocks.length, pairs), null);
  assert.deepEqual(SwatchFile.wrapFlatAsTree([], 'x.aco'), []);
  const wrapped = SwatchFile.wrapFlatAsTree(pairs, 'C:\\swatches\\Web.aco');
  assert.equal(wrapped[0][0], 'Web');
  assert.deepEqual(wrapped[0][2], [['Red', red, null], ['Green', green, null]]);

  const ase = fs.readFileSync(path.join(testdata, 'swatches-control.ase'));
  const list = [];
  assert.equal(SwatchFile.parseAse(ase, list), ase.length);
  assert.deepEqual(list, [['Simple : White', { h: 255, l: 255, O: 255 }], ['Simple : Black', { h: 0, l: 0, O: 0 }]]);
});

test('a flat store becomes one root folder in place; a tree stays as it is', () => {
  const named = { h: 1, l: 2, O: 3, name: 'pantone=Warm Red' };
  const store = [named, { h: 4, l: 5, O: 6 }, 'not a colour'];
  assert.equal(SwatchFile.migrateStoreToTree(store), store);
  assert.equal(store.length, 1);
  assert.equal(store[0][0], 'Swatches');
  assert.match(store[0][4], uuid);
  assert.deepEqual(store[0][2], [['Warm Red', named, null], ['Color 2', { h: 4, l: 5, O: 6 }, null]]);

  const pairStore = [['A', red], ['B', green]];
  SwatchFile.migrateStoreToTree(pairStore);
  assert.deepEqual(pairStore[0][2], [['A', red, null], ['B', green, null]]);

  const tree = [['Folder', null, [['A', red, null]], true, 'id']];
  const before = structuredClone(tree);
  SwatchFile.migrateStoreToTree(tree);
  assert.deepEqual(tree, before);
  const empty = [];
  SwatchFile.migrateStoreToTree(empty);
  assert.deepEqual(empty, []);
});

test('leaves, channels, names and thumbnails', () => {
  const tree = [['F', null, [['A', red, null], ['G', null, [['B', green, null]], true, 'g']], true, 'f'], ['C', red, null]];
  const leaves = SwatchFile.collectLeaves(tree);
  assert.deepEqual(leaves.map((p) => p[0]), ['A', 'B', 'C']);
  assert.equal(leaves[1][1], green);

  assert.deepEqual(SwatchFile.colorChannels({ h: 10, l: 20, O: 30 }), { r: 10, g: 20, b: 30, a: 255 });
  assert.deepEqual(SwatchFile.colorChannels({ l: 1, i: 2, c: 3, AW: 128 }), { r: 1, g: 2, b: 3, a: 128 });
  assert.deepEqual(SwatchFile.colorChannels(null), { r: 0, g: 0, b: 0, a: 255 });

  assert.deepEqual(SwatchFile.leafToTreeNode(['X', red]), ['X', red, null]);
  assert.deepEqual(SwatchFile.leafToTreeNode({ h: 0, l: 0, O: 0 }, 4), ['Color 5', { h: 0, l: 0, O: 0 }, null]);

  const colour = { h: 0, l: 0, O: 0 };
  SwatchFile.setName(colour, 'Night');
  assert.equal(colour.name, 'Night');
  // No canvas here, and never one for a folder.
  assert.equal(SwatchFile.renderSwatchThumb(['A', red, null], 22, 22), '');
  assert.equal(SwatchFile.renderSwatchThumb(tree[0], 22, 22), '');
});

test('the real libraries read with the names and colours a user sees', () => {
  const arne = SwatchFile.parse(fs.readFileSync(path.join(testdata, 'swatches-arne-16.aco')), 'swatches-arne-16.aco');
  assert.equal(arne[0][0], 'swatches-arne-16');
  assert.deepEqual(arne[0][2][3], ['Bloodred', { h: 190, l: 38, O: 51 }, null]);
  const zeldman = SwatchFile.parse(fs.readFileSync(path.join(testdata, 'swatches-zeldman-v1.aco')));
  assert.deepEqual(zeldman[0][2].map((n) => n[0]), ['clr0', 'clr1', 'clr2', 'clr3', 'clr4', 'clr5']);
  const dusk = SwatchFile.parse(fs.readFileSync(path.join(testdata, 'swatches-dusk.ase')), 'dusk.ase');
  for (const [name, colour] of dusk[0][2]) {
    const hex = [colour.h, colour.l, colour.O].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
    assert.equal(hex, name);
  }
  const complex = SwatchFile.parse(fs.readFileSync(path.join(testdata, 'swatches-complex.ase')));
  assert.equal(complex[0][2].length, 21);
  assert.equal(complex[0][2][8][0], 'GMX CMYK : White CMYK');
  assert.throws(() => SwatchFile.parse(new Uint8Array([0, 1, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0])), {
    message: 'aco: unsupported colour space 3',
  });
});
