// The undo history on a 6000 × 4000 picture, through the painting glue and the
// wasm engine as the page runs them:
// - undo and redo of a brush stroke over a 1000 × 1000 region, beside one
//   copy of that region's bytes (a typed-array set, the page's memcpy), timed
//   in the same loop;
// - the history's memory after 100 such strokes, beside the bytes of the
//   regions they changed: the pixels the entries hold as the history counts
//   them, and the growth of the process's array-buffer memory.
import fs from 'node:fs';
import path from 'node:path';
import v8 from 'node:v8';
import vm from 'node:vm';
import { median, printTable, root } from './lib/bench.mjs';

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

const { loadEngine } = await import(path.join(root, 'src/core/wasm-engine.js'));
await loadEngine({ wasmBinary: fs.readFileSync(path.join(root, 'src/wasm/engine.wasm')) });
const { Rect } = await import(path.join(root, 'src/core/rect.js'));
const { Document } = await import(path.join(root, 'src/document/model/document.js'));
const { BrushPresetUtil } = await import(path.join(root, 'src/features/brush/brush-presets.js'));
const { PaintStroke } = await import(path.join(root, 'src/ui/shell/paint-glue.js'));

const WIDTH = 6000;
const HEIGHT = 4000;
const REGION = 1000;
const STROKES = 100;
const ROUNDS = 41;

const preset = BrushPresetUtil.getDefaultBrushDescriptor();
const diameter = 100;
preset.Brsh.v.diameter.v.val = diameter;
const app = { appData: { foregroundColor: 0x3060c0, brushPresets: { activeBrushPreset: preset, samples: [], patterns: [] } } };

const buffer = new Uint8Array(WIDTH * HEIGHT * 4);
for (let i = 0; i < buffer.length; i += 4) buffer.set([(i >> 4) & 255, (i >> 10) & 255, 90, 255], i);
const doc = Document.fromLayerFrames([{ rect: new Rect(0, 0, WIDTH, HEIGHT), buffer }], { name: 'large.png' });
const layer = doc.layers[0];

// A zigzag filling the square at (x, y), its dabs inside it, moved as a
// pointer reports it; answers the region it changed.
function paintSquare(x, y) {
  const r = diameter / 2;
  const points = [];
  for (let row = 0, py = y + r; py <= y + REGION - r; row++, py += diameter * 0.6) {
    for (let step = 0; step <= 45; step++) {
      const t = step / 45;
      points.push([x + r + (row % 2 ? 1 - t : t) * (REGION - diameter), py]);
    }
  }
  const stroke = new PaintStroke(app, doc, layer);
  stroke.start({ x: points[0][0], y: points[0][1] }, 1);
  for (const [px, py] of points.slice(1)) stroke.move([[{ x: px, y: py }, 1]]);
  stroke.end();
  return stroke.changed;
}

// Array buffers are released after a collection, off the main thread: a few
// rounds with a pause let the figure settle.
const arrayBytes = async () => {
  for (let i = 0; i < 4; i++) {
    gc();
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return process.memoryUsage().arrayBuffers;
};

// Undo and redo of the first stroke, each beside a copy of its region's bytes.
const first = paintSquare(2500, 1500);
const regionBytes = first.area() * 4;
const source = new Uint8Array(regionBytes).fill(7);
const target = new Uint8Array(regionBytes);
const times = { undo: [], redo: [], copy: [] };
const timed = (list, fn) => {
  const t0 = process.hrtime.bigint();
  fn();
  list.push(Number(process.hrtime.bigint() - t0) / 1e6);
};
for (let i = 0; i < ROUNDS + 5; i++) {
  timed(times.copy, () => target.set(source));
  timed(times.undo, () => {
    if (!doc.history.undo()) throw new Error('nothing was undone');
  });
  timed(times.copy, () => target.set(source));
  timed(times.redo, () => {
    if (!doc.history.redo()) throw new Error('nothing was redone');
  });
}
for (const list of Object.values(times)) list.splice(0, 5);
const copyMs = median(times.copy);

// The history's memory after 100 strokes, the first among them.
doc.history.clear();
const base = await arrayBytes();
let changedBytes = 0;
for (let i = 0; i < STROKES; i++) {
  const x = (i % 5) * 1000 + (i % 3) * 100;
  const y = (Math.floor(i / 5) % 3) * 1000 + (i % 2) * 300;
  changedBytes += paintSquare(x, y).area() * 4;
}
if (doc.history.length !== STROKES) throw new Error(`the history holds ${doc.history.length} entries, not ${STROKES}`);
const grown = (await arrayBytes()) - base;
const counted = doc.history.byteLength;

printTable(`History on a ${WIDTH} × ${HEIGHT} picture, strokes over ${first.width} × ${first.height} (${(regionBytes / 1e6).toFixed(1)} MB of pixels)`, ['figure', 'history', 'peer', 'ratio', 'goal'], [
  ['undo of a stroke (ms)', median(times.undo), copyMs, median(times.undo) / copyMs, '≤ 3'],
  ['redo of a stroke (ms)', median(times.redo), copyMs, median(times.redo) / copyMs, '≤ 3'],
  [`entries after ${STROKES} strokes (MB)`, counted / 1e6, changedBytes / 1e6, counted / changedBytes, '≤ 1.1'],
  [`array-buffer growth after ${STROKES} strokes (MB)`, grown / 1e6, changedBytes / 1e6, grown / changedBytes, '≤ 1.1'],
]);
console.log('  peers: one copy of the region\'s bytes (ms); the bytes of the regions the strokes changed (MB)');
