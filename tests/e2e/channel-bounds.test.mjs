// Calls shaped to end or freeze the host, sent as an attacker would: from the
// editor's own page and from a sidebar plugin's sandboxed frame. Each gets an
// error answer, and the editor answers its next call at once.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { appDataDir, Editor, freshHome, inFrame, waitFor } from './lib/editor.mjs';

const FRAME = '.qv-panel[data-panel-id="plg_hostile"] iframe[data-plugin-panel]';

// In the page or a frame: posts a body straight to the command scheme and
// answers the status, the answer's text and how long it took.
const POST = `const post = async (command, body) => {
    const started = performance.now();
    const r = await fetch('qv-ipc://localhost/' + encodeURIComponent(command),
      { method: 'POST', body, headers: { 'Content-Type': 'application/json' } });
    return { status: r.status, text: await r.json(), ms: performance.now() - started };
  };
  const deepBody = '['.repeat(100000) + ']'.repeat(100000);
  const largeBody = JSON.stringify({ path: 'x'.repeat(50 << 20) });`;

// In the page: how long the next call takes to answer.
const NEXT = `const next = async () => {
    const started = performance.now();
    const version = await window.__QUILLAVENT__.core.invoke('get_app_version');
    return { version, ms: performance.now() - started };
  };`;

describe('the channel against hostile calls', () => {
  let editor;
  before(async () => {
    const home = freshHome();
    const dir = path.join(appDataDir(home), 'plugins', 'hostile');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><p>hostile</p>');
    fs.writeFileSync(path.join(dir, 'icon.svg'), '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>');
    fs.writeFileSync(path.join(dir, 'plugin.json'), JSON.stringify({
      id: 'hostile', name: 'Hostile', version: '1.0.0', entry: 'index.html', icon: 'icon.svg', width: 200, height: 120,
    }));
    editor = await Editor.start({ home });
    await editor.waitForInterface();
  });
  after(() => editor?.stop());

  const answersAtOnce = (next, what) => {
    assert.equal(next.version, '0.9.7', what);
    assert.ok(next.ms < 1000, `${what}: the next call took ${next.ms} ms`);
  };

  test('from the page: a deep body and a large body are refused before they are parsed', async () => {
    const { value, error } = await editor.call(`${POST} ${NEXT}
      const deep = await post('get_app_version', deepBody);
      const afterDeep = await next();
      const large = await post('read_file_raw', largeBody);
      return { deep, afterDeep, large, afterLarge: await next() };`);
    assert.equal(error, undefined);
    assert.equal(value.deep.status, 400);
    assert.equal(value.deep.text, 'command get_app_version refused: its arguments nest more than 128 levels deep');
    answersAtOnce(value.afterDeep, 'after the deep body');
    assert.equal(value.large.status, 400);
    assert.equal(value.large.text, 'command read_file_raw refused: its body is more than the 1 MiB allowed for this command');
    answersAtOnce(value.afterLarge, 'after the large body');
  });

  test('from the page: a menu that would hold itself and one that shows too many items are refused', async () => {
    const { value, error } = await editor.call(`${NEXT}
      const m = window.__QUILLAVENT__.menu.call;
      const attempt = (op, args) => m(op, args).then((ok) => ({ ok }), (refused) => ({ refused }));
      // Forty nested submenus, the outermost then appended into the innermost.
      const inner = await m('new', { kind: 'Submenu', text: 'level 0' });
      let outer = inner;
      for (let i = 1; i < 40; i++) outer = await m('new', { kind: 'Submenu', text: 'level ' + i, items: [outer] });
      const cycle = await attempt('append', { rid: inner, items: [outer] });
      const nested = await attempt('set_as_window_menu', { rid: await m('new', { kind: 'Menu', items: [outer] }) });
      const afterCycle = await next();
      // One item held twice, then each submenu held twice by the next, sixteen deep.
      const leaf = await m('new', { kind: 'MenuItem', text: 'leaf' });
      let held = leaf;
      const doubling = [];
      for (let i = 0; i < 16; i++) {
        const made = await attempt('new', { kind: 'Submenu', id: 'doubling-' + i, text: 'x' + i, items: [held, held] });
        doubling.push(made.refused ?? 'made');
        if (made.ok) held = made.ok;
      }
      const first = await m('get', { rid: held, id: 'doubling-0' });
      // The largest one made is within the bound and may be shown.
      const shown = await attempt('set_as_window_menu', { rid: await m('new', { kind: 'Menu', items: [held] }) });
      // Growing what it holds deep down grows the menu on show: one more item
      // in the innermost submenu would be 1024 more on show.
      const grown = await attempt('append', { rid: first, items: [leaf] });
      await m('set_as_window_menu', { rid: await m('new', { kind: 'Menu' }) });
      return { cycle, nested, afterCycle, doubling, shown, grown, afterDoubling: await next() };`);
    assert.equal(error, undefined);
    assert.deepEqual(value.cycle, { refused: 'a menu cannot hold itself' });
    assert.deepEqual(value.nested, { ok: null });
    answersAtOnce(value.afterCycle, 'after the self-holding menu');
    // 2 + 4 + ... + 2048 = 4094 items fit in 4096; the twelfth level would show 8190.
    const tooMany = 'a menu may show at most 4096 items, an item it holds in several places counted in each';
    assert.deepEqual(value.doubling, [...Array(11).fill('made'), ...Array(5).fill(tooMany)]);
    assert.deepEqual(value.shown, { ok: null });
    assert.deepEqual(value.grown, { refused: tooMany });
    answersAtOnce(value.afterDoubling, 'after the doubling menu');
  });

  test('from a plugin frame: every hostile call is stopped, and the editor answers at once', async () => {
    const CALLS = `${POST}
      const tryIt = (command, body) => post(command, body).catch((e) => ({ threw: e.name }));
      return {
        bridge: typeof window.__QUILLAVENT__,
        deep: await tryIt('get_app_version', deepBody),
        large: await tryIt('read_file_raw', largeBody),
        menu: await tryIt('plugin:menu|new', JSON.stringify({ kind: 'Submenu', items: [1, 1] })),
      };`;
    const calls = [['deep', 'get_app_version'], ['large', 'read_file_raw'], ['menu', 'plugin:menu|new']];
    // The plugin's own page: its content policy keeps every call from leaving it.
    const plugin = await inFrame(editor, FRAME, CALLS);
    assert.equal(plugin.error, undefined);
    assert.equal(plugin.value.bridge, 'undefined');
    for (const [call] of calls) assert.deepEqual(plugin.value[call], { threw: 'TypeError' }, call);
    // A sandboxed frame without that policy reaches the host, which refuses
    // the caller before it reads the body.
    await editor.exec(`const f = document.createElement('iframe');
      f.id = 'sandboxed'; f.setAttribute('sandbox', 'allow-scripts'); f.srcdoc = '<p>made by the page</p>';
      document.body.append(f);`);
    await waitFor(() => inFrame(editor, '#sandboxed', 'return document.readyState === "complete"').then((r) => r.value), { what: 'the sandboxed frame' });
    const { value, error } = await inFrame(editor, '#sandboxed', CALLS);
    await editor.exec('document.getElementById("sandboxed").remove()');
    assert.equal(error, undefined);
    const refused = (command) => `command ${command} refused: the caller is not the application's own content`;
    for (const [call, command] of calls) {
      assert.equal(value[call].status, 400, call);
      assert.equal(value[call].text, refused(command), call);
    }
    const { value: after } = await editor.call(`${NEXT} return next();`);
    answersAtOnce(after, 'after the frames\u2019 calls');
  });
});
