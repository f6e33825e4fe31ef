// The brush stroke engine natively and in wasm, beside libmypaint (its fixed
// tiled surface, one thread) painting the same stroke with soft round brushes of
// the same diameters and spacing, all in one run: dabs per second, megapixels
// of dab area per second, and the time per dab of everything but compositing,
// split into the dab's own work and its share of the path's. libmypaint's
// brush is matched to ours first (its hardness and opacity searched until its
// coverage and peak alpha on a straight stroke agree with ours), and both
// brushes' figures are printed. The 3000 px soft brush paints a path of its
// own, and the time from making its stroke to its first dab is printed for
// its first stroke (the tip drawn then) and a later one.
// Each program keeps its best of several strokes; the natives run twice,
// interleaved with the others, and keep their better run, since other work on
// the machine moves single runs by a third.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = process.env.QV_BUILD || path.join(root, 'build');

const parseLines = (text) => text.split('\n').filter((line) => line.startsWith('{')).map((line) => JSON.parse(line));

function runProgram(bin, env = {}) {
  if (!fs.existsSync(bin)) return null;
  const run = spawnSync(bin, { encoding: 'utf8', env: { ...process.env, ...env } });
  if (run.status !== 0) throw new Error(`${bin} failed: ${run.stderr}`);
  return parseLines(run.stdout);
}

// The wasm build runs in a node of its own with the optimising compiler from
// the start: node 20 tiers wasm up late and without on-stack replacement, so
// a default run measures mostly the baseline compiler's code.
function runWasm() {
  const env = { ...process.env, NODE_PATH: process.env.NODE_PATH || '/usr/share/nodejs' };
  const made = spawnSync('cmake', ['--build', path.join(build, 'wasm'), '--target', 'brush_bench'], { env, encoding: 'utf8' });
  if (made.status !== 0) throw new Error(`building the wasm benchmark failed: ${made.stdout}${made.stderr}`);
  const run = spawnSync(process.execPath, ['--no-liftoff', fileURLToPath(import.meta.url), '--wasm'], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`the wasm benchmark failed: ${run.stderr}`);
  return parseLines(run.stdout);
}

async function printWasm() {
  const lines = [];
  const createBrushBench = createRequire(import.meta.url)(path.join(build, 'wasm/brush_bench.js'));
  await createBrushBench({
    wasmBinary: fs.readFileSync(path.join(build, 'wasm/brush_bench.wasm')),
    print: (line) => lines.push(line),
    printErr: () => {},
  });
  console.log(lines.join('\n'));
}

if (process.argv.includes('--wasm')) {
  await printWasm();
  process.exit(0);
}

const better = (a, b) => (a && b ? a.map((x, i) => (b[i].ns < x.ns ? { ...x, ...b[i] } : x)) : a || b);

const nativeBin = path.join(build, 'native/src-engine/engine_brush_bench');
const peerBin = path.join(build, 'native/src-engine/brush_mypaint_peer');
let native = runProgram(nativeBin);
// libmypaint matches the coverage and peak of our 100 px brush.
const ours100 = native.find((r) => r.diameter === 100);
const single = { OMP_NUM_THREADS: '1', QV_PEER_MATCH: `${ours100.coverage},${ours100.peak}` };
const peerRun = (lines) => lines && { matched: lines.find((l) => l.matched)?.matched, rows: lines.filter((l) => !l.matched) };
let peerFirst = peerRun(runProgram(peerBin, single));
const wasm = runWasm();
native = better(native, runProgram(nativeBin));
const peerSecond = peerRun(runProgram(peerBin, single));
const peer = peerFirst && better(peerFirst.rows, peerSecond.rows);
const matched = peerFirst?.matched;

