import assert from 'node:assert/strict';
import test from 'node:test';
import { getEngine } from '../../src/core/wasm-engine.js';
import { engineForTests } from './helpers/engine.mjs';

test('the engine loads once and answers through the core module', async () => {
  const first = await engineForTests();
  const second = await engineForTests();
  assert.equal(first, second);
  assert.equal(getEngine(), first);
  assert.equal(typeof getEngine().engineVersion(), 'string');
});
