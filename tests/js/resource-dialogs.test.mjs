// What the resource manager and the script dialog show and keep, apart from
// their page elements (those are driven in the real window): the kind of a
// kept file by its bytes, sizes, and script file names.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { GradientFile } from '../../src/features/gradient/gradient-file.js';
import { formatByteSize, keptFileKindKey } from '../../src/ui/dialogs/resource-manager-dialog.js';
import { keptScriptNames, scriptFileName } from '../../src/ui/dialogs/script-dialog.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const data = (p) => fs.readFileSync(path.join(root, p));
const buffer = (bytes) => Uint8Array.from(bytes).buffer;

describe('the resource manager', () => {
  test('a kept file’s kind comes from its bytes, as the open path routes it', () => {
    const cases = [
      ['font.bin', data('tests/data/fonts/DejaVuSansMono-Oblique.ttf'), 'resourceManager.font'],
      ['a.ttc', data('tests/data/fonts/wqy-microhei.ttc').subarray(0, 64), 'resourceManager.font'],
      ['swatches.ttf', data('tests/data/presets/swatches-arne-16.aco'), 'panels.swatches'],
      ['b.abr', data('tests/data/presets/brushes-simple.abr'), 'panels.brush'],
      ['c.grd', GradientFile.serialize([]), 'properties.gradient'],
      ['_all_.aco', [1, 2, 3], 'panels.swatches'],
      ['tidy.jsx', [...new TextEncoder().encode('alert(1)')], 'file.script'],
      ['notes.txt', [...new TextEncoder().encode('hello')], 'resourceManager.unknownKind'],
      ['empty', [], 'resourceManager.unknownKind'],
    ];
    for (const [name, bytes, key] of cases) assert.equal(keptFileKindKey(name, buffer(bytes)), key, name);
  });

  test('sizes read in bytes, kilobytes or megabytes', () => {
    assert.deepEqual([0, 1023, 1024, 1536, 1048575, 1048576, 5177387].map(formatByteSize),
      ['0 B', '1023 B', '1.0 KB', '1.5 KB', '1024.0 KB', '1.0 MB', '4.9 MB']);
  });
});

describe('the script dialog', () => {
  test('a script is kept as its name plus ".jsx", given once; a blank name is none', () => {
    const names = [['tidy', 'tidy.jsx'], ['  tidy  ', 'tidy.jsx'], ['tidy.jsx', 'tidy.jsx'], ['Tidy.JSX', 'Tidy.jsx'],
      ['a.b', 'a.b.jsx'], ['', ''], ['   ', ''], ['.jsx', ''], [null, '']];
    for (const [name, file] of names) assert.equal(scriptFileName(name), file, String(name));
  });

  test('only the kept files ending ".jsx" are listed, in the order kept', () => {
    const store = { storedFiles: new Map([['b.jsx', 0], ['a.abr', 0], ['a.jsx', 0], ['x.jsx.grd', 0]]) };
    assert.deepEqual(keptScriptNames(store), ['b.jsx', 'a.jsx']);
    assert.deepEqual(keptScriptNames(undefined), []);
  });
});