const rate = (r) => r.dabs / (r.ns / 1e9);
const megapixels = (r) => r.area / 1e6 / (r.ns / 1e9);
// Everything but compositing per dab placed: its own work (dynamics, matrix,
// stamp lookup, bounds) and its share of the path's (curve, smoothing,
// spacing), which is paid per pointer event: this stroke feeds one event per
// 20 px, so a dab of 300 px at 25 % spacing carries nearly four events' worth.
const perDab = (r) => {
  if (r.overheadDabs === undefined) return '-';
  const total = r.overheadNs / r.overheadDabs / 1e3;
  const path = r.pathNs / r.overheadDabs / 1e3;
  return `${total.toFixed(2)} = ${(total - path).toFixed(2)} + ${path.toFixed(2)}`;
};
const perEvent = (r) => (r.pathNs === undefined ? '-' : (r.pathNs / r.points / 1e3).toFixed(2));
const cell = (text, width) => String(text).padStart(width);

console.log('soft round, 4096 × 4096, spacing 25 %: dabs/s (MP/s of dab area); wasm in node --no-liftoff');
console.log(
  `${'diameter'.padEnd(9)}${cell('native', 20)}${cell('wasm', 20)}${cell('wasm/native', 12)}` +
    `${cell('libmypaint', 20)}${cell('native/peer', 12)}` +
    `${cell('per dab w/o compositing, µs: all = dab + path; native | wasm', 62)}${cell('path per event, µs', 20)}`,
);
for (const n of native) {
  const w = wasm.find((x) => x.diameter === n.diameter);
  const p = peer?.find((x) => x.diameter === n.diameter);
  const show = (r) => `${Math.round(rate(r))} (${megapixels(r).toFixed(0)})`;
  console.log(
    `${String(n.diameter).padEnd(9)}${cell(show(n), 20)}${cell(show(w), 20)}${cell((rate(w) / rate(n)).toFixed(2), 12)}` +
      `${cell(p ? show(p) : 'not built', 20)}${cell(p ? (rate(n) / rate(p)).toFixed(2) : '-', 12)}` +
      `${cell(`${perDab(n)} | ${perDab(w)}`, 62)}${cell(`${perEvent(n)} | ${perEvent(w)}`, 20)}`,
  );
}

if (peer) {
  console.log(`what the brushes paint on a straight stroke of ten diameters (alpha 0 to 1; libmypaint at hardness ${matched.hardness}, opacity ${matched.opaque}, matched at ${matched.diameter} px):`);
  console.log(`${'diameter'.padEnd(9)}${cell('coverage: ours', 16)}${cell('libmypaint', 12)}${cell('ratio', 8)}${cell('peak: ours', 12)}${cell('libmypaint', 12)}${cell('ratio', 8)}  goal: ratios within 0.9 to 1.1`);
  for (const n of native.filter((r) => r.coverage !== undefined)) {
    const p = peer.find((x) => x.diameter === n.diameter);
    console.log(
      `${String(n.diameter).padEnd(9)}${cell(n.coverage.toFixed(3), 16)}${cell(p.coverage.toFixed(3), 12)}${cell((p.coverage / n.coverage).toFixed(3), 8)}` +
        `${cell(n.peak.toFixed(3), 12)}${cell(p.peak.toFixed(3), 12)}${cell((p.peak / n.peak).toFixed(3), 8)}`,
    );
  }
}
const big = native.find((r) => r.firstDabNs !== undefined);
const bigWasm = wasm.find((r) => r.firstDabNs !== undefined);
const bigPeer = peer?.find((r) => r.firstDabNs !== undefined);
const ms = (ns) => (ns / 1e6).toFixed(1);
console.log(
  `${big.diameter} px soft brush, from making the stroke to its first dab (ms): native ${ms(big.firstDabColdNs)} on its first stroke, ${ms(big.firstDabNs)} later; ` +
    `wasm ${ms(bigWasm.firstDabColdNs)}, ${ms(bigWasm.firstDabNs)}; libmypaint ${bigPeer ? ms(bigPeer.firstDabNs) : 'not built'} (goal: later strokes ≤ 50)`,
);
