// What one opened 6000 x 4000 picture costs in memory, and what opening it
// costs in time. A reading is the resident memory of the editor's process
// tree (the program, WebKit's web and network processes), 25 s after its
// start or its last action, each editor on its own Xvfb from fresh folders:
// - the picture opened from the command line, less the idle editor, against
//   the picture's RGBA bytes;
// - after ten opens and closes of the picture, against the same editor idle
//   just before them;
// - the idle editor against a bare WebKitGTK window (bench_load_peer, kept
//   running) showing the same page from disk;
// - opening the picture to its first drawn frame, beside the web view's own
//   way to show it (the file's bytes through createImageBitmap, drawn into a
//   canvas the size of the view), taken in turns in one editor; the same for
//   a JPEG of the same picture.
// QV_BENCH_BEFORE_BINARY names an earlier build whose opening is timed in
// turns with this one's, both editors running; without it the figures
// recorded before this memory work are printed for comparison.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { editorBinary, median, nativeDir, printTable, root } from './lib/bench.mjs';
import { MB, medianResidentMemory } from './lib/memory.mjs';
import { Editor, freshHome, startXvfb, waitFor } from '../e2e/lib/editor.mjs';

const [W, H] = [6000, 4000];
const RGBA_BYTES = W * H * 4;
const SETTLE_MS = Number(process.env.QV_BENCH_SETTLE_MS || 25000);
const CYCLES = 10;
const ROUNDS = Number(process.env.QV_BENCH_ROUNDS || 7);
const peerBinary = path.join(nativeDir, 'bench_load_peer');
const beforeBinary = process.env.QV_BENCH_BEFORE_BINARY;
const pageUrl = pathToFileURL(path.join(root, 'src/index.html')).href;
const WEB = 'WebKitWebProces';
const NETWORK = 'WebKitNetworkPr';
// Measured at 93236dc, before this work, on the development machine (8 cores,
// lightly loaded): the same readings, for comparison.
const RECORDED_BEFORE = { pictureCostMB: 621, cyclesRatio: 2.64, openMs: 1301 };

const work = freshHome();
const picture = path.join(work.dir, 'picture.png');
// Something like a photograph: smooth colour with grain, so PNG has work to do.
execFileSync('convert', ['-size', `${W}x${H}`, 'gradient:#204080-#e0c060', '-attenuate', '0.3', '+noise', 'Gaussian', '-depth', '8', picture]);
const fileBytes = fs.statSync(picture).size;
// The same picture as a camera would write it: quality 90, chroma halved both ways.
const jpegPicture = path.join(work.dir, 'picture.jpg');
execFileSync('convert', [picture, '-quality', '90', '-sampling-factor', '2x2', jpegPicture]);

const sleepUntil = (t) => new Promise((r) => setTimeout(r, Math.max(0, t - Date.now())));
const mb = (bytes) => bytes / MB;

// Opens the picture through the editor's file loader and answers the time in
// the page from the request to the start of the frame after the one that drew
// it: a canvas may leave work of a frame for its painting, which is done by
// then.
const OPEN_AND_DRAW = `
  const [file, name] = args;
  const app = window.quillavent;
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const t0 = performance.now();
  app.openFilePaths([file]);
  for (;;) {
    await frame();
    const doc = app.getCurrentDoc();
    const tab = app.documentTabs?.current;
    if (doc && doc.name === name && tab && tab.doc === doc && tab.imageData && !tab.needsDraw && !doc.dirtyRect) break;
    if (performance.now() > t0 + 120000) throw new Error('the picture was not drawn');
  }
  await frame();
  return performance.now() - t0;`;

const CLOSE_ALL = `
  const app = window.quillavent;
  while (app.documents.length > 0) await app.closeDocument(app.documents.length - 1);
  await new Promise((r) => requestAnimationFrame(() => r()));
  return app.documents.length;`;

