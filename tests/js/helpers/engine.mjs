// Loads the real wasm build for node tests, the way the page does, from disk.
import './web-platform.mjs';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadEngine } from '../../../src/core/wasm-engine.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export function engineForTests() {
  const wasmBinary = fs.readFileSync(path.join(root, 'src/wasm/engine.wasm'));
  return loadEngine({ wasmBinary });
}
