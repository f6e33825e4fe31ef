// Large files through the command channel: whole-file answers and large bodies
// travel by file descriptor through the editor's own web-process extension.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Editor } from './lib/editor.mjs';

// Random bytes written in pieces; answers the file's SHA-256.
function writeRandom(file, size) {
  const hash = crypto.createHash('sha256');
  const fd = fs.openSync(file, 'w');
  const piece = Buffer.alloc(1 << 20);
  for (let done = 0; done < size; done += piece.length) {
    const n = Math.min(piece.length, size - done);
    crypto.randomFillSync(piece, 0, n);
    fs.writeSync(fd, piece, 0, n);
    hash.update(piece.subarray(0, n));
  }
  fs.closeSync(fd);
  return hash.digest('hex');
}

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The page's digest of a byte array, as lower-case hex.
const pageHash = `const hex = async (bytes) => [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
  .map((b) => b.toString(16).padStart(2, '0')).join('');`;

describe('large files through the command channel', () => {
  let editor;
  let dir;
  before(async () => {
    editor = await Editor.start();
    dir = path.join(editor.home.dir, 'large');
    fs.mkdirSync(dir);
  });
  after(() => editor?.stop());

  test('the web process runs our extension, and only the bridge holds what it offers', async () => {
    assert.doesNotMatch(editor.stderr, /no web extension/);
    // The web view's processes are the editor's children.
    const parentOf = (pid) => {
      try {
        return Number(/^PPid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
      } catch {
        return 0;
      }
    };
    const loaded = fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))
      .filter((pid) => parentOf(pid) === editor.process.pid)
      .some((pid) => {
        try {
          return fs.readFileSync(`/proc/${pid}/maps`, 'utf8').includes('libquillavent_web_extension.so');
        } catch {
          return false;
        }
      });
    assert.ok(loaded, 'no web process has the extension loaded');

    const { value } = await editor.call(`
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = \`<script>
        let parentBridge;
        try { parentBridge = typeof parent.__QUILLAVENT__; } catch (e) { parentBridge = e.name; }
        parent.postMessage({ own: typeof window.__QUILLAVENT_TRANSFER__, parentBridge }, '*');
      <\\/script>\`;
      const answer = new Promise((r) => addEventListener('message', (e) => r(e.data), { once: true }));
      document.body.append(frame);
      const v = await answer;
      frame.remove();
      return { top: typeof window.__QUILLAVENT_TRANSFER__, frame: v };`);
    assert.deepEqual(value, { top: 'undefined', frame: { own: 'undefined', parentBridge: 'SecurityError' } });
  });

  test('a 200 MB file arrives byte for byte, and a small command answers while it is read', async () => {
    const file = path.join(dir, 'big.bin');
    const size = 200 * 1000 * 1000;
    const expected = writeRandom(file, size);
    const { value, error } = await editor.call(`
      const [file] = args;
      ${pageHash}
      const { invoke } = window.__QUILLAVENT__.core;
      let readDone = false;
      const reading = invoke('read_file_raw', { path: file }).then((bytes) => { readDone = true; return bytes; });
      const version = await invoke('get_app_version');
      const answeredDuringRead = !readDone;
      const bytes = await reading;
      const answer = { version, answeredDuringRead, isBytes: bytes instanceof Uint8Array, length: bytes.length,
                       bufferLength: bytes.buffer.byteLength, hash: await hex(bytes) };
      // The page may hand the bytes on to a worker, or give them back at once.
      const moved = structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
      return { ...answer, movedLength: moved.byteLength, leftLength: bytes.buffer.byteLength };`, file);
    assert.equal(error, undefined);
    assert.deepEqual(value, {
      version: '0.9.7', answeredDuringRead: true, isBytes: true, length: size, bufferLength: size, hash: expected,
      movedLength: size, leftLength: 0,
    });
    fs.rmSync(file);
  });

  test('two concurrent large reads each get their own bytes', async () => {
    const files = ['one.bin', 'two.bin'].map((n) => path.join(dir, n));
    const expected = files.map((f) => writeRandom(f, 48 << 20));
    const { value } = await editor.call(`
      ${pageHash}
      const { invoke } = window.__QUILLAVENT__.core;
      const both = await Promise.all(args.map((path) => invoke('read_file_raw', { path })));
      return Promise.all(both.map(hex));`, ...files);
    assert.deepEqual(value, expected);
  });

  test('a large body reaches the file, and large JSON answers come whole', async () => {
    const target = path.join(dir, 'saved é.bin');
    const body = crypto.randomBytes(3 << 20);
    const source = path.join(dir, 'source.bin');
    const small = crypto.randomBytes(100000);
    fs.writeFileSync(source, small);
    const { value } = await editor.call(`
      const [target, source, bodyB64] = args;
      const { invoke } = window.__QUILLAVENT__.core;
      const body = Uint8Array.from(atob(bodyB64), (c) => c.charCodeAt(0));
      // A view into a larger buffer sends only its own bytes.
      const padded = new Uint8Array(body.length + 8);
      padded.set(body, 4);
      const saved = await invoke('save_file', padded.subarray(4, 4 + body.length),
        { headers: { 'X-Quillavent-Path': encodeURIComponent(target) } });
      const list = await invoke('read_file_bytes', { path: source });
      return { saved, list: list.length === 100000 ? btoa(String.fromCharCode(...list.slice(0, 3000))) : list.length,
               b64: await invoke('read_file_base64', { path: source }),
               missing: await invoke('read_file_raw', { path: target + '.missing' }).then(() => 'read', (e) => e) };`,
    target, source, body.toString('base64'));
    assert.equal(value.saved, null);
    assert.equal(sha256(fs.readFileSync(target)), sha256(body));
    assert.equal(value.list, small.subarray(0, 3000).toString('base64'));
    assert.equal(value.b64, small.toString('base64'));
    assert.equal(value.missing, 'No such file or directory (os error 2)');
  });
});
