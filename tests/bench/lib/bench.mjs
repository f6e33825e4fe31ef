// What the host's node benchmarks share: where the build is, the native side's
// figures from host_bench, medians and the printed table.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = path.resolve(root, process.env.QV_BUILD || 'build');
export const nativeDir = path.join(buildDir, 'native/src-native');
export const editorBinary = path.resolve(root, process.env.QV_BINARY || path.join(nativeDir, 'quillavent'));

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Runs the host_bench benchmarks whose names match the filter; answers each
// benchmark's record (real_time in its time_unit, and its counters) by name.
export async function hostBench(filter, env = {}) {
  const { stdout } = await run(path.join(nativeDir, 'host_bench'),
    [`--benchmark_filter=${filter}`, '--benchmark_format=json'],
    { env: { ...process.env, ...env }, maxBuffer: 1 << 24 });
  const records = new Map();
  for (const b of JSON.parse(stdout).benchmarks) {
    if (b.error_occurred) throw new Error(`${b.name}: ${b.error_message}`);
    records.set(b.run_name, b);
  }
  return records;
}

// A run of bytes that no stage can compress, written in pieces.
export function writeRandomFile(file, size) {
  const fd = fs.openSync(file, 'w');
  const piece = Buffer.alloc(1 << 20);
  for (let done = 0; done < size; done += piece.length) {
    for (let i = 0; i < piece.length; i += 4) piece.writeUInt32LE((Math.random() * 2 ** 32) >>> 0, i);
    fs.writeSync(fd, piece, 0, Math.min(piece.length, size - done));
  }
  fs.closeSync(fd);
}

const format = (v) => (typeof v === 'number' ? (Math.abs(v) >= 100 ? v.toFixed(0) : v.toPrecision(3)) : String(v));

// Prints a heading and rows of cells, each column aligned.
export function printTable(heading, header, rows) {
  const cells = [header, ...rows.map((r) => r.map(format))];
  const widths = header.map((_, c) => Math.max(...cells.map((r) => r[c].length)));
  console.log(heading);
  for (const r of cells) console.log('  ' + r.map((v, c) => (c ? v.padStart(widths[c]) : v.padEnd(widths[c]))).join('  '));
}
