// The URLs convertFileSrc makes, loaded by the real web view: a plugin's icon
// comes through to the page, a file the page could not read does not, and no
// frame gets anything through them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, waitFor } from './lib/editor.mjs';

describe('file URLs of convertFileSrc', () => {
  let editor;
  let plugin;
  let secret;
  let fonts;
  before(async () => {
    const home = freshHome();
    const dir = path.join(appDataDir(home), 'plugins', 'viewer');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'plugin.json'),
      JSON.stringify({ id: 'viewer', name: 'Viewer', version: '1.0.0', entry: 'index.html', icon: 'icon.png', width: 200, height: 100 }));
    fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><p id="said">from the plugin folder</p>');
    execFileSync('convert', ['-size', '24x12', 'xc:#10a040', path.join(dir, 'icon.png')]);
    secret = path.join(home.dir, 'secret.png');
    execFileSync('convert', ['-size', '8x8', 'xc:red', secret]);
    // The user's font folder, which the page may read, holding a link out of it.
    fonts = path.join(home.env.XDG_DATA_HOME, 'fonts');
    fs.mkdirSync(fonts);
    execFileSync('convert', ['-size', '6x3', 'xc:blue', path.join(fonts, 'sample.png')]);
    fs.symlinkSync(secret, path.join(fonts, 'out.png'));
    editor = await Editor.start({ home });
    await editor.waitForInterface();
    [plugin] = (await editor.invoke('discover_sidebar_plugins_command')).value;
  });
  after(() => editor?.stop());

  // Loads the converted URL of the path into an image: its size, or "error".
  const loadImage = async (file) =>
    (await editor.call(`const img = new Image();
      img.src = window.__QUILLAVENT__.core.convertFileSrc(args[0]);
      await new Promise((resolve) => { img.onload = resolve; img.onerror = resolve; });
      return img.naturalWidth ? [img.naturalWidth, img.naturalHeight] : 'error';`, file)).value;

  test("a plugin's icon loads through its asset URL", async () => {
    assert.match(await editor.exec('return window.__QUILLAVENT__.core.convertFileSrc(arguments[0])', plugin.iconPath), /^qv-asset:\/\/localhost\//);
    assert.deepEqual(await loadImage(plugin.iconPath), [24, 12]);
  });

  test('a picture outside what the page may read does not load, even through a link in the font folder', async () => {
    assert.deepEqual(await loadImage(path.join(fonts, 'sample.png')), [6, 3]);
    assert.equal(await loadImage(path.join(fonts, 'out.png')), 'error');
    assert.equal(await loadImage(secret), 'error');
    assert.equal(await loadImage(path.join(path.dirname(plugin.iconPath), 'missing.png')), 'error');
  });

  test("no frame loads an asset URL, not even a plugin's own page", async () => {
    const url = `qv-asset://localhost/${encodeURIComponent(plugin.entryPath)}`;
    await editor.exec(`const frame = document.createElement('iframe');
      frame.id = 'qv-asset-frame';
      frame.setAttribute('sandbox', 'allow-scripts');
      frame.src = arguments[0];
      document.body.append(frame);`, url);
    const said = async () => {
      const frame = await editor.find('#qv-asset-frame');
      await editor.driver.request('POST', `${editor.session}/frame`, { id: frame });
      try {
        return await editor.exec(`return document.getElementById('said')?.textContent ?? null`);
      } finally {
        await editor.driver.request('POST', `${editor.session}/frame`, { id: null });
      }
    };
    await waitFor(async () => editor.blockedLoads().includes(url) || (await said()) !== null, { what: 'the frame\u2019s load to settle' });
    assert.equal(await said(), null);
  });
});
