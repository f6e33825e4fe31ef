import assert from 'node:assert/strict';
import test from 'node:test';
import { ColorLookupParser } from '../../src/features/adjustments/color-lookup-file.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const encode = (text) => new TextEncoder().encode(text);

function cube(size, eol = '\n') {
  const lines = ['TITLE "t"', `LUT_3D_SIZE ${size}`, 'DOMAIN_MIN 0.0 0.0 0.0', 'DOMAIN_MAX 1.0 1.0 1.0'];
  for (let b = 0; b < size; b++)
    for (let g = 0; g < size; g++)
      for (let r = 0; r < size; r++) lines.push([r, g, b].map((v) => (v / (size - 1)).toFixed(6)).join(' '));
  return encode(lines.join(eol) + eol);
}

test('text tables become a descriptor whose profile is a Uint8Array', () => {
  const [descriptor] = ColorLookupParser.parse(cube(32), 'Film_01.CUBE');
  assert.equal(descriptor.classID, 'null');
  assert.deepEqual(descriptor.Dthr, { t: 'bool', v: true });
  assert.deepEqual(descriptor.Nm, { t: 'TEXT', v: 'Film_01.CUBE' });
  assert.deepEqual(descriptor.lookupType, { t: 'enum', v: { colorLookupType: 'abstractProfile' } });
  assert.equal(descriptor.profile.t, 'tdta');
  assert.ok(descriptor.profile.v instanceof Uint8Array);
  assert.equal(descriptor.profile.v.length, 196884);
  assert.deepEqual(ColorLookupParser.parse(cube(32, '\r\n'))[0].profile.v, descriptor.profile.v);
  assert.equal(ColorLookupParser.parse(cube(2))[0].Nm.v, 'file.icc');

  // An ICC profile passes through, and serialize gives back exactly its bytes.
  const icc = descriptor.profile.v;
  const [passed] = ColorLookupParser.parse(icc, 'Film_01.icc');
  assert.deepEqual(ColorLookupParser.serialize([passed]), icc);
  assert.deepEqual(ColorLookupParser.serialize([{ profile: { t: 'tdta', v: [1, 2, 3] } }]), new Uint8Array([1, 2, 3]));
  assert.throws(() => ColorLookupParser.serialize([]), { message: 'icc: no colour lookup profile to write' });

  ColorLookupParser.setName(passed, 'Warm');
  assert.deepEqual(passed.Nm, { t: 'TEXT', v: 'Warm' });
});

test('lattice helpers: reading, transposing, the profile and .cube text', () => {
  const [size, values] = ColorLookupParser.parseLUTText(cube(2), 'CUBE');
  assert.equal(size, 2);
  assert.ok(values instanceof Float64Array);
  // Profile order: blue fastest, so entry 1 is (0, 0, 1) and entry 4 is (1, 0, 0).
  assert.deepEqual([...values.slice(3, 6)], [0, 0, 1]);
  assert.deepEqual([...values.slice(12, 15)], [1, 0, 0]);
  const redFastest = ColorLookupParser.transposeAxes(2, Array.from(values));
  assert.deepEqual([...redFastest.slice(3, 6)], [1, 0, 0]);
  assert.deepEqual(ColorLookupParser.transposeAxes(2, redFastest), values);
  const profile = ColorLookupParser.buildIccProfile(2, values);
  assert.equal(profile.length, 156 + 68 + 52 + 48);
  assert.equal(new TextDecoder().decode(profile.subarray(36, 40)), 'acsp');

  const text = new TextDecoder().decode(ColorLookupParser.serializeCube([0.5, 0.25, 1], 1, 'Doc'));
  assert.ok(text.startsWith('#Created by Quillavent\nTITLE "Doc"\n\n#LUT size\nLUT_3D_SIZE 1\n'));
  assert.ok(text.endsWith('#LUT data points\n0.500000 0.250000 1.000000\n'));
  assert.deepEqual(ColorLookupParser.parseLUTText(ColorLookupParser.serializeCube(redFastest, 2, 'x'), 'cube'), [2, values]);

  assert.throws(() => ColorLookupParser.parseLUTText(cube(2), 'csp'), {
    message: 'Unsupported colour-lookup format: LUTFormatCSP',
  });
  assert.throws(() => ColorLookupParser.parse(encode('<look></look>'), 'missing.look'), {
    message: 'look: no LUT element with a size and data',
  });
});
