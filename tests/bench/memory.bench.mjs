// What one opened 6000 x 4000 picture costs in memory, and what opening it
// costs in time. Every reading is the resident memory of the editor's process
// tree (the host, WebKit's web and network processes) 25 s after its start
// (or after its last action), on its own Xvfb, from fresh folders:
// - the picture opened from the command line, less the idle editor, against
//   the picture's RGBA bytes;
// - after ten opens and closes of that picture, against the same editor idle
//   before them;
// - the idle editor against a bare WebKitGTK window (bench_load_peer, kept
//   running) showing the same page from disk;
// - opening the picture to its first drawn frame, beside the web view's own
//   way to show it (the file's bytes through createImageBitmap into a canvas
//   the size of the view).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { median, nativeDir, printTable, root } from './lib/bench.mjs';
import { MB, residentMemory, residentOfLargeMappings } from './lib/memory.mjs';
import { Editor, freshHome, startXvfb, waitFor } from '../e2e/lib/editor.mjs';

const [W, H] = [6000, 4000];
const RGBA_BYTES = W * H * 4;
const SETTLE_MS = Number(process.env.QV_BENCH_SETTLE_MS || 25000);
const CYCLES = 10;
const OPEN_ROUNDS = Number(process.env.QV_BENCH_ROUNDS || 5);
const peerBinary = path.join(nativeDir, 'bench_load_peer');
const pageUrl = pathToFileURL(path.join(root, 'src/index.html')).href;

const work = freshHome();
const picture = path.join(work.dir, 'picture.png');
// Something like a photograph: smooth colour with grain, so PNG has work to do.
execFileSync('convert', ['-size', `${W}x${H}`, 'gradient:#204080-#e0c060', '-attenuate', '0.3', '+noise', 'Gaussian', '-depth', '8', picture]);
const fileBytes = fs.statSync(picture).size;

const sleepUntil = (t) => new Promise((r) => setTimeout(r, Math.max(0, t - Date.now())));
const mb = (bytes) => bytes / MB;

// Opens the picture through the editor's file loader and answers the time in
// the page from the request to the end of the frame that first drew it.
const OPEN_AND_DRAW = `
  const [file, name] = args;
  const app = window.quillavent;
  const t0 = performance.now();
  app.openFilePaths([file]);
  await new Promise((resolve, reject) => {
    const deadline = t0 + 120000;
    const check = () => {
      const doc = app.getCurrentDoc();
      const tab = app.documentTabs?.current;
      if (doc && doc.name === name && tab && tab.doc === doc && tab.imageData && !tab.needsDraw && !doc.dirtyRect) resolve();
      else if (performance.now() > deadline) reject(new Error('the picture was not drawn'));
      else requestAnimationFrame(check);
    };
    check();
  });
  return performance.now() - t0;`;

// The web view's own way: the same bytes from the host, decoded by the web
// view and drawn scaled into a canvas the size of the editor's view.
const WEB_VIEW_OPEN = `
  const [file] = args;
  const host = document.querySelector('.qv-canvas-host');
  const t0 = performance.now();
  const bytes = await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file });
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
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
  const ms = performance.now() - t0;
  canvas.remove();
  bitmap.close();
  return ms;`;

const CLOSE_ALL = `
  const app = window.quillavent;
  while (app.documents.length > 0) await app.closeDocument(app.documents.length - 1);
  await new Promise((r) => requestAnimationFrame(() => r()));
  return app.documents.length;`;

// Where the picture's bytes are, as the page sees them.
const INVENTORY = `
  const app = window.quillavent;
  const doc = app.getCurrentDoc();
  const tab = app.documentTabs?.current;
  const layerBuffers = new Set(doc.layers.map((l) => l.buffer?.buffer).filter(Boolean));
  const bytesOf = (a) => a?.byteLength ?? 0;
  const layers = doc.layers.reduce((s, l) => s + bytesOf(l.buffer), 0);
  const own = doc.compositeBuffer && !layerBuffers.has(doc.compositeBuffer.buffer) ? bytesOf(doc.compositeBuffer) : 0;
  const imageData = tab?.imageData?.data;
  const view = imageData && imageData.buffer !== doc.compositeBuffer?.buffer && !layerBuffers.has(imageData.buffer) ? bytesOf(imageData) : 0;
  const canvases = Object.values(tab ?? {}).filter((v) => v instanceof HTMLCanvasElement).map((c) => c.width * c.height * 4);
  return { layers, own, view, canvases };`;

const WEB = 'WebKitWebProces';

// The engine's heap as the web process holds it.
const engineHeap = (memory) => (memory.pids[WEB] ?? []).reduce((sum, pid) => sum + residentOfLargeMappings(pid), 0);

