// The page's calls into the native host. Everything goes through the host
// bridge global; when the page runs without the host (a plain browser, a
// frame) the bridge or its parts are missing and callers get their fallback.

function bridge() {
  return typeof window !== 'undefined' ? window.__QUILLAVENT__ : undefined;
}

export function hasHostInvoke() {
  return typeof bridge()?.core?.invoke === 'function';
}

export function hasHostEvents() {
  return typeof bridge()?.event?.listen === 'function';
}

// Resolves to the command's JSON answer or raw bytes; rejects with the host's
// error text. Rejects with "no host" when there is no bridge to ask.
export function invokeHost(command, args = {}, options) {
  if (!hasHostInvoke()) return Promise.reject('no host');
  return bridge().core.invoke(command, args, options);
}

// Resolves to an unlisten function, or to null without the host.
export async function listenHost(eventName, handler) {
  if (!hasHostEvents()) return null;
  return bridge().event.listen(eventName, handler);
}

export function toUint8Array(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return Uint8Array.from(bytes ?? []);
}

export function nativeWriteFile(path, bytes) {
  return invokeHost('save_file', toUint8Array(bytes), {
    headers: { 'X-Quillavent-Path': encodeURIComponent(String(path)) },
  });
}

// Writes a file from its parts in order (an iterable, or async iterable, of
// byte arrays) as one replacement, so that no more than a part is ever held
// here: the file at the path changes only once the last part is written. A
// failed part, a failing iterable or the signal's abort stop the write and
// leave the file as it was; the promise then rejects with why.
export async function nativeWriteFileInParts(path, parts, { signal = null } = {}) {
  const encoded = encodeURIComponent(String(path));
  const send = (bytes, write) =>
    invokeHost('save_file', toUint8Array(bytes), { headers: { 'X-Quillavent-Path': encoded, 'X-Quillavent-Write': write } });
  let id = null;
  try {
    for await (const part of parts) {
      signal?.throwIfAborted();
      if (id === null) id = await send(part, 'begin');
      else await send(part, `append ${id}`);
    }
    signal?.throwIfAborted();
    if (id === null) id = await send(new Uint8Array(0), 'begin');
    await send(new Uint8Array(0), `commit ${id}`);
  } catch (err) {
    if (id !== null) await send(new Uint8Array(0), `abort ${id}`).catch(() => {});
    throw err;
  }
}

// The host's Save dialog: the chosen path, or null when the user cancels.
// directoryKey names the folder it starts in and remembers.
export async function pickSavePath(defaultName, { directoryKey = null } = {}) {
  const path = await invokeHost('pick_save_path', { defaultName: String(defaultName), directoryKey });
  return typeof path === 'string' && path !== '' ? path : null;
}

export async function takePendingOpenFiles() {
  const list = await invokeHost('take_pending_open_files');
  return Array.isArray(list) ? list.filter((p) => typeof p === 'string') : [];
}

export function exitApp() {
  return invokeHost('quillavent_exit_app');
}

export function confirmDialog(title, message) {
  return invokeHost('confirm_dialog', { title: String(title), message: String(message) });
}

export function openUrlInBrowser(url) {
  const open = bridge()?.shell?.open;
  if (typeof open !== 'function') return Promise.reject('no host');
  return open(String(url));
}

export function listPrinters() {
  if (!hasHostInvoke()) return Promise.resolve({ printers: [], warning: 'the print service is unavailable' });
  return invokeHost('list_printers');
}

// The job options travel percent-encoded in a header; the page itself is the body.
export function submitPrintJob(pdfBytes, options) {
  const body =
    pdfBytes instanceof Uint8Array
      ? pdfBytes
      : pdfBytes instanceof ArrayBuffer
        ? new Uint8Array(pdfBytes.slice(0))
        : Uint8Array.from(pdfBytes ?? []);
  return invokeHost('submit_print_job', body, {
    headers: { 'X-Quillavent-Print': encodeURIComponent(JSON.stringify(options ?? {})) },
  });
}

// The shell's settings store; null without the host. With autoSave false the
// host keeps it in memory only.
export function loadHostStore(name, options) {
  const load = bridge()?.store?.load;
  return typeof load === 'function' ? load(name, options) : Promise.resolve(null);
}
