// A plugin's "getComposite" for a 6000 x 4000 picture, timed in the plugin's
// own frame from the request to the reply with its PNG, beside the web view's
// own way to the same file in the same run: drawImage of the picture into a
// 2048 x 1365 canvas (smoothing off) and toBlob as PNG. "plugin/web view" is
// the ratio; the rows below split the editor's time into sampling and encoding.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { median, printTable } from './lib/bench.mjs';
import { appDataDir, Editor, freshHome, waitFor } from '../e2e/lib/editor.mjs';

const rounds = 9;
const [W, H] = [6000, 4000];

const home = freshHome();
const picture = path.join(home.dir, 'picture.png');
// Something like a photograph: smooth colour with grain, so PNG has work to do.
execFileSync('convert', ['-size', `${W}x${H}`, 'gradient:#204080-#e0c060', '-attenuate', '0.3', '+noise', 'Gaussian', '-depth', '8', picture]);
const plugin = path.join(appDataDir(home), 'plugins', 'bench');
fs.mkdirSync(plugin, { recursive: true });
fs.writeFileSync(path.join(plugin, 'index.html'), '<!doctype html><p>bench</p>');
fs.writeFileSync(path.join(plugin, 'icon.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>');
fs.writeFileSync(path.join(plugin, 'plugin.json'), JSON.stringify({ id: 'bench', name: 'Bench', version: '1', entry: 'index.html', icon: 'icon.svg', width: 200, height: 100 }));

const editor = await Editor.start({ home, args: [picture] });
try {
  await editor.waitForInterface();
  await waitFor(() => editor.exec(`const d = quillavent.getCurrentDoc(); return !!d && d.width === ${W} && !d.dirtyRect`), { what: 'the picture', timeout: 60000 });

  const frame = await editor.find('iframe[data-plugin-panel]');
  await editor.driver.request('POST', `${editor.session}/frame`, { id: frame });
  const plugin = await editor.call(`
    const ask = (requestId) => new Promise((resolve) => {
      addEventListener('message', function heard(e) {
        if (e.data?.qvPlugin !== 1 || e.data.requestId !== requestId) return;
        removeEventListener('message', heard);
        resolve(e.data);
      });
      parent.postMessage({ qvPlugin: 1, cmd: 'getComposite', requestId }, '*');
    });
    await ask('warm-up');
    const ms = [];
    let last;
    for (let i = 0; i < args[0]; i++) {
      const t0 = performance.now();
      last = await ask('r' + i);
      ms.push(performance.now() - t0);
    }
    return { ms, cmd: last.cmd, width: last.width, height: last.height, bytes: last.png?.byteLength };`, rounds);
  await editor.driver.request('POST', `${editor.session}/frame`, { id: null });
  if (plugin.error || plugin.value.cmd !== 'composite') throw new Error(`getComposite: ${plugin.error ?? JSON.stringify(plugin.value)}`);
  const { width, height } = plugin.value;

  const peer = await editor.call(`
    const [rounds, width, height] = args;
    const doc = quillavent.getCurrentDoc();
    const rgba = doc.getRasterData();
    const bitmap = await createImageBitmap(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, doc.width * doc.height * 4), doc.width, doc.height));
    const once = async () => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d');
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(bitmap, 0, 0, width, height);
      return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    };
    await once();
    const ms = [];
    let blob;
    for (let i = 0; i < rounds; i++) {
      const t0 = performance.now();
      blob = await once();
      ms.push(performance.now() - t0);
    }
    // The editor's two stages by themselves.
    const { buildPluginComposite } = await import('/features/plugins/plugin-host-ipc.js');
    const { FileFormatRegistry } = await import('/document/formats/registry/file-format-registry.js');
    const sample = [];
    const encode = [];
    for (let i = 0; i < rounds; i++) {
      const t0 = performance.now();
      const c = buildPluginComposite(doc);
      const t1 = performance.now();
      FileFormatRegistry.getFormat('PNG').encode([c.rgba], 0, c.width, c.height);
      sample.push(t1 - t0);
      encode.push(performance.now() - t1);
    }
    return { ms, bytes: blob.size, sample, encode };`, rounds, width, height);
  if (peer.error) throw new Error(`peer: ${peer.error}`);

  const ours = median(plugin.value.ms);
  const theirs = median(peer.value.ms);
  printTable(`getComposite of a ${W} x ${H} picture (${width} x ${height} PNG), median of ${rounds} (ms)`,
    ['', 'plugin', 'web view', 'plugin/web view'], [['request to reply vs drawImage + toBlob', ours, theirs, ours / theirs]]);
  printTable('the editor\u2019s stages alone, in the page (ms)', ['', 'ms', 'share of reply'], [
    ['nearest-neighbour sampling', median(peer.value.sample), median(peer.value.sample) / ours],
    ['PNG encoding (engine)', median(peer.value.encode), median(peer.value.encode) / ours],
  ]);
  console.log(`  PNG sizes: plugin ${plugin.value.bytes} bytes, web view ${peer.value.bytes} bytes`);
} finally {
  await editor.stop();
}
