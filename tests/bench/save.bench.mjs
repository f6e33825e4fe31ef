// Saving a 6000 × 4000 picture in the real editor, as PNG and as JPEG at
// quality 90: from the page's call until the host has written the file
// (encoded off the page, sent to the host, written and renamed into place),
// beside ImageMagick encoding the same pixels from raw RGBA to the same
// format, in the same run, alternating. Figures are medians of the rounds;
// the file sizes are printed too.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { editorBinary, median, printTable } from './lib/bench.mjs';
import { Editor, freshHome, waitFor } from '../e2e/lib/editor.mjs';

const WIDTH = 6000;
const HEIGHT = 4000;
const ROUNDS = Number(process.env.QV_BENCH_ROUNDS || 3);

// A picture with the detail of a photograph: smooth gradients under noise,
// so that neither encoder meets an unusually easy input.
function pixels() {
  const rgba = Buffer.alloc(WIDTH * HEIGHT * 4);
  let seed = 12345;
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
      const noise = (seed >>> 26) - 32;
      const i = (y * WIDTH + x) * 4;
      rgba[i] = Math.max(0, Math.min(255, ((x * 255) / WIDTH + noise) | 0));
      rgba[i + 1] = Math.max(0, Math.min(255, ((y * 255) / HEIGHT + noise) | 0));
      rgba[i + 2] = Math.max(0, Math.min(255, 128 + 100 * Math.sin(x / 300) * Math.cos(y / 200) + noise));
      rgba[i + 3] = 255;
    }
  }
  return rgba;
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-save-bench-'));
const raw = path.join(dir, 'picture.rgba');
fs.writeFileSync(raw, pixels());
const source = path.join(dir, 'picture.png');
const imagemagick = (out, ...options) =>
  execFileSync('convert', ['-size', `${WIDTH}x${HEIGHT}`, '-depth', '8', `rgba:${raw}`, ...options, out]);
imagemagick(source);

const editor = await Editor.start({ home: freshHome(), args: [source], program: editorBinary });
try {
  await editor.waitForInterface();
  await waitFor(() => editor.exec(`const doc = quillavent.getCurrentDoc(); return !!doc && doc.width === ${WIDTH} && !doc.dirtyRect;`),
    { what: 'the picture to open', timeout: 120000, interval: 200 });
  // The page's pixels are the file's: the peer encodes what the editor saves.
  const same = await editor.exec(`const rgba = quillavent.getCurrentDoc().getRasterData(); let sum = 0;
    for (let i = 0; i < rgba.length; i += 997) sum = (sum * 31 + rgba[i]) >>> 0; return sum;`);
  const rawBytes = fs.readFileSync(raw);
  let sum = 0;
  for (let i = 0; i < rawBytes.length; i += 997) sum = (sum * 31 + rawBytes[i]) >>> 0;
  if (same !== sum) throw new Error('the opened picture is not the pixels the peer encodes');

  const ours = async (format, file) => {
    const r = await editor.call(`const { writeDocumentFile } = await import('/ui/shell/document-save.js');
      const t0 = performance.now();
      await writeDocumentFile(quillavent.getCurrentDoc(), args[0], { format: args[1], quality: 90 });
      return performance.now() - t0;`, file, format);
    if (r.error) throw new Error(r.error);
    return r.value;
  };
  const peer = (format, file) => {
    const t0 = performance.now();
    imagemagick(file, ...(format === 'JPG' ? ['-quality', '90'] : []));
    return performance.now() - t0;
  };

  const rows = [];
  for (const [format, ext] of [['PNG', 'png'], ['JPG', 'jpg']]) {
    const times = { ours: [], peer: [] };
    const files = { ours: path.join(dir, `ours.${ext}`), peer: path.join(dir, `peer.${ext}`) };
    for (let round = 0; round < ROUNDS; round++) {
      // Alternating, so that neither always meets a warm disk cache.
      if (round % 2 === 0) {
        times.ours.push(await ours(format, files.ours));
        times.peer.push(peer(format, files.peer));
      } else {
        times.peer.push(peer(format, files.peer));
        times.ours.push(await ours(format, files.ours));
      }
    }
    const [o, p] = [median(times.ours), median(times.peer)];
    rows.push([format === 'JPG' ? 'JPEG q90' : 'PNG', o, p, o / p, fs.statSync(files.ours).size / 1e6, fs.statSync(files.peer).size / 1e6]);
  }
  printTable(`saving a ${WIDTH} × ${HEIGHT} picture, median of ${ROUNDS} (ms; file sizes in MB)`,
    ['format', 'editor ms', 'ImageMagick ms', 'ratio', 'editor MB', 'ImageMagick MB'], rows);
} finally {
  await editor.stop();
  fs.rmSync(dir, { recursive: true, force: true });
}
