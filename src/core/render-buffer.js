// The growable byte buffer every file writer writes into: 16 zero bytes at first,
// doubled until a write fits. `size` is the length of `data`.
export class RenderBuffer {
  constructor() {
    this.data = new Uint8Array(16);
    this.size = 16;
  }

  ensureCapacity(offset, count) {
    const needed = offset + count;
    if (needed <= this.size) return;
    let size = this.size;
    while (size < needed) size *= 2;
    const data = new Uint8Array(size);
    data.set(this.data);
    this.data = data;
    this.size = size;
  }

  // The bytes before `end`, copied.
  slice(end) {
    return this.data.slice(0, end);
  }
}

// Copies bytes into a RenderBuffer (grown as needed) or a byte array (which must
// have room) at `offset`, and answers the end offset.
export function putBytes(target, offset, bytes) {
  if (target instanceof RenderBuffer) {
    target.ensureCapacity(offset, bytes.length);
    target.data.set(bytes, offset);
  } else {
    if (offset + bytes.length > target.length) throw new RangeError('putBytes: no room for the bytes');
    target.set(bytes, offset);
  }
  return offset + bytes.length;
}
