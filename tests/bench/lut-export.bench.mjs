// Export Color Lookup at 255 points a side (some 450 MB of .cube text) of a
// picture with one seed table applied, in the real editor, beside a plain
// write of the same number of bytes from the page through the same host
// command, in one run and one editor:
// - the time from the first part to the file in place, against the plain
//   write's time;
// - the peak rise of the editor's resident memory (the program and WebKit's
//   processes, read every 50 ms) over the idle editor, against the plain
//   write's, which holds the whole text in the page;
// - the page's longest frame gap while each runs: the editor stays drawn and
//   answering while the table is written.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { printTable } from './lib/bench.mjs';
import { MB, medianResidentMemory, residentMemory } from './lib/memory.mjs';
import { Editor, freshHome, waitFor } from '../e2e/lib/editor.mjs';

const SIZE = Number(process.env.QV_BENCH_LUT_SIZE || 255);
const SAMPLE_MS = 50;
const WARM_UP_MS = 3000;
// Measured before the export was written in parts, with the text made whole
// in the engine and handed over in one piece: 74 s without a frame drawn,
// and the web process from 0.65 to 1.83 GB.
const RECORDED_BEFORE = { seconds: 74, riseMB: 1180 };

const home = freshHome();
const picture = path.join(home.dir, 'picture.png');
execFileSync('convert', ['-size', '64x64', 'gradient:#204080-#e0c060', picture]);
const out = (name) => path.join(home.dir, name);

const editor = await Editor.start({ home, args: [picture] });
try {
  await editor.waitForInterface();
  await waitFor(() => editor.exec('return !!quillavent.getCurrentDoc()'), { what: 'the picture' });
  const pid = editor.process.pid;
  // The picture's colour pipeline holds one seed table, as after Image >
  // Adjustments > Colour Lookup: every point of the lattice goes through it.
  const applied = await editor.call(`const { ColorLookupParser } = await import('/features/adjustments/color-lookup-file.js');
    const { recordAppliedLookup } = await import('/features/adjustments/applied-lookups.js');
    const [lookup] = ColorLookupParser.parse(new Uint8Array(await (await fetch('/resources/luts/Amber_2.CUBE')).arrayBuffer()), 'Amber_2.CUBE');
    const doc = quillavent.getCurrentDoc();
    recordAppliedLookup(null, doc.layers[0], lookup.profile.v, 'Amber_2.CUBE');`);
  if (applied.error) throw new Error(applied.error);

  // Runs `body` in the page without waiting on it there, and waits for its end
  // here, reading the memory meanwhile. The body calls clock() where its
  // timed part begins (frames are watched from then on) and returns when it
  // ends. Answers {seconds, riseMB, gapMs}: the rise is over the idle editor
  // before the body began.
  async function measure(body, ...args) {
    const idle = (await medianResidentMemory(pid, { readings: 3, interval: 500 })).total;
    let peak = idle;
    const timer = setInterval(() => (peak = Math.max(peak, residentMemory(pid).total)), SAMPLE_MS);
    // Frames are watched from a while before: the first ones after a quiet
    // spell come late whatever the page does.
    await editor.exec(`window.__bench = null;
      let t0 = 0;
      const frames = { last: performance.now(), gap: 0, counting: false, on: true };
      const tick = (t) => {
        if (frames.counting) frames.gap = Math.max(frames.gap, t - frames.last);
        frames.last = t;
        if (frames.on) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      const clock = () => { t0 = performance.now(); frames.last = t0; frames.counting = true; };
      const end = (result) => { frames.on = false; window.__bench = result; };
      new Promise((r) => setTimeout(r, ${WARM_UP_MS})).then(() => (async (args) => { ${body} })([...arguments])).then(
        () => end({ ms: performance.now() - t0, gap: Math.max(frames.gap, performance.now() - frames.last) }),
        (e) => end({ error: String(e?.message ?? e) }));`, ...args);
    const result = await waitFor(() => editor.exec('return window.__bench'), { timeout: 900000, interval: 200, what: 'the write' });
    clearInterval(timer);
    if (result.error) throw new Error(result.error);
    return { seconds: result.ms / 1000, riseMB: (peak - idle) / MB, gapMs: result.gap };
  }

  const exported = await measure(`
    const { nativeWriteFileInParts } = await import('/core/native-host.js');
    const { documentLookupCubeParts } = await import('/features/adjustments/applied-lookups.js');
    const doc = quillavent.getCurrentDoc();
    clock();
    await nativeWriteFileInParts(args[0], documentLookupCubeParts(doc, args[1], doc.name));`, out('export.CUBE'), SIZE);
  const bytes = fs.statSync(out('export.CUBE')).size;
  const head = fs.readFileSync(out('export.CUBE'), 'latin1').slice(0, 300);
  fs.rmSync(out('export.CUBE'));
  if (!head.includes(`LUT_3D_SIZE ${SIZE}\n`)) throw new Error('the export is not a table of that size');

  // The same number of bytes (a line of the table over and over), made in
  // the page before the clock starts and written as one body.
  const plain = await measure(`
    const { nativeWriteFile } = await import('/core/native-host.js');
    const line = new TextEncoder().encode('0.501961 0.250980 0.752941\\n');
    let bytes = new Uint8Array(args[1]);
    bytes.set(line.subarray(0, Math.min(line.length, bytes.length)));
    for (let n = line.length; n < bytes.length; n *= 2) bytes.copyWithin(n, 0, Math.min(n, bytes.length - n));
    clock();
    await nativeWriteFile(args[0], bytes);
    bytes = null;`, out('plain.bin'), bytes);
  const plainBytes = fs.statSync(out('plain.bin')).size;
  fs.rmSync(out('plain.bin'));
  if (plainBytes !== bytes) throw new Error(`the plain write wrote ${plainBytes} bytes, not ${bytes}`);

  printTable(`Export Color Lookup at ${SIZE} points a side through one seed table: ${(bytes / MB).toFixed(0)} MB of text`, ['', 'seconds', 'memory rise (MB)', 'longest frame gap (ms)'], [
    ['the export, written in parts', exported.seconds, exported.riseMB, exported.gapMs],
    ['a plain write of the same bytes (peer)', plain.seconds, plain.riseMB, plain.gapMs],
    ['recorded before: the export in one piece', RECORDED_BEFORE.seconds, RECORDED_BEFORE.riseMB, ''],
  ]);
  printTable('ratios', ['', 'export/peer'], [
    ['time', exported.seconds / plain.seconds],
    ['memory rise', exported.riseMB / plain.riseMB],
    ['longest frame gap', exported.gapMs / plain.gapMs],
  ]);
} finally {
  await editor.stop();
}
