import assert from 'node:assert/strict';
import { afterEach, describe, test } from 'node:test';
import { Document } from '../../src/document/model/document.js';
import { PngCodec } from '../../src/document/formats/codecs/png-codec.js';
import { FileFormatRegistry } from '../../src/document/formats/registry/file-format-registry.js';
import { getEngine } from '../../src/core/wasm-engine.js';
import {
  buildPluginComposite,
  handlePluginIpcMessage,
  isPluginIpcMessage,
  isPluginPanelFrame,
} from '../../src/features/plugins/plugin-host-ipc.js';
import {
  ensureSidebarPluginsDirectory,
  loadDiscoveredSidebarPlugins,
  registerDiscoveredSidebarPlugins,
} from '../../src/features/plugins/plugin-loader.js';
import {
  attachPluginEntryHtml,
  buildSidebarPluginSpecFromDiscovery,
  bundleRelativePluginAssets,
  filterUnregisteredSidebarPluginSpecs,
  inlineRelativePluginScripts,
  inlineRelativePluginStylesheets,
  isBundlableRelativePluginPath,
  joinPluginDirectoryPath,
  pluginDirectoryFromEntryPath,
  PLUGIN_CONTENT_POLICY,
  pluginIconMimeType,
  resolveSidebarPluginPanelId,
  withPluginContentPolicy,
} from '../../src/features/plugins/plugin-records.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

describe('relative plugin paths', () => {
  test('only plain relative paths inside the folder are bundlable', () => {
    const cases = [
      ['app.js', true], ['./app.js', true], ['js/app.js', true], ['js\\app.js', true], ['a..b.js', true],
      ['', false], ['http://x/app.js', false], ['HTTPS://x/app.js', false], ['//cdn/app.js', false],
      ['data:text/javascript,1', false], ['Blob:abc', false], ['asset://localhost/x', false],
      ['/etc/passwd', false], ['\\etc\\passwd', false], ['../app.js', false], ['js/../../app.js', false],
      ['js\\..\\app.js', false], ['..', false],
    ];
    for (const [path, expected] of cases) assert.equal(isBundlableRelativePluginPath(path), expected, path);
    assert.equal(isBundlableRelativePluginPath(null), false);
  });

  test('joining keeps the folder and drops one trailing slash and one leading "./"', () => {
    const cases = [
      ['/p/demo', 'app.js', '/p/demo/app.js'],
      ['/p/demo/', './js/app.js', '/p/demo/js/app.js'],
      ['C:\\p\\demo\\', 'js\\app.js', 'C:/p/demo/js/app.js'],
      ['/p/demo', '././app.js', '/p/demo/./app.js'],
      ['/p/demo', '../app.js', null],
      ['/p/demo', 'https://x/app.js', null],
    ];
    for (const [dir, rel, expected] of cases) assert.equal(joinPluginDirectoryPath(dir, rel), expected, `${dir} + ${rel}`);
  });

  test('the entry page\u2019s folder is the path before its last slash', () => {
    assert.equal(pluginDirectoryFromEntryPath('/p/demo/ui/index.html'), '/p/demo/ui');
    assert.equal(pluginDirectoryFromEntryPath('C:\\p\\demo\\index.html'), 'C:/p/demo');
    assert.equal(pluginDirectoryFromEntryPath('index.html'), '');
  });
});

