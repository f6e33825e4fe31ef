// How the page keeps answering while a file it will refuse is read and told
// apart: a 200 MiB file that is no picture and no library (random bytes),
// opened as a user opens one, until its notice shows, beside a 15 KB gradient
// library (the seed's) opened to its notice and the idle page over the same
// time, in turns in one editor. For each: the longest gap between animation
// frames, the longest gap between 4 ms timer ticks (the page's thread free to
// run script), and the open itself. Medians over the rounds. Then the page's
// own part of the refusal: telling the file apart from its first bytes,
// against handing the whole file to the engine as the open path did before.
import fs from 'node:fs';
import path from 'node:path';
import { median, printTable, root, writeRandomFile } from './lib/bench.mjs';
import { Editor } from '../e2e/lib/editor.mjs';

const ROUNDS = Number(process.env.QV_BENCH_ROUNDS || 7);
const BIG = 200 << 20;

// Opens the file (or, with none, waits as long as `idleMs`) with frames and
// timer ticks recorded from the frame before to the second frame after the
// first notice shown.
const WATCH_OPEN = `
  const [file, idleMs] = args;
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const frames = [];
  const ticks = [];
  let watching = true;
  const onFrame = (t) => { frames.push(performance.now()); if (watching) requestAnimationFrame(onFrame); };
  const timer = setInterval(() => ticks.push(performance.now()), 4);
  await frame();
  requestAnimationFrame(onFrame);
  const heard = new Promise((resolve) => new MutationObserver((records, observer) => {
    observer.disconnect();
    resolve(records[0].addedNodes[0]?.textContent ?? '');
  }).observe(document.querySelector('.qv-toast-host'), { childList: true }));
  const t0 = performance.now();
  ticks.push(t0);
  let notice = '';
  if (file) {
    window.quillavent.openFilePaths([file]);
    notice = await heard;
  } else {
    await new Promise((r) => setTimeout(r, idleMs));
  }
  const t1 = performance.now();
  await frame();
  await frame();
  watching = false;
  clearInterval(timer);
  const longest = (stamps) => stamps.reduce((worst, t, i) => (i ? Math.max(worst, t - stamps[i - 1]) : worst), 0);
  return { ms: t1 - t0, frameGap: longest(frames), timerGap: longest(ticks), notice };`;

const editor = await Editor.start();
try {
  await editor.waitForInterface();
  const dir = path.join(editor.home.dir, 'bench');
  fs.mkdirSync(dir);
  const big = path.join(dir, 'noise.bin');
  writeRandomFile(big, BIG);
  const small = path.join(dir, 'gradients.grd');
  fs.copyFileSync(path.join(root, 'src/resources/startup/gradients.grd'), small);
  // The keep question is answered (no) for this run, so no dialog covers the window.
  await editor.exec(`const s = quillavent.appData.startupResourceStore; s.hasPromptedPersist = true; s.persistConfirmed = false;`);

  const runs = { big: [], small: [], idle: [] };
  const watch = async (file, idleMs = 0) => {
    const r = await editor.call(WATCH_OPEN, file, idleMs);
    if (r.error) throw new Error(r.error);
    return r.value;
  };
  for (let round = 0; round < ROUNDS; round++) {
    const refused = await watch(big);
    if (!refused.notice.startsWith('noise.bin: Unknown file format')) throw new Error(`the large file: "${refused.notice}"`);
    runs.big.push(refused);
    // With the store emptied, the library adds its gradients again.
    await editor.exec('quillavent.appData.gradientPresets.length = 0;');
    const opened = await watch(small);
    if (opened.notice !== 'Gradient added.') throw new Error(`the library: "${opened.notice}"`);
    runs.small.push(opened);
    runs.idle.push(await watch(null, refused.ms));
  }

  const row = (label, list, peer) => {
    const frameGap = median(list.map((r) => r.frameGap));
    return [label, median(list.map((r) => r.ms)), frameGap, median(list.map((r) => r.timerGap)), frameGap / peer];
  };
  const smallGap = median(runs.small.map((r) => r.frameGap));
  printTable(`opening a file to its notice, median of ${ROUNDS} in turns (ms)`,
    ['', 'open', 'longest frame gap', 'longest timer gap', 'frame gap / 15 KB library'], [
      row('200 MiB of no known format, refused', runs.big, smallGap),
      row(`15 KB gradient library (${fs.statSync(small).size} bytes), added`, runs.small, smallGap),
      row('the idle page, as long as the refusal', runs.idle, smallGap),

    ]);

  // Telling the file apart, on the page's thread, from bytes read once: its
  // first bytes and size, as the open path does, against the whole file handed
  // to the engine, as it did before (the first time grows the engine's heap to
  // hold the file, for good, so it is last and shown apart).
  const detect = await editor.call(`
    const [file, rounds] = args;
    const { detectFormat } = await import('/document/formats/registry/registry-helpers.js');
    const { getEngine } = await import('/core/wasm-engine.js');
    const bytes = await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file });
    const time = (f) => { const t0 = performance.now(); f(); return performance.now() - t0; };
    // The page's clock counts whole milliseconds: 100 calls a reading.
    const head = [];
    for (let i = 0; i < rounds; i++) head.push(time(() => { for (let k = 0; k < 100; k++) detectFormat(bytes); }) / 100);
    const whole = [];
    for (let i = 0; i < rounds; i++) whole.push(time(() => getEngine().detectFormat(bytes, bytes.length)));
    return { head, whole };`, big, ROUNDS);
  if (detect.error) throw new Error(detect.error);
  const { head, whole } = detect.value;
  const headMs = median(head);
  printTable(`telling the 200 MiB file apart on the page's thread, median of ${ROUNDS} (ms)`, ['', 'ms', 'ratio'], [
    ['its first MiB and its size', headMs, 1],
    ['the whole file handed to the engine, the first time', whole[0], whole[0] / headMs],
    ['the whole file handed to the engine, after that', median(whole.slice(1)), median(whole.slice(1)) / headMs],
  ]);
} finally {
  await editor.stop();
}
