import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import './helpers/web-platform.mjs';
import { basenameFromPath, stripFileExtension } from '../../src/core/file-names.js';
import { getRecentFiles, loadRecentFiles, MAX_RECENT_FILES, onRecentFilesChanged, recordRecentFile } from '../../src/core/recent-files.js';
import { SettingsStore } from '../../src/core/settings-store.js';
import { generateUuid } from '../../src/core/uid.js';
import { confirmUser } from '../../src/core/user-prompts.js';

describe('generateUuid', () => {
  test('answers version-4 UUIDs in 8-4-4-4-12 lower-case hex, never the same twice', () => {
    const seen = new Set();
    for (let i = 0; i < 2000; i++) {
      const id = generateUuid();
      assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
      seen.add(id);
    }
    assert.equal(seen.size, 2000);
  });
});

describe('file names', () => {
  const cases = [
    ['/home/u/pics/cat.png', 'cat.png', '/home/u/pics/cat'],
    ['C:\\Users\\u\\cat.tar.gz', 'cat.tar.gz', 'C:\\Users\\u\\cat.tar'],
    ['mixed/dir\\file.psd', 'file.psd', 'mixed/dir\\file'],
    ['/folder.d/README', 'README', '/folder.d/README'],
    ['.bashrc', '.bashrc', '.bashrc'],
    ['/trailing/', '', '/trailing/'],
    ['plain', 'plain', 'plain'],
  ];
  for (const [input, base, stripped] of cases) {
    test(input, () => {
      assert.equal(basenameFromPath(input), base);
      assert.equal(stripFileExtension(input), stripped);
    });
  }
});

describe('confirmUser', () => {
  afterEach(() => delete globalThis.window);
  const withConfirm = (confirm) => {
    globalThis.window = { confirm };
  };
  const cases = [
    ['a synchronous yes is the answer', () => true, {}, true],
    ['a synchronous no is the answer', () => false, { whenBlocked: 'proceed' }, false],
    ['a confirmation that throws counts as blocked', () => { throw new Error('refused'); }, {}, false],
    ['... and proceeds when asked to', () => { throw new Error('refused'); }, { whenBlocked: 'proceed' }, true],
    ['an asynchronous answer is not waited for', () => Promise.resolve(true), {}, false],
    ['... and proceeds when asked to', () => Promise.reject(new Error('no')), { whenBlocked: 'proceed' }, true],
    ['any other policy is a no', () => Promise.resolve(true), { whenBlocked: 'ask' }, false],
  ];
  for (const [name, confirm, options, expected] of cases) {
    test(name, () => {
      withConfirm(confirm);
      assert.equal(confirmUser('Keep it?', options), expected);
    });
  }

  test('a missing confirmation is blocked', () => {
    globalThis.window = {};
    assert.equal(confirmUser('Keep it?'), false);
    assert.equal(confirmUser('Keep it?', { whenBlocked: 'proceed' }), true);
    delete globalThis.window;
    assert.equal(confirmUser('Keep it?', { whenBlocked: 'proceed' }), true);
  });

  test('passes the message as text', () => {
    let asked;
    withConfirm((m) => ((asked = m), true));
    confirmUser(42);
    assert.equal(asked, '42');
  });
});

// The shell's store as the host bridge offers it, over a plain object.
function fakeHostStore(initial = {}) {
  const data = { ...initial };
  return {
    data,
    writes: 0,
    async entries() { return Object.entries(data); },
    async set(k, v) { data[k] = JSON.parse(JSON.stringify(v)); this.writes++; },
  };
}

describe('SettingsStore', () => {
  test('reads the stored values and writes each change through', async () => {
    const host = fakeHostStore({ theme: 3, filesystem: { lastOpenDirectory: '/tmp' } });
    const store = new SettingsStore(host);
    await store.reload();
    assert.equal(store.get('theme'), 3);
    assert.equal(store.get('missing', 'fallback'), 'fallback');
    await store.set('openPanels', [2, 'plg_x']);
    assert.deepEqual(host.data.openPanels, [2, 'plg_x']);
    assert.deepEqual(host.data.filesystem, { lastOpenDirectory: '/tmp' }, 'the host key is left alone');
  });

  test('hands out copies, so a caller cannot change a setting by accident', async () => {
    const store = new SettingsStore(fakeHostStore({ view: { rulers: true } }));
    await store.reload();
    store.get('view').rulers = false;
    assert.equal(store.get('view').rulers, true);
  });

  test('without the host the settings live in memory', async () => {
    const store = new SettingsStore(null);
    await store.set('theme', 1);
    assert.equal(store.persistent, false);
    assert.equal(store.get('theme'), 1);
  });
});

describe('recent files', () => {
  test('keeps the five newest, one entry per path, newest first, and writes them', async () => {
    const host = fakeHostStore({ recentFiles: [{ name: 'old.png', path: '/old.png' }, { bad: true }, { name: 'x', path: '' }] });
    const store = new SettingsStore(host);
    await store.reload();
    assert.deepEqual(loadRecentFiles(store), [{ name: 'old.png', path: '/old.png' }]);
    const heard = [];
    const stop = onRecentFilesChanged((list) => heard.push(list.length));
    for (let i = 1; i <= 6; i++) await recordRecentFile({ name: `f${i}.png`, path: `/f${i}.png` });
    await recordRecentFile({ name: 'f3.png', path: '/f3.png' });
    stop();
    const paths = getRecentFiles().map((e) => e.path);
    assert.deepEqual(paths, ['/f3.png', '/f6.png', '/f5.png', '/f4.png', '/f2.png']);
    assert.equal(paths.length, MAX_RECENT_FILES);
    assert.deepEqual(host.data.recentFiles.map((e) => e.path), paths);
    assert.deepEqual(heard, [2, 3, 4, 5, 5, 5, 5]);
    getRecentFiles()[0].name = 'changed';
    assert.equal(getRecentFiles()[0].name, 'f3.png', 'the answer is a copy');
  });
});
