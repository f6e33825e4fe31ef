// The command channel from the page, beside the host doing the same work by
// itself in the same run (host_bench's BM_HostDispatch_get_app_version and
// BM_HostRead64MiB, on the same file):
// - the round trip of get_app_version, against the host's own dispatch of it;
// - read_file_raw of a 64 MiB file arriving in the page as a Uint8Array,
//   against read_file_raw's read without the channel and a plain read.
// "channel/host" is the channel's overhead ratio.
import fs from 'node:fs';
import path from 'node:path';
import { hostBench, median, printTable, writeRandomFile } from './lib/bench.mjs';
import { Editor } from '../e2e/lib/editor.mjs';

const batches = 7;
const callsPerBatch = 200;
const readRounds = 5;
const splitRounds = 2;
const readSize = 64 << 20;
const stride = 4093;

// A checksum over every stride-th byte, so the page proves it got the file.
function sample(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += stride) sum = (sum * 31 + bytes[i]) % 1000000007;
  return sum;
}

const editor = await Editor.start();
try {
  const file = path.join(editor.home.dir, 'read-64mib.bin');
  writeRandomFile(file, readSize);
  const expected = sample(fs.readFileSync(file));

  const trips = await editor.call(`
    const [batches, perBatch] = args;
    const { invoke } = window.__QUILLAVENT__.core;
    for (let i = 0; i < 50; i++) await invoke('get_app_version');
    const perCall = [];
    for (let b = 0; b < batches; b++) {
      const t0 = performance.now();
      for (let i = 0; i < perBatch; i++) await invoke('get_app_version');
      perCall.push((performance.now() - t0) / perBatch);
    }
    return { perCall, answer: await invoke('get_app_version') };`, batches, callsPerBatch);
  if (trips.error || typeof trips.value.answer !== 'string') throw new Error(`get_app_version: ${trips.error}`);

  // The figure uses invoke as the page does. A few more rounds send the same
  // request with fetch to split the time at the response headers: before them
  // the host reads and dispatches; after them WebKit delivers the body, which
  // it does in 8 KiB messages from a custom scheme.
  const readOnce = async (how) => {
    const got = await editor.call(`
      const [file, stride, how] = args;
      const t0 = performance.now();
      let bytes;
      let headers = null;
      if (how === 'invoke') {
        bytes = await window.__QUILLAVENT__.core.invoke('read_file_raw', { path: file });
      } else {
        const response = await fetch('qv-ipc://localhost/read_file_raw', {
          method: 'POST', body: JSON.stringify({ path: file }), headers: { 'Content-Type': 'application/json' },
        });
        headers = performance.now() - t0;
        bytes = new Uint8Array(await response.arrayBuffer());
      }
      const ms = performance.now() - t0;
      let sum = 0;
      for (let i = 0; i < bytes.length; i += stride) sum = (sum * 31 + bytes[i]) % 1000000007;
      return { ms, headers, isBytes: bytes instanceof Uint8Array, length: bytes.length, sum };`, file, stride, how);
    const v = got.value;
    if (got.error || !v.isBytes || v.length !== readSize || v.sum !== expected)
      throw new Error(`read_file_raw delivered something else: ${got.error || JSON.stringify(v)}`);
    return v;
  };
  const reads = [];
  for (let r = 0; r < readRounds; r++) reads.push((await readOnce('invoke')).ms);
  const splits = [];
  for (let r = 0; r < splitRounds; r++) splits.push(await readOnce('fetch'));

  const host = await hostBench('BM_HostDispatch_get_app_version|BM_HostRead64MiB', { QV_BENCH_READ_FILE: file });
  const dispatch = host.get('BM_HostDispatch_get_app_version');
  const hostRead = [...host.values()].find((b) => b.run_name.startsWith('BM_HostRead64MiB'));
  const dispatchUs = dispatch.real_time * { ns: 1e-3, us: 1, ms: 1e3 }[dispatch.time_unit];
  const tripUs = 1000 * median(trips.value.perCall);
  const pageMs = median(reads);
  const mib = readSize / (1 << 20);

  printTable(`get_app_version: page round trip, median of ${batches} batches of ${callsPerBatch} (us per call)`,
    ['', 'channel', 'host', 'channel/host'], [['round trip vs host dispatch', tripUs, dispatchUs, tripUs / dispatchUs]]);
  printTable(`read_file_raw of ${mib} MiB into a Uint8Array, median of ${readRounds} (ms)`,
    ['', 'channel', 'host', 'channel/host', 'channel MiB/s'], [
      ['vs the host read_file_raw alone', pageMs, hostRead.read_file_raw_ms, pageMs / hostRead.read_file_raw_ms, (mib * 1000) / pageMs],
      ['vs a plain read of the file', pageMs, hostRead.plain_read_ms, pageMs / hostRead.plain_read_ms, (mib * 1000) / pageMs],
    ]);
  const headersMs = median(splits.map((v) => v.headers));
  const splitMs = median(splits.map((v) => v.ms));
  printTable(`the same request by fetch, median of ${splitRounds} (ms)`, ['', 'ms', 'share'], [
    ['until the response headers', headersMs, headersMs / splitMs],
    ['body after the headers', splitMs - headersMs, 1 - headersMs / splitMs],
  ]);
  console.log(`  page reads: ${reads.map((v) => v.toFixed(0)).join(' ')} ms`);
} finally {
  await editor.stop();
}
