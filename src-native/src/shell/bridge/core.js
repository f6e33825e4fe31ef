// The shell's core interface: command invocation, host events and the shell's
// own services, published as window.__QUILLAVENT__.
(() => {
  if (window.__QUILLAVENT__) return;
  const label = window.__QUILLAVENT_WINDOW_LABEL__ || 'main';
  const listeners = new Map();

  const internals = {
    label,
    dispatchHostEvent(event, payload) {
      for (const [id, l] of [...listeners]) {
        if (l.event !== event) continue;
        try {
          l.handler({ event, id, payload });
        } catch (err) {
          console.error(err);
        }
      }
    },
  };
  Object.defineProperty(window, '__QUILLAVENT_INTERNALS__', { value: Object.freeze(internals) });

  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);

  // The large path: our web-process extension carries a call's bytes to and
  // from the host as one file descriptor, where the command scheme would move
  // them in small pieces. Taken off the window so that only the bridge holds it.
  const transfer = typeof window.__QUILLAVENT_TRANSFER__ === 'function' ? window.__QUILLAVENT_TRANSFER__ : null;
  delete window.__QUILLAVENT_TRANSFER__;
  // Calls whose answer is a whole file, and bodies from this size on, take it.
  const wholeFileAnswers = new Set([
    'read_file_raw', 'read_file_bytes', 'read_file_base64', 'read_plugin_file',
    'plugin:fs|read_file', 'plugin:fs|read_text_file',
  ]);
  const largeBody = 256 * 1024;
  const decoder = new TextDecoder();

  function invokeByTransfer(command, args, headers) {
    const body = isBytes(args) ? (ArrayBuffer.isView(args) ? new Uint8Array(args.buffer, args.byteOffset, args.byteLength) : args) : null;
    const json = body ? null : JSON.stringify(args === undefined ? {} : args);
    return new Promise((resolve, reject) => {
      transfer(command, json, JSON.stringify(headers), body, (error, kind, value) => {
        if (error !== null) reject(error);
        else if (kind === 'bytes') resolve(value);
        else {
          try {
            resolve(JSON.parse(typeof value === 'string' ? value : decoder.decode(value)));
          } catch (err) {
            reject(`the command channel failed: ${err.message}`);
          }
        }
      });
    });
  }

  // Resolves to the JSON answer, or to a Uint8Array for raw answers; rejects
  // with the host's error text.
  async function invoke(command, args = {}, options = {}) {
    const headers = { ...(options.headers || {}) };
    if (transfer && (isBytes(args) ? args.byteLength >= largeBody : wholeFileAnswers.has(command)))
      return invokeByTransfer(command, args, headers);
    let body;
    if (isBytes(args)) {
      body = args;
      headers['Content-Type'] = 'application/octet-stream';
    } else {
      body = JSON.stringify(args === undefined ? {} : args);
      headers['Content-Type'] = 'application/json';
    }
    let response;
    try {
      response = await fetch(`qv-ipc://localhost/${encodeURIComponent(command)}`, { method: 'POST', body, headers });
    } catch (err) {
      throw `the command channel failed: ${(err && err.message) || err}`;
    }
    const type = response.headers.get('Content-Type') || '';
    if (!response.ok) {
      const text = await response.text();
      try {
        throw JSON.parse(text);
      } catch (parsed) {
        throw typeof parsed === 'string' ? parsed : text;
      }
    }
    if (type.startsWith('application/octet-stream')) return new Uint8Array(await response.arrayBuffer());
    return response.json();
  }

  const call = (service, op, args) => invoke(`plugin:${service}|${op}`, args || {});

  function convertFileSrc(filePath, protocol = 'asset') {
    return `qv-${protocol}://localhost/${encodeURIComponent(filePath)}`;
  }

  async function listen(event, handler) {
    const id = await call('event', 'listen', { event, target: label });
    listeners.set(id, { event, handler });
    return () => {
      listeners.delete(id);
      call('event', 'unlisten', { event, id }).catch(() => {});
    };
  }

  async function once(event, handler) {
    const unlisten = await listen(event, (e) => {
      unlisten();
      handler(e);
    });
    return unlisten;
  }

  const ops = (service, names) =>
    Object.fromEntries(names.map(([js, op]) => [js, (args) => call(service, op, args)]));

  window.__QUILLAVENT__ = {
    core: { invoke, convertFileSrc },
    event: {
      listen,
      once,
      emit: (event, payload) => call('event', 'emit', { event, payload }),
      emitTo: (target, event, payload) => call('event', 'emit_to', { target, event, payload }),
    },
    app: ops('app', [
      ['getName', 'name'], ['getVersion', 'version'], ['getIdentifier', 'identifier'],
      ['getShellVersion', 'shell_version'], ['getBundleType', 'bundle_type'],
    ]),
    window: {
      label,
      ...ops('window', [
        ['title', 'title'], ['innerSize', 'inner_size'], ['outerSize', 'outer_size'],
        ['innerPosition', 'inner_position'], ['outerPosition', 'outer_position'], ['scaleFactor', 'scale_factor'],
        ['isMaximized', 'is_maximized'], ['isFullscreen', 'is_fullscreen'], ['isFocused', 'is_focused'],
        ['isVisible', 'is_visible'], ['toggleMaximize', 'toggle_maximize_from_drag_region'],
        ['setSize', 'set_size'], ['setTitle', 'set_title'], ['close', 'close'], ['minimize', 'minimize'],
      ]),
    },
    webview: ops('webview', [
      ['getAll', 'get_all_webviews'], ['position', 'webview_position'], ['size', 'webview_size'],
      ['toggleDevtools', 'toggle_devtools'],
    ]),
    path: ops('path', [
      ['resolveDirectory', 'resolve_directory'], ['resolve', 'resolve'], ['normalize', 'normalize'],
      ['join', 'join'], ['dirname', 'dirname'], ['extname', 'extname'], ['basename', 'basename'],
      ['isAbsolute', 'is_absolute'],
    ]),
    menu: { call: (op, args) => call('menu', op, args) },
    tray: { call: (op, args) => call('tray', op, args) },
    image: { call: (op, args) => call('image', op, args) },
    dpi: { scaleFactor: () => call('window', 'scale_factor') },
  };

  // Double-clicking an element marked as a drag region toggles maximisation.
  document.addEventListener('dblclick', (e) => {
    const el = e.target instanceof Element ? e.target.closest('[data-drag-region]') : null;
    if (el) call('window', 'toggle_maximize_from_drag_region').catch(() => {});
  });
})();