// The web view's own way: the same bytes from the host, decoded by the web
// view, drawn scaled into a canvas the size of the editor's view.
const WEB_VIEW_OPEN = `
  const [file, type] = args;
  const host = document.querySelector('.qv-canvas-host');
  const t0 = performance.now();
  const bytes = await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file });
  const bitmap = await createImageBitmap(new Blob([bytes], { type }));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, host.clientWidth);
  canvas.height = Math.max(1, host.clientHeight);
  canvas.style.cssText = 'position:fixed;left:0;top:0';
  document.body.append(canvas);
  const scale = Math.min(1, canvas.width / bitmap.width, canvas.height / bitmap.height);
  const ctx = canvas.getContext('2d');
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(bitmap, 0, 0, bitmap.width * scale, bitmap.height * scale);
  await new Promise((r) => requestAnimationFrame(() => r()));
  await new Promise((r) => requestAnimationFrame(() => r()));
  const ms = performance.now() - t0;
  canvas.remove();
  bitmap.close();
  return ms;`;

// Where the picture's bytes are, as the page sees them.
const INVENTORY = `
  const app = window.quillavent;
  const doc = app.getCurrentDoc();
  const tab = app.documentTabs?.current;
  const layerBuffers = new Set(doc.layers.map((l) => l.buffer?.buffer).filter(Boolean));
  const composite = doc.compositeBuffer;
  const view = tab?.imageData?.data;
  const canvases = Object.values(tab ?? {}).filter((v) => v instanceof HTMLCanvasElement);
  return {
    layers: doc.layers.reduce((s, l) => s + (l.buffer?.byteLength ?? 0), 0),
    composite: composite && !layerBuffers.has(composite.buffer) ? composite.byteLength : 0,
    view: view && view.buffer !== composite?.buffer ? view.byteLength : 0,
    canvases: canvases.reduce((s, c) => s + c.width * c.height * 4, 0),
  };`;

async function call(editor, body, ...args) {
  const r = await editor.call(body, ...args);
  if (r.error) throw new Error(r.error);
  return r.value;
}

// One editor from fresh folders, read after `during` has driven it; `during`
// may answer when its last action ended, from which the reading waits.
async function editorRun({ args = [], during, program } = {}) {
  const editor = await Editor.start({ args, program });
  try {
    await editor.waitForInterface();
    const result = (await during?.(editor)) ?? {};
    await sleepUntil((result.settledFrom ?? editor.spawnedAt) + SETTLE_MS);
    return { ...result, memory: await medianResidentMemory(editor.process.pid) };
  } finally {
    await editor.stop();
  }
}

