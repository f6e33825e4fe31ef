import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { Rect } from '../../src/core/rect.js';
import { setEngineNoticeHandler } from '../../src/core/wasm-engine.js';
import { createCurvePoint } from '../../src/engine/compositing/tone-curves.js';
import { ContourParser } from '../../src/features/layer-styles/contour-file.js';
import { ShapeFile } from '../../src/features/shape/shape-file.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data/presets');

test('contours made with the tone-curve points write and read back', () => {
  const contours = [
    { classID: 'ShpC', Nm: { t: 'TEXT', v: 'Linear' }, Crv: { t: 'VlLs', v: [createCurvePoint(0, 0, true), createCurvePoint(255, 255, true)] } },
    { classID: 'ShpC', Nm: { t: 'TEXT', v: 'Notch' }, Crv: { t: 'VlLs', v: [createCurvePoint(10, 200, false), createCurvePoint(128.7, 3, true)] } },
  ];
  const bytes = ContourParser.serialize(contours);
  assert.deepEqual([...bytes.subarray(0, 10)], [0x38, 0x42, 0x46, 0x53, 0, 1, 0, 0, 0, 2]);
  const back = ContourParser.parse(bytes);
  contours[1].Crv.v[1].v.Hrzn.v = 128;
  assert.deepEqual(back, contours);

  ContourParser.setName(back[0], 'Straight');
  assert.deepEqual(back[0].Nm, { t: 'TEXT', v: 'Straight' });
  const bare = { classID: 'ShpC' };
  ContourParser.setName(bare, 'New');
  assert.deepEqual(bare.Nm, { t: 'TEXT', v: 'New' });
  const unknown = new Uint8Array([...bytes.subarray(0, 10), 0, 0, 0, 9]);
  assert.throws(() => ContourParser.parse(unknown), { message: 'Unknown contour entry format: 9' });
});

test('shape libraries give Rect bounds and embedded blocks append at their offset', () => {
  const notices = [];
  const previous = setEngineNoticeHandler((kind) => notices.push(kind));
  let shapes;
  try {
    shapes = ShapeFile.parse(fs.readFileSync(path.join(testdata, 'shapes-animals.csh')));
  } finally {
    setEngineNoticeHandler(previous);
  }
  assert.ok(notices.every((kind) => kind === 'log'));
  assert.equal(shapes.length, 10);
  assert.equal(shapes[2].categoryName, 'Cat');
  assert.ok(shapes[2].boundsRect instanceof Rect);
  assert.deepEqual({ ...shapes[0].boundsRect }, { x: 155, y: 135, width: 194, height: 90 });

  const bytes = ShapeFile.serialize(shapes.slice(0, 2));
  assert.equal(bytes.length % 4, 0);
  // The first block follows the header and the label "Bone" (4 + 2 × 5 bytes, padded to 16).
  const list = ['earlier'];
  const end = ShapeFile.parseShape(bytes, 12 + 16, 'Shape', list);
  assert.equal(list.length, 2);
  assert.equal(list[1].categoryName, 'Shape');
  assert.equal(list[1].shapeName, shapes[0].shapeName);
  assert.ok(list[1].boundsRect instanceof Rect);
  assert.equal(end, 12 + 16 + 8 + new DataView(bytes.buffer, bytes.byteOffset).getUint32(12 + 16 + 4));

  ShapeFile.setName(shapes[0], 'Dog bone');
  assert.equal(shapes[0].categoryName, 'Dog bone');
});
