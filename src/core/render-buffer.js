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
