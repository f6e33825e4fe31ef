// A decoded raster image as the open path takes it: its rect, RGBA bytes with
// straight alpha, and what the file says about it.
import { Rect } from '../../../core/rect.js';

export class LayerFrame {
  constructor({ rect, buffer, dpi = 0, name = '', metadata = null, extraChannels = [] }) {
    this.rect = Rect.from(rect);
    this.buffer = buffer;
    this.dpi = dpi;
    this.name = name;
    this.metadata = metadata;
    this.extraChannels = extraChannels;
  }

  // From the engine's {width, height, dpi, buffer}.
  static fromDecoded({ width, height, dpi, buffer }) {
    return new LayerFrame({ rect: new Rect(0, 0, width, height), buffer, dpi });
  }
}

// The RGBA bytes of the first frame of an encoder's frame list.
export function firstFrameBuffer(frames, format) {
  const frame = Array.isArray(frames) ? frames[0] : null;
  const buffer = frame instanceof ArrayBuffer ? new Uint8Array(frame) : ArrayBuffer.isView(frame) ? frame : frame?.buffer;
  if (!(buffer instanceof Uint8Array || buffer instanceof Uint8ClampedArray || buffer instanceof ArrayBuffer))
    throw new Error(`${format}: no RGBA frame to encode`);
  return buffer;
}