// One editor from fresh folders; `during` drives it and may answer when its
// last action ended, from which the reading waits its time.
async function editorRun({ args = [], during } = {}) {
  const editor = await Editor.start({ args });
  try {
    await editor.waitForInterface();
    const result = (await during?.(editor)) ?? {};
    await sleepUntil((result.settledFrom ?? editor.spawnedAt) + SETTLE_MS);
    const memory = residentMemory(editor.process.pid);
    return { ...result, memory, heap: engineHeap(memory) };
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
    if (!JSON.parse(out.trim().split('\n').pop()).page) throw new Error(`the peer did not load: ${out}`);
    await sleepUntil(startedAt + SETTLE_MS);
    return residentMemory(peer.pid);
  } finally {
    peer.kill('SIGTERM');
    xvfb.stop();
    fs.rmSync(home.dir, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  }
}

const idle = await editorRun();
const peer = await peerIdle();
const opened = await editorRun({
  args: [picture],
  during: async (editor) => {
    await waitFor(() => editor.exec(`const app = window.quillavent; const doc = app.getCurrentDoc(); const tab = app.documentTabs?.current;
      return !!(doc && tab && tab.doc === doc && tab.imageData && !tab.needsDraw && !doc.dirtyRect)`), { what: 'the picture to be drawn', timeout: 120000 });
    await sleepUntil(editor.spawnedAt + SETTLE_MS);
    return { inventory: await editor.exec(INVENTORY) };
  },
});
const cycles = await editorRun({
  during: async (editor) => {
    await sleepUntil(editor.spawnedAt + SETTLE_MS);
    const before = residentMemory(editor.process.pid);
    const opens = [];
    const web = [];
    for (let i = 0; i < Math.max(CYCLES, OPEN_ROUNDS); i++) {
      const open = await editor.call(OPEN_AND_DRAW, picture, path.basename(picture));
      if (open.error) throw new Error(`open ${i}: ${open.error}`);
      opens.push(open.value);
      const closed = await editor.call(CLOSE_ALL);
      if (closed.error || closed.value !== 0) throw new Error(`close ${i}: ${closed.error ?? closed.value}`);
    }
    for (let i = 0; i < OPEN_ROUNDS; i++) {
      const shown = await editor.call(WEB_VIEW_OPEN, picture);
      if (shown.error) throw new Error(`web view ${i}: ${shown.error}`);
      web.push(shown.value);
    }
    return { before, opens, web, settledFrom: Date.now() };
  },
});

fs.rmSync(work.dir, { recursive: true, force: true });

const total = (m) => m.total;
const procRow = (label, m) => [label, mb(m.total), mb(m.root), ...[WEB, 'WebKitNetworkPr'].map((n) => mb(m.byName[n] ?? 0))];
printTable(`resident memory, ${SETTLE_MS / 1000} s after start or after the last action (MB)`, ['', 'total', 'program', 'web', 'network'], [
  procRow('bare WebKitGTK window (peer)', peer),
  procRow('editor idle', idle.memory),
  procRow(`editor with the ${W} x ${H} PNG open`, opened.memory),
  procRow('editor idle, before the cycles', cycles.before),
  procRow(`editor after ${CYCLES} opens and closes`, cycles.memory),
]);
const pictureCost = total(opened.memory) - total(idle.memory);
printTable('ratios (goal)', ['', 'measured', 'against', 'ratio'], [
  ['picture open less idle, against its RGBA bytes (<= 2)', mb(pictureCost), mb(RGBA_BYTES), pictureCost / RGBA_BYTES],
  [`after ${CYCLES} cycles, against idle (<= 1.1)`, mb(total(cycles.memory)), mb(total(cycles.before)), total(cycles.memory) / total(cycles.before)],
  ['editor idle, against the bare window (<= 1.5)', mb(total(idle.memory)), mb(total(peer)), total(idle.memory) / total(peer)],
]);
const inv = opened.inventory;
printTable(`where the picture's bytes are with it open (MB; the file is ${mb(fileBytes).toFixed(1)} MB)`, ['', 'MB'], [
  ['layer buffers', mb(inv.layers)],
  ['composite buffer of its own', mb(inv.own)],
  ['view image data of its own', mb(inv.view)],
  ['canvas backing stores of the tab', mb(inv.canvases.reduce((a, b) => a + b, 0))],
  ['engine heap resident (web process)', mb(opened.heap)],
  ['engine heap resident, idle editor', mb(idle.heap)],
  [`engine heap resident, after ${CYCLES} cycles`, mb(cycles.heap)],
]);
const ours = median(cycles.opens.slice(0, OPEN_ROUNDS));
const theirs = median(cycles.web);
printTable(`opening the picture to its first drawn frame, median of ${OPEN_ROUNDS} (ms)`, ['', 'editor', 'web view', 'editor/web view'], [
  ['read, decode and draw', ours, theirs, ours / theirs],
]);
console.log(`  every open: ${cycles.opens.map((v) => v.toFixed(0)).join(' ')}`);
