// Starts the real editor under its own Xvfb with fresh folders and drives it
// through WebKitWebDriver. The editor is our child (not the driver's), so a test
// sees its exit status and its standard error.
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const binary = path.resolve(root, process.env.QV_BINARY || 'build/native/src-native/quillavent');

// The window's first size and its smallest.
export const WINDOW_SIZES = Object.freeze([[1440, 900], [960, 600]]);

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls until check() answers something truthy, or fails after the deadline.
export async function waitFor(check, { timeout = 20000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (err) {
      last = err;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

export async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let err = '';
  xvfb.stderr.on('data', (d) => (err += d));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}: ${err}`)));
  });
  return { display, process: xvfb, stop: () => xvfb.kill('SIGTERM') };
}

// Fresh HOME, XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary folder.
export function freshHome() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-'));
  const env = {
    HOME: path.join(dir, 'home'),
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_RUNTIME_DIR: path.join(dir, 'runtime'),
  };
  for (const p of Object.values(env)) fs.mkdirSync(p, { recursive: true, mode: 0o700 });
  return { dir, env };
}

// The web view's helper processes can still be writing caches for a moment
// after the editor ends, so a removal that meets a new file walks the tree again.
async function removeHome(dir) {
  for (let attempt = 1; ; attempt++) {
    try {
      fs.rmSync(dir, { recursive: true, force: true });
      return;
    } catch (err) {
      if (attempt === 50) throw err;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

// The application data folder of a home, where the settings store keeps its files.
export function appDataDir(home) {
  return path.join(home.env.XDG_DATA_HOME, 'app.quillavent');
}

class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
  }
  async request(method, url, body) {
    const res = await fetch(this.base + url, {
      method,
      signal: AbortSignal.timeout(30000),
      headers: body ? { 'Content-Type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await res.json();
    if (!res.ok || (json.value && json.value.error)) {
      const e = new Error(`${method} ${url}: ${json.value?.error}: ${json.value?.message}`);
      e.webdriver = json.value;
      throw e;
    }
    return json.value;
  }
}

// Runs an async function body inside the frame the selector finds, then comes back to the page.
export async function inFrame(editor, selector, body, ...args) {
  const frame = await editor.find(selector);
  await editor.driver.request('POST', `${editor.session}/frame`, { id: frame });
  try {
    return await editor.call(body, ...args);
  } finally {
    await editor.driver.request('POST', `${editor.session}/frame`, { id: null });
  }
}

export class Editor {
  // options: args (extra command-line arguments), env, cwd, home (a freshHome()
  // to reuse), program (another build of the editor, for benchmarks)
  static async start(options = {}) {
    const editor = new Editor();
    await editor.#start(options);
    return editor;
  }

  async #start({ args = [], env = {}, cwd, home, waitForLoad = true, program = binary } = {}) {
    this.home = home || freshHome();
    this.xvfb = await startXvfb();
    this.display = this.xvfb.display;
    this.env = { ...process.env, ...this.home.env, DISPLAY: this.display, ...env };
    delete this.env.WAYLAND_DISPLAY;
    const inspectorPort = await freePort();
    this.stderr = '';
    this.stdout = '';
    // Wall-clock time of the spawn, comparable with the page's performance.timeOrigin.
    this.spawnedAt = performance.timeOrigin + performance.now();
    this.process = spawn(program, ['--automation', ...args], {
      cwd: cwd || this.home.dir,
      env: { ...this.env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.process.stdout.on('data', (d) => (this.stdout += d));
    this.process.stderr.on('data', (d) => (this.stderr += d));
    this.exited = new Promise((resolve) =>
      this.process.on('exit', (code, signal) => resolve({ code, signal })),
    );
    const failedToStart = new Promise((_, reject) => {
      this.process.on('error', reject);
      this.process.on('exit', (code, signal) =>
        reject(new Error(`the editor exited during start-up (${code ?? signal}): ${this.stderr}`)));
    });
    failedToStart.catch(() => {});
    const driverPort = await freePort();
    this.driverProcess = spawn('WebKitWebDriver', [`--port=${driverPort}`], {
      env: this.env,
      stdio: ['ignore', 'ignore', 'ignore'],
    });
    this.driver = new WebDriver(driverPort);
    await waitFor(() => this.driver.request('GET', '/status').then((v) => v.ready), { what: 'WebKitWebDriver' });
    this.capabilities = {
      alwaysMatch: { 'webkitgtk:browserOptions': { targetAddress: `127.0.0.1:${inspectorPort}` } },
    };
    await Promise.race([failedToStart, this.newSession()]);
    if (waitForLoad) await this.waitForLoad();
  }

  // A fresh automation session with the running editor, for one that ended
  // with the page's web process.
  async newSession() {
    if (this.session) await this.driver.request('DELETE', this.session).catch(() => {});
    const session = await waitFor(() => this.driver.request('POST', '/session', { capabilities: this.capabilities }),
      { what: 'an automation session', interval: 200 });
    this.session = `/session/${session.sessionId}`;
  }

  // Until the controller's deferred start-up has built the interface.
  waitForInterface() {
    return waitFor(() => this.exec('return document.documentElement.dataset.qvReady === "true"'), {
      what: 'the interface to be built',
      interval: 5,
    });
  }

  get dataDir() {
    return appDataDir(this.home);
  }

  async waitForLoad() {
    await waitFor(() => this.exec('return document.readyState === "complete" && location.href'), {
      what: 'the page to load',
    });
  }

  // Runs a function body in the page and answers its return value.
  exec(script, ...args) {
    return this.driver.request('POST', `${this.session}/execute/sync`, { script, args });
  }

  // Runs an async function body in the page: the body's awaited return value
  // is the answer; a thrown value comes back as {__error: text}.
  async call(body, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
        .then((v) => done({ ok: v === undefined ? null : v }),
              (e) => done({ __error: typeof e === 'string' ? e : String((e && e.message) || e) }));`;
    const r = await this.driver.request('POST', `${this.session}/execute/async`, { script, args });
    return '__error' in r ? { error: r.__error } : { value: r.ok };
  }

  // Invokes a host command from the page; answers {value} or {error}.
  invoke(command, args, options) {
    return this.call(
      `const [c, a, o] = args; const v = await window.__QUILLAVENT__.core.invoke(c, a, o);
       return v instanceof Uint8Array ? { bytes: Array.from(v) } : v;`,
      command,
      args === undefined ? {} : args,
      options || {},
    );
  }

  // The first element matching the CSS selector, as a WebDriver element reference.
  async find(selector) {
    return this.driver.request('POST', `${this.session}/element`, { using: 'css selector', value: selector });
  }

  // A real click in the middle of the element, as the user's pointer makes it.
  async click(selector) {
    const el = await this.find(selector);
    const id = Object.values(el)[0];
    await this.driver.request('POST', `${this.session}/element/${id}/click`, {});
  }

  // The addresses WebKit reports it kept a frame from loading (its console
  // lines, which it writes under automation).
  blockedLoads() {
    return [...`${this.stderr}\n${this.stdout}`.matchAll(/Content blocker prevented .* from loading a resource from (\S+)/g)].map((m) => m[1]);
  }

  // Moves the pointer over the middle of the element and leaves it there.
  async hover(selector) {
    await this.#pointerTo(await this.find(selector), 0, 0);
  }

  // Moves the pointer to a point of the page and leaves it there.
  moveTo(x, y) {
    return this.#pointerTo('viewport', x, y);
  }

  #pointerTo(origin, x, y) {
    return this.driver.request('POST', `${this.session}/actions`, {
      actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [{ type: 'pointerMove', duration: 0, origin, x, y }] }],
    });
  }

  // Types into whatever has the keyboard focus.
  async keys(text) {
    const actions = [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    await this.driver.request('POST', `${this.session}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  // Presses a key chord ("shift+ctrl+z") on the real keyboard, into the editor's window.
  async pressKeys(chord) {
    await this.x('xdotool', 'windowfocus', '--sync', await this.xWindowId());
    await this.x('xdotool', 'key', '--clearmodifiers', chord);
  }

  // A real click on the first element under the selector whose text is `text`.
  async clickText(selector, text) {
    const found = await this.exec(`document.querySelectorAll('[data-qv-pick]').forEach((e) => e.removeAttribute('data-qv-pick'));
      const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
      el?.setAttribute('data-qv-pick', '1'); return !!el;`, selector, text);
    if (!found) throw new Error(`no "${text}" under ${selector}`);
    await this.click('[data-qv-pick]');
  }

  // Navigates the window and waits for the new page's load event.
  navigate(url) {
    return this.driver.request('POST', `${this.session}/url`, { url });
  }

  // Sizes the window and waits until the page has that size.
  async resizeWindow(width, height) {
    await this.setWindowRect({ width, height });
    await waitFor(() => this.exec('return innerWidth === arguments[0] && innerHeight === arguments[1]', width, height),
      { what: `the window at ${width} × ${height}` });
  }

  windowRect() {
    return this.driver.request('GET', `${this.session}/window/rect`);
  }
  setWindowRect(rect) {
    return this.driver.request('POST', `${this.session}/window/rect`, rect);
  }
  async screenshotPng() {
    const b64 = await this.driver.request('GET', `${this.session}/screenshot`);
    return Buffer.from(b64, 'base64');
  }

  // X tools against this editor's display.
  async x(tool, ...args) {
    const { stdout } = await run(tool, args, { env: this.env });
    return stdout;
  }
  async xWindowId() {
    const out = await waitFor(() => this.x('xdotool', 'search', '--onlyvisible', '--name', '^Quillavent$'), {
      what: 'the editor window',
    });
    return out.trim().split('\n')[0];
  }

  // The X display's point under a point of the page; the web view fills the
  // undecorated window.
  async screenPoint(x, y) {
    this.windowId ??= await this.xWindowId();
    const g = Object.fromEntries((await this.x('xdotool', 'getwindowgeometry', '--shell', this.windowId)).trim().split('\n').map((l) => l.split('=')));
    return [String(Math.round(Number(g.X) + x)), String(Math.round(Number(g.Y) + y))];
  }

  // Moves the real pointer to a point of the page, then runs the xdotool
  // commands given after it there ('click', '1'). A pointer already there is
  // not moved: a synchronous move to where it is waits for a motion that
  // never comes.
  async pointer(x, y, ...then) {
    const at = await this.screenPoint(x, y);
    if (this.pointerAt?.join() === at.join()) return then.length > 0 ? this.x('xdotool', ...then) : '';
    this.pointerAt = at;
    return this.x('xdotool', 'mousemove', '--sync', ...at, ...then);
  }

  // keepHome leaves the folders for a next start with {home: editor.home}.
  async stop({ keepHome = false } = {}) {
    if (this.session) await this.driver.request('DELETE', this.session).catch(() => {});
    this.driverProcess?.kill('SIGTERM');
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) this.process.kill('SIGTERM');
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 3000))]);
    if (this.process && this.process.exitCode === null && this.process.signalCode === null) this.process.kill('SIGKILL');
    this.xvfb?.stop();
    if (keepHome) return;
    await removeHome(this.home.dir);
  }
}