describe('inlining an entry page\u2019s assets', () => {
  const files = {
    '/p/app.js': 'console.log("app");',
    '/p/js/util.js': 'const $ = 1;',
    '/p/style.css': 'body { color: red; }',
    '/p/print.css': 'p { margin: 0; }',
  };
  const reads = [];
  const readTextFile = async (path) => {
    reads.push(path);
    if (!(path in files)) throw new Error('not found');
    return files[path];
  };
  afterEach(() => (reads.length = 0));

  test('relative scripts are replaced by their text, every occurrence; others stay', async () => {
    const page = [
      '<script src="app.js"></script>',
      '<SCRIPT type="module" SRC=\'js/util.js\' defer>\n  </SCRIPT>',
      '<script src="app.js"></script>',
      '<script src="https://cdn.example/lib.js"></script>',
      '<script src="../outside.js"></script>',
      '<script src="/etc/passwd"></script>',
      '<script src="missing.js"></script>',
      '<script src="app.js">inline();</script>',
      '<script data-src="app.js"></script>',
    ].join('\n');
    const out = await inlineRelativePluginScripts(page, '/p', readTextFile);
    assert.equal(out, [
      '<script>\nconsole.log("app");\n</script>',
      '<script type="module" defer>\nconst $ = 1;\n</script>',
      '<script>\nconsole.log("app");\n</script>',
      '<script src="https://cdn.example/lib.js"></script>',
      '<script src="../outside.js"></script>',
      '<script src="/etc/passwd"></script>',
      '<script src="missing.js"></script>',
      '<script src="app.js">inline();</script>',
      '<script data-src="app.js"></script>',
    ].join('\n'));
    assert.deepEqual(reads, ['/p/app.js', '/p/js/util.js', '/p/missing.js'], 'each file read once; refused paths never asked for');
  });

  test('only rel="stylesheet" links are inlined, after the scripts', async () => {
    const page = [
      '<link rel="stylesheet" href="style.css">',
      "<LINK href='print.css' REL='STYLESHEET' media=\"print\"/>",
      '<link rel="preload" href="style.css">',
      '<link rel="stylesheet" href="https://cdn.example/x.css">',
      '<link rel="icon" href="icon.png">',
      '<script src="app.js"></script>',
    ].join('\n');
    assert.equal(await inlineRelativePluginStylesheets(page, '/p', readTextFile), [
      '<style>\nbody { color: red; }\n</style>',
      '<style>\np { margin: 0; }\n</style>',
      '<link rel="preload" href="style.css">',
      '<link rel="stylesheet" href="https://cdn.example/x.css">',
      '<link rel="icon" href="icon.png">',
      '<script src="app.js"></script>',
    ].join('\n'));
    reads.length = 0;
    const both = await bundleRelativePluginAssets('<link rel="stylesheet" href="style.css"><script src="app.js"></script>', '/p/', readTextFile);
    assert.equal(both, '<style>\nbody { color: red; }\n</style><script>\nconsole.log("app");\n</script>');
    assert.deepEqual(reads, ['/p/app.js', '/p/style.css']);
  });
});

describe('plugin records', () => {
  test('icon types by extension', () => {
    const cases = [
      ['/p/icon.svg', 'image/svg+xml'], ['/p/icon.SVG', 'image/svg+xml'], ['/p/i.png', 'image/png'],
      ['/p/i.JPG', 'image/jpeg'], ['/p/i.jpeg', 'image/jpeg'], ['/p/i.gif', 'image/gif'], ['/p/i.webp', 'image/webp'],
      ['/p/icon', 'application/octet-stream'], ['/p/i.bmp', 'application/octet-stream'], ['icon.', 'application/octet-stream'],
    ];
    for (const [path, type] of cases) assert.equal(pluginIconMimeType(path), type, path);
  });

  test('a plugin page gets the content policy first, after its doctype and leading comments', () => {
    const meta = `<meta http-equiv="Content-Security-Policy" content="${PLUGIN_CONTENT_POLICY}">`;
    const cases = [
      ['<!doctype html><p>a</p>', `<!doctype html>${meta}<p>a</p>`],
      ['\n <!DOCTYPE html SYSTEM "about:legacy-compat">\n<html><head><meta http-equiv="Content-Security-Policy" content="default-src *">',
        `\n <!DOCTYPE html SYSTEM "about:legacy-compat">${meta}\n<html><head><meta http-equiv="Content-Security-Policy" content="default-src *">`],
      ['<!-- made by hand --> <!doctype html><p>b</p>', `<!-- made by hand --> <!doctype html>${meta}<p>b</p>`],
      ['<p>no doctype</p><!doctype html>', `${meta}<p>no doctype</p><!doctype html>`],
      ['<script>/* <!doctype html> */</script>', `${meta}<script>/* <!doctype html> */</script>`],
      ['', meta],
    ];
    for (const [page, framed] of cases) assert.equal(withPluginContentPolicy(page), framed, page);
  });

  test('panel ids come from the id, or the name when the id is missing or empty', () => {
    assert.equal(resolveSidebarPluginPanelId({ id: 'ocr', name: 'Text' }), 'plg_ocr');
    assert.equal(resolveSidebarPluginPanelId({ name: 'Notes' }), resolveSidebarPluginPanelId({ id: '', name: 'Notes' }));
    assert.equal(resolveSidebarPluginPanelId({ id: null, name: 'Notes' }), 'plg_Notes');
  });

  test('only specs whose panel id the sidebar lacks are registered', () => {
    const held = new Set(['plg_ocr']);
    const sidebar = { findEntryByPanelId: (id) => (held.has(id) ? { panel: {} } : null) };
    const specs = [{ id: 'ocr', name: 'A' }, { id: 'new', name: 'B' }, { name: 'C' }];
    assert.deepEqual(filterUnregisteredSidebarPluginSpecs(sidebar, specs).map((s) => s.name), ['B', 'C']);
    assert.deepEqual(filterUnregisteredSidebarPluginSpecs(null, specs), []);
    assert.deepEqual(filterUnregisteredSidebarPluginSpecs(sidebar, []), []);
    assert.deepEqual(filterUnregisteredSidebarPluginSpecs(sidebar, undefined), []);
  });

  test('a discovery record becomes a sandboxed spec; the html is attached to a copy', () => {
    const record = { id: 'd', name: 'Demo', version: '1', entryPath: '/p/d/index.html', iconPath: '/p/d/icon.svg', width: 300, height: 200, themed: 'yes' };
    const spec = buildSidebarPluginSpecFromDiscovery(record, (p) => `qv-asset://localhost/${encodeURIComponent(p)}`);
    assert.deepEqual(spec, {
      id: 'd', name: 'Demo', url: 'qv-asset://localhost/%2Fp%2Fd%2Findex.html', icon: 'qv-asset://localhost/%2Fp%2Fd%2Ficon.svg',
      width: 300, height: 200, themed: false,
    });
    assert.equal(buildSidebarPluginSpecFromDiscovery({ ...record, themed: true }).themed, true);
    const withPage = attachPluginEntryHtml(spec, '<p>hi</p>');
    assert.deepEqual(withPage, { ...spec, html: '<p>hi</p>', sandboxed: true });
    assert.equal('html' in spec, false, 'the record given is not changed');
    assert.deepEqual(attachPluginEntryHtml(withPage, null), { ...spec, sandboxed: true });
  });
});

