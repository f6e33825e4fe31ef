import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { RenderBuffer } from '../../src/core/render-buffer.js';
import { ActionParser } from '../../src/features/scripting/action-file.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const testdata = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../data/presets');

const step = (uf, descriptor) => ({
  expanded: false,
  enabled: true,
  dialogOptionsEnabled: false,
  dialogOptions: 2,
  uf,
  eventClassName: uf === 'Avrg' ? 'Average' : 'Make',
  ...(descriptor ? { actionDescriptor: descriptor } : {}),
});

test('an action set writes and reads back as the Actions panel keeps it', () => {
  const set = {
    name: 'Mine',
    expanded: true,
    children: [
      {
        index: 4,
        shift: false,
        commandKeyEnabled: true,
        color: 3,
        name: 'Soften',
        expanded: true,
        children: [step('Avrg', { classID: 'Avrg' }), step('make')],
      },
    ],
  };
  const bytes = ActionParser.serialize(set);
  assert.deepEqual([...bytes.subarray(0, 4)], [0, 0, 0, 16]);
  const text = new TextDecoder('latin1').decode(bytes);
  assert.ok(text.includes('longAvrg'));
  assert.ok(text.includes('TEXT\0\0\0\u0004make'));
  assert.deepEqual(ActionParser.parse(bytes), [set]);
});

test('length-prefixed strings at an offset', () => {
  const buffer = new RenderBuffer();
  const end = ActionParser.writeLengthPrefixedString(buffer, 3, 'Café');
  assert.equal(end, 11);
  assert.deepEqual([...buffer.data.subarray(3, 11)], [0, 0, 0, 4, 0x43, 0x61, 0x66, 0xe9]);
  assert.deepEqual(ActionParser.readLengthPrefixedString(buffer.data, 3), { str: 'Café', length: 8 });
});

test('the real action set reads with the names and steps a user sees', () => {
  const [set] = ActionParser.parse(fs.readFileSync(path.join(testdata, 'actions-bjango.atn')));
  assert.equal(set.name, 'Bjango Actions');
  assert.equal(set.children.length, 32);
  assert.equal(set.children[2].name, '✎  512×512');
  assert.deepEqual(
    set.children[2].children.map((s) => s.eventClassName),
    ['Make', 'Reset', 'Make', 'Set', 'Select', 'Set', 'Assign Profile', 'Export'],
  );
  assert.throws(() => ActionParser.parse(new Uint8Array([0, 0, 0, 16, 0, 0, 0, 9])), { message: 'atn: unexpected end of data' });
});