async function peerIdle() {
  const xvfb = await startXvfb();
  const home = freshHome();
  const env = { ...process.env, ...home.env, DISPLAY: xvfb.display };
  delete env.WAYLAND_DISPLAY;
  const startedAt = Date.now();
  const peer = spawn(peerBinary, [pageUrl, '--keep-running'], { cwd: home.dir, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  peer.stdout.on('data', (d) => (out += d));
  try {
    await waitFor(() => out.includes('\n'), { what: 'the peer to load its page', timeout: 60000 });
    if (!JSON.parse(out.trim().split('\n').pop()).page?.loadEventEnd) throw new Error(`the peer did not load its page: ${out}`);
    await sleepUntil(startedAt + SETTLE_MS);
    return await medianResidentMemory(peer.pid);
  } finally {
    peer.kill('SIGTERM');
    xvfb.stop();
    fs.rmSync(home.dir, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  }
}

const name = path.basename(picture);
const drawnNow = `const app = window.quillavent; const doc = app.getCurrentDoc(); const tab = app.documentTabs?.current;
  return !!(doc && tab && tab.doc === doc && tab.imageData && !tab.needsDraw && !doc.dirtyRect)`;

const peer = await peerIdle();
const idle = await editorRun();
const opened = await editorRun({
  args: [picture],
  during: async (editor) => {
    await waitFor(() => editor.exec(drawnNow), { what: 'the picture to be drawn', timeout: 120000 });
    await sleepUntil(editor.spawnedAt + SETTLE_MS);
    return { inventory: await editor.exec(INVENTORY) };
  },
});
const cycles = await editorRun({
  during: async (editor) => {
    await sleepUntil(editor.spawnedAt + SETTLE_MS);
    const before = await medianResidentMemory(editor.process.pid);
    for (let i = 0; i < CYCLES; i++) {
      await call(editor, OPEN_AND_DRAW, picture, name);
      if ((await call(editor, CLOSE_ALL)) !== 0) throw new Error('a document stayed open');
    }
    return { before, settledFrom: Date.now() };
  },
});

// Opening times, in turns with the web view's way, and with the earlier
// build's when there is one, its editor running beside this one's so that
// both meet the same load on the machine.
const PICTURES = [
  { label: 'PNG', file: picture, type: 'image/png' },
  { label: 'JPEG', file: jpegPicture, type: 'image/jpeg' },
];
async function openTimes(programs) {
  const editors = [];
  try {
    for (const program of programs) {
      const editor = await Editor.start({ program });
      editors.push(editor);
      await editor.waitForInterface();
    }
    const times = editors.map(() => PICTURES.map(() => ({ ours: [], web: [] })));
    for (let i = 0; i < ROUNDS; i++) {
      for (const [k, editor] of editors.entries()) {
        for (const [j, { file, type }] of PICTURES.entries()) {
          times[k][j].ours.push(await call(editor, OPEN_AND_DRAW, file, path.basename(file)));
          await call(editor, CLOSE_ALL);
          times[k][j].web.push(await call(editor, WEB_VIEW_OPEN, file, type));
        }
      }
    }
    return times.map((pictures) => pictures.map(({ ours, web }) => ({ ours: median(ours), web: median(web), all: ours })));
  } finally {
    for (const editor of editors) await editor.stop();
  }
}
const [now, before] = await openTimes(beforeBinary ? [editorBinary, beforeBinary] : [editorBinary]);
fs.rmSync(work.dir, { recursive: true, force: true });

const total = (m) => m.total;
const procRow = (label, m) => [label, mb(m.total), mb(m.root), mb(m.byName[WEB] ?? 0), mb(m.byName[NETWORK] ?? 0)];
printTable(`resident memory, ${SETTLE_MS / 1000} s after start or the last action (MB)`, ['', 'total', 'program', 'web', 'network'], [
  procRow('bare WebKitGTK window (peer)', peer),
  procRow('editor idle', idle.memory),
  procRow(`editor with the ${W} x ${H} PNG open`, opened.memory),
  procRow('editor idle, before the cycles', cycles.before),
  procRow(`editor after ${CYCLES} opens and closes`, cycles.memory),
]);
const pictureCost = total(opened.memory) - total(idle.memory);
const cyclesRatio = total(cycles.memory) / total(cycles.before);
printTable('ratios (goal)', ['', 'measured', 'against', 'ratio', 'before'], [
  ['picture open less idle, against its RGBA bytes (<= 2)', mb(pictureCost), mb(RGBA_BYTES), pictureCost / RGBA_BYTES, RECORDED_BEFORE.pictureCostMB / mb(RGBA_BYTES)],
  [`after ${CYCLES} cycles, against idle (<= 1.1)`, mb(total(cycles.memory)), mb(total(cycles.before)), cyclesRatio, RECORDED_BEFORE.cyclesRatio],
  ['editor idle, against the bare window (<= 1.5)', mb(total(idle.memory)), mb(total(peer)), total(idle.memory) / total(peer), ''],
]);
const inv = opened.inventory;
printTable(`the page's buffers with the picture open (MB; the file is ${mb(fileBytes).toFixed(1)} MB)`, ['', 'MB'], [
  ['layer buffers', mb(inv.layers)],
  ['composite buffer of its own', mb(inv.composite)],
  ['view pixels', mb(inv.view)],
  ['canvas backing stores of the tab', mb(inv.canvases)],
]);
const rows = [];
for (const [j, { label }] of PICTURES.entries()) {
  rows.push([`${label}, this build`, now[j].ours, now[j].web, now[j].ours / now[j].web]);
  if (before) rows.push([`${label}, the earlier build`, before[j].ours, before[j].web, before[j].ours / before[j].web]);
}
printTable(`opening the picture to its first drawn frame, median of ${ROUNDS} in turns (ms; goal: editor/web view <= 1.2)`,
  ['', 'editor', 'web view', 'editor/web view'], rows);
for (const [j, { label }] of PICTURES.entries()) {
  console.log(`  this build's ${label} opens: ${now[j].all.map((v) => v.toFixed(0)).join(' ')}`);
  if (before) console.log(`  this build against the earlier, ${label}: ${(now[j].ours / before[j].ours).toFixed(2)}`);
}
if (!before) console.log(`  recorded before this work (PNG): ${RECORDED_BEFORE.openMs} ms (QV_BENCH_BEFORE_BINARY times an earlier build in the same run)`);