// Frames as the page holds them: each has a window that records what it is sent.
function fakeWindow() {
  const received = [];
  return { received, postMessage: (message, origin, transfer) => received.push({ message, origin, transfer }) };
}
function fakePage(...windows) {
  const frames = windows.map((contentWindow) => ({ contentWindow }));
  globalThis.document = {
    querySelectorAll: (selector) => (selector === 'iframe[data-plugin-panel]' ? frames : []),
  };
  return { remove: (w) => frames.splice(frames.findIndex((f) => f.contentWindow === w), 1) };
}

// A document whose composite is the given RGBA pixels.
function docOf(width, height, rgba = new Uint8Array(width * height * 4)) {
  const doc = new Document({ width, height, name: 'x.png' });
  doc.getRasterData = () => rgba;
  return doc;
}
const controllerOf = (doc) => ({ getCurrentDoc: () => doc });

describe('plugin messages', () => {
  afterEach(() => delete globalThis.document);

  test('the message shape', () => {
    const cases = [
      [{ qvPlugin: 1, cmd: 'ping' }, true],
      [{ qvPlugin: 1, cmd: 'ping', requestId: 7 }, true],
      [{ qvPlugin: '1', cmd: 'ping' }, false],
      [{ qvPlugin: true, cmd: 'ping' }, false],
      [{ qvPlugin: 1 }, false],
      [{ qvPlugin: 1, cmd: 5 }, false],
      [Object.assign(new Uint8Array(2), { qvPlugin: 1, cmd: 'ping' }), false],
      ['ping', false],
      [null, false],
    ];
    for (const [data, expected] of cases) assert.equal(isPluginIpcMessage(data), expected, JSON.stringify(data));
  });

  test('ping is answered to its live plugin frame; a text requestId is echoed, any other is null', () => {
    const plugin = fakeWindow();
    fakePage(plugin);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'ping', requestId: 'a1' }, plugin);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'ping', requestId: 42 }, plugin);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'ping' }, plugin);
    assert.deepEqual(plugin.received.map((r) => [r.message, r.origin]), [
      [{ qvPlugin: 1, cmd: 'pong', requestId: 'a1' }, '*'],
      [{ qvPlugin: 1, cmd: 'pong', requestId: null }, '*'],
      [{ qvPlugin: 1, cmd: 'pong', requestId: null }, '*'],
    ]);
  });

  test('a window that is not a live plugin frame gets nothing, not even an error', () => {
    const plugin = fakeWindow();
    const stranger = fakeWindow();
    const page = fakePage(plugin);
    assert.equal(isPluginPanelFrame(stranger), false);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'ping', requestId: 'a' }, stranger);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'nothing' }, stranger);
    page.remove(plugin);
    assert.equal(isPluginPanelFrame(plugin), false);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'ping', requestId: 'b' }, plugin);
    handlePluginIpcMessage(controllerOf(null), { qvPlugin: 1, cmd: 'ping' }, null);
    assert.deepEqual([stranger.received, plugin.received], [[], []]);
  });

  test('refusals and failures are answered as errors with their texts', () => {
    const plugin = fakeWindow();
    fakePage(plugin);
    const empty = docOf(0, 5);
    const noPixels = docOf(4, 4);
    noPixels.getRasterData = () => null;
    const broken = docOf(4, 4);
    broken.getRasterData = () => {
      throw new Error('the composite failed');
    };
    const cases = [
      [controllerOf(null), 'getComposite', 'No open document'],
      [controllerOf(empty), 'getComposite', 'Document has empty bounds'],
      [controllerOf(docOf(0.5, 10)), 'getComposite', 'Document has empty bounds'],
      [controllerOf(noPixels), 'getComposite', 'Composite buffer unavailable'],
      [controllerOf(broken), 'getComposite', 'the composite failed'],
      [controllerOf(null), 'toString', 'Unknown plugin command: toString'],
      [controllerOf(null), 'readFile', 'Unknown plugin command: readFile'],
      [{ getCurrentDoc: () => { throw 'plain text'; } }, 'getComposite', 'plain text'],
    ];
    for (const [controller, cmd] of cases) handlePluginIpcMessage(controller, { qvPlugin: 1, cmd, requestId: cmd }, plugin);
    assert.deepEqual(plugin.received.map((r) => r.message), cases.map(([, cmd, error]) => ({ qvPlugin: 1, cmd: 'error', requestId: cmd, error })));
  });

  test('without a PNG encoder the composite is refused', () => {
    const plugin = fakeWindow();
    fakePage(plugin);
    FileFormatRegistry.registerFormat('PNG', { decode: PngCodec.decode });
    try {
      handlePluginIpcMessage(controllerOf(docOf(2, 2)), { qvPlugin: 1, cmd: 'getComposite' }, plugin);
    } finally {
      FileFormatRegistry.registerFormat('PNG', PngCodec);
    }
    assert.deepEqual(plugin.received[0].message, { qvPlugin: 1, cmd: 'error', requestId: null, error: 'PNG encoder unavailable' });
  });
});

