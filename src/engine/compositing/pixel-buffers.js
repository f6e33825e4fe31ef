// Pixel records and the operations on them. RGBA buffers hold bytes R, G, B, A
// (straight alpha), rows of their rect's width; 8-bit channels one byte per
// pixel. Operations run in the engine and write into the caller's buffers.
import { Rect } from '../../core/rect.js';
import { getEngine, reportEngineNotice } from '../../core/wasm-engine.js';

// The one allocator of pixel memory: zero-filled, length rounded up to a
// multiple of 4; when memory runs out it tells the user and fails "low_ram".
export function allocBuffer(byteLength) {
  const length = Math.ceil(byteLength / 4) * 4;
  try {
    return new Uint8Array(length);
  } catch (error) {
    if (!(error instanceof RangeError)) throw error;
    reportEngineNotice('alert', `Not enough RAM! (need ${Math.ceil(length / (1024 * 1024))} MB)`);
    throw new Error('low_ram');
  }
}

// Gives a buffer's memory back now rather than whenever the page's memory is
// next collected: its ArrayBuffer is detached, so every view of it reads as
// empty. Only for pixels nothing will read again (those of a closed document).
// A buffer that cannot be detached (native code reached its memory) is left
// to the collector.
export function releaseBuffer(view) {
  const buffer = view instanceof ArrayBuffer ? view : view?.buffer;
  if (!(buffer instanceof ArrayBuffer) || buffer.byteLength === 0) return;
  try {
    // Moving the contents into an empty buffer frees them; without transfer(),
    // detaching still keeps anyone from reading pixels that are gone.
    if (typeof buffer.transfer === 'function') buffer.transfer(0);
    else structuredClone(buffer, { transfer: [buffer] });
  } catch {
    // Nothing to give back early; the buffer goes when nothing holds it.
  }
}

// Every pixel word (A << 24 | B << 16 | G << 8 | R) becomes (word AND mask) OR value.
export function fillBuffer(rgba, value, mask = 0) {
  getEngine().fillBuffer(rgba, value >>> 0, mask >>> 0);
}

// Copies the whole 32-bit words of the shorter buffer.
export function copyBuffer(source, destination) {
  getEngine().copyBuffer(source, destination);
}

export function extractChannelByte(rgba, channel, index) {
  getEngine().extractChannelByte(rgba, channel, index);
}

export function extractChannel(channel, rgba, index) {
  getEngine().extractChannel(channel, rgba, index);
}

export function isBufferUniform(buffer, value) {
  return getEngine().isBufferUniform(buffer, value);
}

// A new width × height RGBA image resampled to outWidth × outHeight, each
// output pixel the source pixel its position falls on.
export function sampleNearest(rgba, width, height, outWidth, outHeight) {
  return getEngine().sampleNearest(rgba, width, height, outWidth, outHeight);
}

// A document view shows a width × height image scaled onto `placement` (a
// Rect in view pixels), each view pixel the alpha-weighted average of the
// image area it covers. viewAreaOf: the view pixels a change to `imageArea`
// makes stale. viewSourceOf: the image pixels the view pixels of `clip` read.
export function viewAreaOf(width, height, placement, imageArea) {
  return Rect.from(getEngine().viewAreaOf(width, height, placement, imageArea));
}

export function viewSourceOf(width, height, placement, clip) {
  return Rect.from(getEngine().viewSourceOf(width, height, placement, clip));
}

// Draws the view pixels of clip ∩ placement ∩ destinationRect, opaque, over a
// checkerboard of cell-pixel squares anchored at the view's origin. `source`
// holds the image pixels of sourceRect, at least what viewSourceOf names for
// the clip; `destination` the view pixels of destinationRect.
export function drawView(source, sourceRect, width, height, destination, destinationRect, placement, clip, cell) {
  getEngine().drawView(source, sourceRect, width, height, destination, destinationRect, placement, clip, cell);
}

// drawView from a whole width × height image, of which only the pixels of
// `sourceRect` reach the engine, copied straight into its memory a row at a
// time: a small change of a large picture costs that change.
export function drawViewOf(image, width, height, sourceRect, destination, destinationRect, placement, clip, cell) {
  const engine = getEngine();
  const rowBytes = sourceRect.width * 4;
  const into = engine.scratchView(sourceRect.height * rowBytes);
  const from = (y) => ((sourceRect.y + y) * width + sourceRect.x) * 4;
  if (sourceRect.width === width) into.set(image.subarray(from(0), from(sourceRect.height)));
  else for (let y = 0; y < sourceRect.height; y++) into.set(image.subarray(from(y), from(y) + rowBytes), y * rowBytes);
  engine.drawViewFromScratch(sourceRect, width, height, destination, destinationRect, placement, clip, cell);
}

export function copyPixels(source, sourceRect, destination, destinationRect, clip) {
  getEngine().copyPixels(source, sourceRect, destination, destinationRect, clip);
}

export function copyChannel(source, sourceRect, destination, destinationRect, clip) {
  getEngine().copyChannel(source, sourceRect, destination, destinationRect, clip);
}

export function traceChannelBoundary(source, destination, bounds) {
  getEngine().traceChannelBoundary(source, destination, bounds);
}

// Appends half-size box levels to the chain [channel, rect, ...] while its last
// level is at least 2 × 2; answers the chain.
export function buildMipPyramidBox(chain) {
  const added = getEngine().buildMipPyramidBox(chain.slice(-2));
  for (let i = 0; i < added.length; i += 2) chain.push(added[i], Rect.from(added[i + 1]));
  return chain;
}
