import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { Rect } from '../../src/core/rect.js';
import { detectFormat } from '../../src/document/formats/registry/registry-helpers.js';
import { GradientFile } from '../../src/features/gradient/gradient-file.js';
import { LayerStyleRenderer } from '../../src/features/layer-styles/layer-style-renderer.js';
import { StyleParser } from '../../src/features/layer-styles/style-file.js';
import { PatternFile } from '../../src/features/pattern/pattern-file.js';
import { ToolPresetParser } from '../../src/features/tool-preset/tool-preset-file.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data/presets');
const readLibrary = (name) => new Uint8Array(fs.readFileSync(path.join(testdata, name)));

const text = (v) => ({ t: 'TEXT', v });
const bool = (v) => ({ t: 'bool', v });
const object = (v) => ({ t: 'Objc', v });

const checker = {
  name: 'Checker',
  id: 'c-1',
  pixelData: [new Uint8Array([0, 0, 0, 255, 255, 255, 255, 128]), new Rect(0, 0, 2, 1)],
};

test('gradient libraries read, rename and write back', () => {
  const [kiwi] = GradientFile.parse(readLibrary('gradients-kiwi.grd'));
  assert.equal(kiwi.classID, 'Grdn');
  assert.equal(kiwi.Nm.v, 'Kiwi');
  const all = GradientFile.parse(readLibrary('gradients-35.grd'));
  assert.equal(all.length, 10);
  GradientFile.setName(all[3], 'Fourth');
  assert.deepEqual(GradientFile.parse(GradientFile.serialize(all)), all);
  assert.equal(GradientFile.parse(GradientFile.serialize(all))[3].Nm.v, 'Fourth');
});

test('pattern libraries keep Rect pixel rectangles through a round trip', () => {
  const bytes = PatternFile.serialize([checker]);
  assert.deepEqual([...bytes.slice(0, 10)], [0x38, 0x42, 0x50, 0x54, 0, 1, 0, 0, 0, 1]);
  const [read] = PatternFile.parse(bytes);
  assert.ok(read.pixelData[1] instanceof Rect);
  assert.deepEqual(read, checker);
  PatternFile.setName(read, 'Renamed');
  assert.equal(PatternFile.parse(PatternFile.serialize([read]))[0].name, 'Renamed');
});

test('style libraries normalise effects on read and leave the caller\'s effects alone on write', () => {
  const shadow = object({ classID: 'DrSh', enab: bool(true), present: bool(true) });
  const overlay = object({
    classID: 'patternFill',
    enab: bool(true),
    Ptrn: object({ classID: 'Ptrn', Nm: text('Checker'), Idnt: text('c-1') }),
  });
  const lefx = { classID: 'Lefx', DrSh: shadow, patternFill: overlay };
  const styles = [{
    styleInfo: { classID: 'null', Nm: text('Shadowed') },
    styleEffects: { classID: 'null', Lefx: object(lefx) },
  }];
  const before = structuredClone(styles);
  const other = { ...checker, id: 'unused' };
  const patterns = LayerStyleRenderer.refreshPatternPickerWidgets(styles[0].styleEffects, { add: {} }, [other, checker]);
  assert.deepEqual(patterns, [checker]);

  const bytes = StyleParser.serialize({ patterns, layerStyles: styles });
  assert.deepEqual(styles, before);
  const read = StyleParser.parse(bytes);
  assert.ok(read.patterns[0].pixelData[1] instanceof Rect);
  assert.deepEqual(read.patterns, [checker]);
  assert.deepEqual(read.layerStyles[0].styleEffects.Lefx.v, {
    classID: 'Lefx',
    dropShadowMulti: { t: 'VlLs', v: [shadow] },
    patternFillMulti: { t: 'VlLs', v: [overlay] },
    masterFXSwitch: bool(true),
  });
  StyleParser.setName(read.layerStyles[0], 'Renamed');
  assert.equal(StyleParser.parse(StyleParser.serialize(read)).layerStyles[0].styleInfo.Nm.v, 'Renamed');
});

test('tool-preset libraries read every chunk and write presets, samples and patterns', () => {
  assert.deepEqual([...ToolPresetParser.serialize({ samples: [], patterns: [], list: [] })],
    [0x38, 0x42, 0x54, 0x50, 0, 0, 0, 3, 0, 0, 0, 1]);
  const list = [['Big brush', { classID: 'PbTl', Md: { t: 'enum', v: { BlnM: 'Nrml' } } }]];
  const samples = [{ id: 't-1', boundsRect: new Rect(0, 0, 2, 1), channel: new Uint8Array([7, 8]), mipChain: [] }];
  const read = ToolPresetParser.parse(ToolPresetParser.serialize({ samples, patterns: [checker], list }));
  assert.deepEqual(read.list, list);
  assert.ok(read.samples[0].boundsRect instanceof Rect);
  assert.deepEqual(read.samples, [{ id: 't-1', boundsRect: new Rect(0, 0, 2, 1), channel: new Uint8Array([7, 8]) }]);
  assert.deepEqual(read.patterns, [checker]);
  ToolPresetParser.setName(read.list[0], 'Small brush');
  assert.equal(ToolPresetParser.parse(ToolPresetParser.serialize(read)).list[0][0], 'Small brush');

  // A shape chunk: a value, then a block of a one-letter name and its bounds.
  const shape = new Uint8Array([
    0x38, 0x42, 0x54, 0x50, 0, 0, 0, 3, 0, 0, 0, 1,
    0x38, 0x42, 0x49, 0x4d, 0x74, 0x70, 0x73, 0x68, 0, 0, 0, 30,
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 18, 1, 0x53, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 4,
  ]);
  const [custom] = ToolPresetParser.parse(shape).shapes;
  assert.equal(custom.categoryName, 'Shape');
  assert.equal(custom.shapeName, 'S');
  assert.ok(custom.boundsRect instanceof Rect);
  assert.deepEqual({ ...custom.boundsRect }, { x: 1, y: 2, width: 3, height: 3 });
  assert.deepEqual(custom.pathRecords, []);

  shape[16] = 0x61;
  assert.throws(() => ToolPresetParser.parse(shape), { message: 'Unknown tool-preset chunk tag: apsh' });
});

test('preset libraries are recognised by their bytes', () => {
  const cases = [
    ['brushes-simple.abr', 'abr'],
    ['gradients-kiwi.grd', 'grd'],
    ['actions-bjango.atn', 'atn'],
    ['shapes-animals.csh', 'csh'],
    ['swatches-arne-16.aco', 'aco'],
    ['swatches-dusk.ase', 'aco'],
  ];
  for (const [file, kind] of cases) assert.equal(detectFormat(readLibrary(file)), kind, file);
  assert.equal(detectFormat(StyleParser.serialize({ layerStyles: [] })), 'asl');
  assert.equal(detectFormat(PatternFile.serialize([])), 'pat');
  assert.equal(detectFormat(ToolPresetParser.serialize({})), 'tpl');
});