describe('the composite for plugins', () => {
  // Every pixel distinct: its index in the red, green and blue bytes, alpha 255.
  function indexedPixels(width, height) {
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; i++) rgba.set([i & 255, (i >> 8) & 255, (i >> 16) & 255, 255], i * 4);
    return rgba;
  }
  const pixelAt = (rgba, width, x, y) => [...rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 4)];

  test('sizes: at most 2048 on the long edge, rounded, at least 1', () => {
    const cases = [
      [6000, 4000, 2048, 1365, 2048 / 6000],
      [4000, 6000, 1365, 2048, 1365 / 4000],
      [1000, 800, 1000, 800, 1],
      [2048, 2048, 2048, 2048, 1],
      [2049, 3, 2048, 3, 2048 / 2049],
      [10000, 2, 2048, 1, 2048 / 10000],
    ];
    for (const [w, h, ow, oh, scale] of cases) {
      const c = buildPluginComposite(docOf(w, h));
      assert.deepEqual([c.width, c.height, c.sourceWidth, c.sourceHeight, c.scale, c.rgba.length], [ow, oh, w, h, scale, ow * oh * 4], `${w} x ${h}`);
    }
  });

  test('a large picture is sampled by nearest neighbour; a small one is copied whole', () => {
    const [w, h] = [4100, 300];
    const source = indexedPixels(w, h);
    const c = buildPluginComposite(docOf(w, h, source));
    assert.deepEqual([c.width, c.height], [2048, 150]);
    for (const [x, y] of [[0, 0], [1, 0], [2047, 149], [1023, 77], [500, 3]]) {
      const sx = Math.min(w - 1, Math.floor((x * w) / c.width));
      const sy = Math.min(h - 1, Math.floor((y * h) / c.height));
      assert.deepEqual(pixelAt(c.rgba, c.width, x, y), pixelAt(source, w, sx, sy), `${x},${y}`);
    }
    // An unaligned view samples the same pixels.
    const shifted = new Uint8Array(source.length + 1);
    shifted.set(source, 1);
    assert.deepEqual(buildPluginComposite(docOf(w, h, shifted.subarray(1))).rgba, c.rgba);
    const small = indexedPixels(30, 20);
    const whole = buildPluginComposite(docOf(30, 20, small));
    assert.deepEqual([whole.width, whole.height, whole.scale], [30, 20, 1]);
    assert.deepEqual(whole.rgba, small);
    assert.notEqual(whole.rgba.buffer, small.buffer, 'the document\u2019s own pixels are never handed out');
  });

  test('the reply carries a lossless PNG in a transferred buffer of its own', () => {
    const plugin = fakeWindow();
    fakePage(plugin);
    const doc = new Document({ width: 3, height: 2, name: 'x.png' });
    const pixels = new Uint8Array([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 6, 1, 2, 3, 4, 200, 100, 50, 255]);
    doc.getRasterData = () => pixels;
    handlePluginIpcMessage(controllerOf(doc), { qvPlugin: 1, cmd: 'getComposite', requestId: 'c' }, plugin);
    const [{ message, transfer }] = plugin.received;
    const { png, ...fields } = message;
    assert.deepEqual(fields, { qvPlugin: 1, cmd: 'composite', requestId: 'c', width: 3, height: 2, sourceWidth: 3, sourceHeight: 2, scale: 1, mime: 'image/png' });
    assert.ok(png instanceof ArrayBuffer);
    assert.deepEqual(transfer, [png]);
    const decoded = getEngine().decodePng(new Uint8Array(png));
    assert.deepEqual([decoded.width, decoded.height], [3, 2]);
    assert.deepEqual([...decoded.buffer], [...pixels]);
  });
});

