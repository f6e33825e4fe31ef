// Seed and kept preset libraries in the real window: what a fresh start holds,
// keeping two libraries opened from the command line through the one real
// keep question, and finding them again after a restart beside a file put into
// the resource folder by hand.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { getEngine } from '../../src/core/wasm-engine.js';
import { SwatchFile } from '../../src/features/swatch/swatch-file.js';
import { ensureDefaultSwatchPresets } from '../../src/ui/config/default-presets.js';
import { engineForTests } from '../js/helpers/engine.mjs';
import { Editor, freshHome, root, waitFor } from './lib/editor.mjs';

await engineForTests();
const seedFile = (p) => fs.readFileSync(path.join(root, 'src', p));

// What the page's stores hold, by kind.
const stores = (editor) =>
  editor.exec(`const d = window.quillavent.appData;
    return { brushes: d.brushPresets.list.map((e) => e.v.Nm.v), samples: d.brushPresets.samples.length,
      active: d.brushPresets.activeBrushPreset?.Nm?.v ?? null, swatches: d.swatchPresets.map((n) => n[0]),
      gradients: d.gradientPresets.length, patterns: d.patternPresets.length, contours: d.contourPresets.length,
      shapes: d.customShapePresets.length, kept: [...d.startupResourceStore.storedFiles.keys()] };`);

const keepQuestions = async (editor) => {
  const out = await editor.x('xdotool', 'search', '--onlyvisible', '--name', '^Resource Manager$').catch(() => '');
  return out.trim() ? out.trim().split('\n') : [];
};

describe('seed and kept libraries', () => {
  const home = freshHome();
  const files = path.join(home.dir, 'libraries');
  fs.mkdirSync(files);
  const gradients = path.join(files, 'my-gradients.grd');
  const patterns = path.join(files, 'my-patterns.pat');
  fs.copyFileSync(path.join(root, 'src/resources/basic/extra_gradients.grd'), gradients);
  fs.copyFileSync(path.join(root, 'src/resources/basic/extra_patterns.pat'), patterns);
  const folder = path.join(home.env.XDG_DATA_HOME, 'app.quillavent', 'resources');
  let editor;
  after(async () => {
    await editor?.stop();
    fs.rmSync(home.dir, { recursive: true, force: true });
  });

  test('a fresh start holds the defaults followed by the seed libraries, and keeps nothing', async () => {
    editor = await Editor.start({ home });
    await editor.waitForInterface();
    const seedBrushes = getEngine().parseBrushFile(seedFile('resources/startup/brushes.abr')).list.map((e) => e.v.Nm.v);
    const held = await waitFor(async () => {
      const s = await stores(editor);
      return s.contours > 0 && s.gradients > 0 && s.patterns > 0 && s.brushes.length > 5 && s;
    }, { what: 'the seed libraries' });
    assert.deepEqual(held, {
      brushes: ['Soft Round', 'Hard Round', 'Medium Round', 'Large Soft', 'Small Hard', ...seedBrushes],
      samples: 8,
      active: 'Soft Round',
      swatches: ['Default'],
      gradients: 16,
      patterns: 9,
      contours: 30,
      shapes: 1,
      kept: [],
    });
    assert.equal(seedBrushes.length, 14);
    assert.deepEqual(await editor.exec('return [...document.querySelectorAll(".qv-toast")].map((t) => t.textContent)'), []);
    assert.deepEqual(fs.existsSync(folder) ? fs.readdirSync(folder) : [], []);
    await editor.stop({ keepHome: true });
    editor = null;
  });

  test('two libraries opened from the command line are kept after one yes, byte for byte', async () => {
    editor = await Editor.start({ home, args: [gradients, patterns] });
    await editor.waitForInterface();
    // Both libraries open at once; the second waits for the answer to the first question.
    const [dialog] = await waitFor(async () => {
      const found = await keepQuestions(editor);
      return found.length > 0 && found;
    }, { what: 'the keep question' });
    await waitFor(async () => (await stores(editor)).patterns === 9 + 22, { what: 'both libraries to open' });
    assert.equal((await keepQuestions(editor)).length, 1);
    await editor.x('xdotool', 'windowfocus', '--sync', dialog);
    await editor.x('xdotool', 'key', '--clearmodifiers', 'Return');
    const same = (name, source) => fs.existsSync(path.join(folder, name)) && fs.readFileSync(path.join(folder, name)).equals(fs.readFileSync(source));
    await waitFor(() => same('my-gradients.grd', gradients) && same('my-patterns.pat', patterns), { what: 'the kept files' });
    const held = await stores(editor);
    assert.deepEqual([held.gradients, held.patterns, held.kept], [16 + 30, 9 + 22, ['my-gradients.grd', 'my-patterns.pat']]);
    assert.deepEqual(await keepQuestions(editor), []);
    await editor.stop({ keepHome: true });
    editor = null;
  });

  test('after a restart the kept libraries come back with files put into the folder by hand', async () => {
    fs.copyFileSync(path.join(root, 'src/resources/basic/default.csh'), path.join(folder, 'by-hand.csh'));
    // A kept swatch tree of two top-level folders.
    const tree = SwatchFile.parse(seedFile('resources/swatches/pantone.aco'));
    ensureDefaultSwatchPresets(tree);
    fs.writeFileSync(path.join(folder, '_all_.aco'), SwatchFile.serializeTree(tree));
    const before = Object.fromEntries(fs.readdirSync(folder).map((n) => [n, fs.readFileSync(path.join(folder, n))]));
    editor = await Editor.start({ home });
    await editor.waitForInterface();
    const held = await waitFor(async () => {
      const s = await stores(editor);
      return s.gradients === 16 + 30 && s.patterns === 9 + 22 && s.shapes === 1 + 1286 && s.contours === 30 &&
        s.swatches.length > 1 && s;
    }, { what: 'the seeds and the kept libraries' });
    assert.deepEqual(held.kept, ['_all_.aco', 'by-hand.csh', 'my-gradients.grd', 'my-patterns.pat']);
    assert.deepEqual(held.swatches, ['Default', 'pantone']);
    assert.deepEqual(await keepQuestions(editor), []);
    for (const [name, bytes] of Object.entries(before)) assert.ok(fs.readFileSync(path.join(folder, name)).equals(bytes), name);
  });
});
