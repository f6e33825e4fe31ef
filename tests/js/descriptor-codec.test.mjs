import assert from 'node:assert/strict';
import test from 'node:test';
import { RenderBuffer } from '../../src/core/render-buffer.js';
import { DescriptorCodec } from '../../src/document/formats/psd/descriptor-codec.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const preset = {
  classID: 'brushPreset',
  Nm: { t: 'TEXT', v: 'Soft Round' },
  Brsh: {
    t: 'Objc',
    v: {
      classID: 'computedBrush',
      Dmtr: { t: 'UntF', v: { type: '#Pxl', val: 30 } },
      Hrdn: { t: 'UntF', v: { type: '#Prc', val: 0 } },
    },
  },
  useScatter: { t: 'bool', v: false },
  flow: { t: 'long', v: 100 },
  blend: { t: 'enum', v: { BlnM: 'Nrml' } },
  list: { t: 'VlLs', v: [{ t: 'doub', v: 0.5 }, { t: 'TEXT', v: '' }] },
  ref: { t: 'obj ', v: [{ t: 'Enmr', v: { classID: 'Lyr', typeID: 'Ordn', enum: 'Trgt' } }] },
};

test('a descriptor written into a RenderBuffer reads back into the target in plain form', () => {
  const buffer = new RenderBuffer();
  const written = DescriptorCodec.writeDescriptor(buffer, preset, 6);
  assert.ok(written > 100);
  const target = {};
  const consumed = DescriptorCodec.parseDescriptor(buffer.data, target, 6);
  assert.equal(consumed, written);
  assert.deepEqual(target, preset);
  assert.deepEqual(Object.keys(target), Object.keys(preset));
  assert.equal(target.__name, undefined);
});

test('the class name appears as __name only when it is not empty', () => {
  const buffer = new RenderBuffer();
  const n = DescriptorCodec.writeDescriptor(buffer, { __name: 'Gradient ', classID: 'Grdn' }, 0);
  const target = {};
  DescriptorCodec.parseDescriptor(buffer.slice(n), target, 0);
  assert.deepEqual(target, { __name: 'Gradient ', classID: 'Grdn' });
});

test('engine errors arrive as Errors with their text', () => {
  const bytes = new Uint8Array([0, 0, 0, 1, 0, 0, 0, 0, 3, 0xe9]);
  assert.throws(() => DescriptorCodec.parseDescriptor(bytes, {}, 0), {
    name: 'Error',
    message: 'psd-descriptor: OSKey length out of range',
  });
  assert.throws(() => DescriptorCodec.parseDescriptor(bytes.subarray(0, 5), {}, 0), {
    message: 'psd-descriptor: unexpected end of data',
  });
  assert.throws(() => DescriptorCodec.writeDescriptor(new RenderBuffer(), { classID: 'x', k: { t: 'long', v: 'a' } }), {
    message: 'psd-descriptor: bad value for type long',
  });
});