// A host bridge answering from a table of files and command answers; every
// call is recorded.
function scriptedHost({ files = {}, answers = {} } = {}) {
  const calls = [];
  globalThis.window = {
    __QUILLAVENT__: {
      core: {
        convertFileSrc: (p) => `qv-asset://localhost/${encodeURIComponent(p)}`,
        invoke: async (command, args) => {
          calls.push([command, args]);
          if (command === 'read_plugin_file') {
            if (!(args.path in files)) throw `not a file of an installed plugin: ${args.path}`;
            const bytes = typeof files[args.path] === 'string' ? new TextEncoder().encode(files[args.path]) : files[args.path];
            return args.base64 ? Buffer.from(bytes).toString('base64') : bytes;
          }
          const answer = answers[command];
          if (answer instanceof Error) throw answer.message;
          return answer;
        },
      },
    },
  };
  return calls;
}

// Console lines written while fn runs.
async function consoleErrors(fn) {
  const lines = [];
  const error = console.error;
  console.error = (...args) => lines.push(args.map(String).join(' '));
  try {
    return { value: await fn(), lines };
  } finally {
    console.error = error;
  }
}

describe('loading plugins from the host', () => {
  afterEach(() => delete globalThis.window);
  const record = (id, name, dir, extra = {}) => ({
    id, name, version: '1', entryPath: `${dir}/index.html`, iconPath: `${dir}/icon.svg`, width: 320, height: 240, themed: false, ...extra,
  });

  test('each record is read in the host\u2019s order: icon as a data URL, page with its assets inlined', async () => {
    const calls = scriptedHost({
      answers: {
        ensure_plugins_directory: '/d/plugins',
        discover_sidebar_plugins_command: [
          record('a', 'Alpha', '/d/plugins/a', { themed: true }),
          'not a record',
          { name: 'no id' },
          record('b', 'Beta', '/d/plugins/b/ui'),
        ],
      },
      files: {
        '/d/plugins/a/icon.svg': '<svg/>',
        '/d/plugins/a/index.html': '<script src="app.js"></script><link rel="stylesheet" href="./s.css"><img src="pic.png">',
        '/d/plugins/a/app.js': 'go()',
        '/d/plugins/a/s.css': 'p{}',
        '/d/plugins/b/ui/index.html': new Uint8Array([0x3c, 0x70, 0x3e, 0xff, 0x3c, 0x2f, 0x70, 0x3e]),
      },
    });
    const { value: specs, lines } = await consoleErrors(() => loadDiscoveredSidebarPlugins());
    assert.deepEqual(specs, [
      {
        id: 'a', name: 'Alpha', url: 'qv-asset://localhost/%2Fd%2Fplugins%2Fa%2Findex.html', icon: 'data:image/svg+xml;base64,PHN2Zy8+',
        width: 320, height: 240, themed: true, html: '<script>\ngo()\n</script><style>\np{}\n</style><img src="pic.png">', sandboxed: true,
      },
      {
        id: 'b', name: 'Beta', url: 'qv-asset://localhost/%2Fd%2Fplugins%2Fb%2Fui%2Findex.html', icon: 'qv-asset://localhost/%2Fd%2Fplugins%2Fb%2Fui%2Ficon.svg',
        width: 320, height: 240, themed: false, html: '<p>\ufffd</p>', sandboxed: true,
      },
    ]);
    assert.deepEqual(calls.map(([c, a]) => (c === 'read_plugin_file' ? a.path.replace('/d/plugins/', '') + (a.base64 ? ' (base64)' : '') : c)), [
      'ensure_plugins_directory', 'discover_sidebar_plugins_command',
      'a/icon.svg (base64)', 'a/index.html', 'a/app.js', 'a/s.css',
      'b/ui/icon.svg (base64)', 'b/ui/index.html',
    ]);
    assert.deepEqual(lines, ['Quillavent: failed to read plugin file as data URL /d/plugins/b/ui/icon.svg not a file of an installed plugin: /d/plugins/b/ui/icon.svg']);
  });

  test('a page that cannot be read still gives a sandboxed panel at its asset URL', async () => {
    scriptedHost({ answers: { ensure_plugins_directory: '/d/plugins', discover_sidebar_plugins_command: [record('c', 'Gamma', '/d/plugins/c')] },
      files: { '/d/plugins/c/icon.svg': '' } });
    const { value: [spec], lines } = await consoleErrors(() => loadDiscoveredSidebarPlugins());
    assert.equal(spec.url, 'qv-asset://localhost/%2Fd%2Fplugins%2Fc%2Findex.html');
    assert.equal(spec.icon, 'qv-asset://localhost/%2Fd%2Fplugins%2Fc%2Ficon.svg', 'an empty icon file gives no data URL');
    assert.equal(spec.sandboxed, true);
    assert.equal('html' in spec, false);
    assert.deepEqual(lines, ['Quillavent: failed to read plugin file /d/plugins/c/index.html not a file of an installed plugin: /d/plugins/c/index.html']);
  });

  test('failures and odd answers give no plugins', async () => {
    const cases = [
      [{ discover_sidebar_plugins_command: new Error('Permission denied (os error 13)') }, ['Quillavent: sidebar plugin discovery failed Permission denied (os error 13)']],
      [{ discover_sidebar_plugins_command: { not: 'a list' } }, []],
      [{ discover_sidebar_plugins_command: [] }, []],
    ];
    for (const [answers, expected] of cases) {
      scriptedHost({ answers: { ensure_plugins_directory: '/d/plugins', ...answers } });
      const { value, lines } = await consoleErrors(() => loadDiscoveredSidebarPlugins());
      assert.deepEqual([value, lines], [[], expected]);
    }
    scriptedHost({ answers: { ensure_plugins_directory: new Error('Read-only file system (os error 30)') } });
    const { value, lines } = await consoleErrors(() => ensureSidebarPluginsDirectory());
    assert.deepEqual([value, lines], [null, ['Quillavent: failed to ensure plugins directory Read-only file system (os error 30)']]);
    scriptedHost({ answers: { ensure_plugins_directory: 5 } });
    assert.equal(await ensureSidebarPluginsDirectory(), null);
    globalThis.window = {};
    assert.deepEqual(await loadDiscoveredSidebarPlugins(), []);
    assert.equal(await ensureSidebarPluginsDirectory(), null);
  });

  test('registering twice adds each panel once', () => {
    const rows = [];
    const sidebar = {
      findEntryByPanelId: (id) => rows.find((r) => r === id) ?? null,
      registerRuntimePlugins: (specs) => rows.push(...specs.map(resolveSidebarPluginPanelId)),
    };
    const specs = [{ id: 'a', name: 'A' }, { name: 'B' }];
    registerDiscoveredSidebarPlugins(sidebar, specs);
    registerDiscoveredSidebarPlugins(sidebar, specs);
    registerDiscoveredSidebarPlugins(sidebar, []);
    assert.deepEqual(rows, ['plg_a', 'plg_B']);
  });
});
