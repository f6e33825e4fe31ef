// The plugin message protocol: what a plugin frame may ask the editor ("ping",
// "getComposite") and how it is answered. Only frames the editor made for
// plugins are answered; a sandboxed plugin's origin is opaque, so the sender
// is known by its window alone.
import { FileFormatRegistry } from '../../document/formats/registry/file-format-registry.js';
import { sampleNearest } from '../../engine/compositing/pixel-buffers.js';

export const PLUGIN_IPC_MARKER = 1;
export const PLUGIN_FRAME_ATTRIBUTE = 'data-plugin-panel';
export const MAX_COMPOSITE_EDGE_PX = 2048;

const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);

export function isPluginIpcMessage(data) {
  return (
    data !== null &&
    typeof data === 'object' &&
    !isBytes(data) &&
    data.qvPlugin === PLUGIN_IPC_MARKER &&
    typeof data.cmd === 'string'
  );
}

// Against the frames in the page now, not a list: a panel whose frame has
// left the page is no longer answered.
export function isPluginPanelFrame(source, root = globalThis.document) {
  if (!source || !root) return false;
  for (const frame of root.querySelectorAll(`iframe[${PLUGIN_FRAME_ATTRIBUTE}]`)) {
    if (frame.contentWindow === source) return true;
  }
  return false;
}

// A request the editor refuses; its message is the reply's error text.
class PluginRequestError extends Error {}

const roundHalfUp = (x) => Math.floor(x + 0.5);

// The document's composite as plugins receive it: at most
// MAX_COMPOSITE_EDGE_PX on its longest edge, without touching the document.
// Answers {width, height, sourceWidth, sourceHeight, scale, rgba}.
export function buildPluginComposite(doc) {
  if (!doc) throw new PluginRequestError('No open document');
  const sourceWidth = Math.trunc(Number(doc.width));
  const sourceHeight = Math.trunc(Number(doc.height));
  if (!(sourceWidth >= 1 && sourceHeight >= 1)) throw new PluginRequestError('Document has empty bounds');
  const raster = typeof doc.getRasterData === 'function' ? doc.getRasterData() : null;
  const size = sourceWidth * sourceHeight * 4;
  if (!raster || !(raster.length >= size)) throw new PluginRequestError('Composite buffer unavailable');
  const fit = Math.min(1, MAX_COMPOSITE_EDGE_PX / Math.max(sourceWidth, sourceHeight));
  let width = sourceWidth;
  let height = sourceHeight;
  let rgba;
  if (fit < 1) {
    width = Math.max(1, roundHalfUp(sourceWidth * fit));
    height = Math.max(1, roundHalfUp(sourceHeight * fit));
    rgba = sampleNearest(raster, sourceWidth, sourceHeight, width, height);
  } else {
    rgba = raster.slice(0, size);
  }
  return { width, height, sourceWidth, sourceHeight, scale: width / sourceWidth, rgba };
}

// The composite as a PNG file in a buffer of its own, ready to transfer.
function encodeCompositePng(composite) {
  const codec = FileFormatRegistry.getFormat('PNG');
  if (typeof codec?.encode !== 'function') throw new PluginRequestError('PNG encoder unavailable');
  const png = codec.encode([composite.rgba], 0, composite.width, composite.height);
  const bytes = png instanceof Uint8Array ? png : new Uint8Array(png);
  const own = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer;
  return own ? bytes.buffer : bytes.slice().buffer;
}

const REQUESTS = {
  ping: () => ({ message: { cmd: 'pong' } }),
  getComposite: (controller) => {
    const composite = buildPluginComposite(controller?.getCurrentDoc?.() ?? null);
    const png = encodeCompositePng(composite);
    const { width, height, sourceWidth, sourceHeight, scale } = composite;
    return {
      message: { cmd: 'composite', width, height, sourceWidth, sourceHeight, scale, mime: 'image/png', png },
      transfer: [png],
    };
  },
};

// Answers one plugin message from `source`. Nothing at all goes to a sender
// that is not a live plugin frame: an error would tell it that the editor
// listens and which commands it knows.
export function handlePluginIpcMessage(controller, message, source) {
  if (!isPluginIpcMessage(message) || !isPluginPanelFrame(source)) return;
  const requestId = typeof message.requestId === 'string' ? message.requestId : null;
  // The plugin's origin is opaque and cannot be named; the sender check is what
  // limits who hears the answer.
  const reply = ({ cmd, ...fields }, transfer = []) =>
    source.postMessage({ qvPlugin: PLUGIN_IPC_MARKER, cmd, requestId, ...fields }, '*', transfer);
  try {
    const request = Object.hasOwn(REQUESTS, message.cmd) ? REQUESTS[message.cmd] : null;
    if (!request) throw new PluginRequestError(`Unknown plugin command: ${message.cmd}`);
    const { message: answer, transfer } = request(controller);
    reply(answer, transfer);
  } catch (err) {
    try {
      reply({ cmd: 'error', error: err instanceof Error ? err.message : String(err) });
    } catch (again) {
      console.error('Quillavent: could not answer a plugin', again);
    }
  }
}
