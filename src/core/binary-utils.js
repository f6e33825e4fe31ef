// Big-endian readers over byte arrays and writers into a RenderBuffer, for the
// little byte work the page does itself (file codecs run in the engine). Reads
// outside the array throw a RangeError.
import { Rect } from './rect.js';

const utf8Decoder = new TextDecoder('utf-8');
const utf8Encoder = new TextEncoder();

function view(bytes) {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function put(buffer, offset, count, write) {
  buffer.ensureCapacity(offset, count);
  write(view(buffer.data));
  return offset + count;
}

export const BinaryUtils = {
  readUint16: (bytes, offset) => view(bytes).getUint16(offset),
  readInt16BE: (bytes, offset) => view(bytes).getInt16(offset),
  readUint32BE: (bytes, offset) => view(bytes).getUint32(offset),
  readInt32BE: (bytes, offset) => view(bytes).getInt32(offset),
  readFloat32LE: (bytes, offset) => view(bytes).getFloat32(offset, true),
  readFloat32BE: (bytes, offset) => view(bytes).getFloat32(offset),

  // `count` bytes from `offset`, one character each (codes 0 to 255).
  readString(bytes, offset, count) {
    if (offset + count > bytes.length) throw new RangeError('readString: past the end');
    let text = '';
    for (let i = 0; i < count; i++) text += String.fromCharCode(bytes[offset + i]);
    return text;
  },

  // A 32-bit count n, then n − 1 UTF-16 big-endian code units; the caller steps
  // over the final NUL (4 + 2n bytes in all).
  readUnicodeName(bytes, offset) {
    const data = view(bytes);
    const count = data.getUint32(offset);
    let text = '';
    for (let i = 0; i + 1 < count; i++) text += String.fromCharCode(data.getUint16(offset + 4 + 2 * i));
    return text;
  },

  // A length byte n and n characters; length is 1 + n rounded up to an even total.
  readPascalString(bytes, offset) {
    const n = bytes[offset];
    if (n === undefined) throw new RangeError('readPascalString: past the end');
    const str = BinaryUtils.readString(bytes, offset + 1, n);
    return { str, length: (1 + n + 1) & ~1 };
  },

  // Top, left, bottom, right as signed 32-bit values.
  readRect(bytes, offset) {
    const data = view(bytes);
    const top = data.getInt32(offset);
    const left = data.getInt32(offset + 4);
    const bottom = data.getInt32(offset + 8);
    const right = data.getInt32(offset + 12);
    return new Rect(left, top, right - left, bottom - top);
  },

  readUtf8(bytes, start, end) {
    return utf8Decoder.decode(bytes.subarray(start, end));
  },

  // First offset of a byte sequence or a text (one byte per character), −1 when absent.
  indexOfBytes(bytes, needle, fromIndex = 0) {
    const pattern = typeof needle === 'string' ? Array.from(needle, (ch) => ch.charCodeAt(0) & 0xff) : needle;
    if (pattern.length === 0) return Math.min(fromIndex, bytes.length);
    const first = pattern[0];
    for (let i = bytes.indexOf(first, fromIndex); i !== -1 && i + pattern.length <= bytes.length; i = bytes.indexOf(first, i + 1)) {
      let k = 1;
      while (k < pattern.length && bytes[i + k] === pattern[k]) k++;
      if (k === pattern.length) return i;
    }
    return -1;
  },

  writeAscii(buffer, offset, text) {
    return put(buffer, offset, text.length, (data) => {
      for (let i = 0; i < text.length; i++) data.setUint8(offset + i, text.charCodeAt(i) & 0xff);
    });
  },

  writeUint16: (buffer, offset, value) => put(buffer, offset, 2, (data) => data.setUint16(offset, value)),

  // A 32-bit value at a position (lengths patched in after the fact).
  writeSize: (buffer, offset, value) => put(buffer, offset, 4, (data) => data.setUint32(offset, value >>> 0)),

  writeInt32: (buffer, offset, value) => put(buffer, offset, 4, (data) => data.setInt32(offset, value | 0)),

  // A 32-bit count equal to the text's length, then its UTF-16 code units;
  // callers append the NUL themselves.
  writeUnicodeString(buffer, offset, text) {
    return put(buffer, offset, 4 + 2 * text.length, (data) => {
      data.setUint32(offset, text.length);
      for (let i = 0; i < text.length; i++) data.setUint16(offset + 4 + 2 * i, text.charCodeAt(i));
    });
  },

  // A length byte, the characters, and a zero byte when the length is even;
  // answers the bytes used.
  writePascalString(buffer, offset, text) {
    const used = (1 + text.length + 1) & ~1;
    buffer.ensureCapacity(offset, used);
    buffer.data[offset] = text.length;
    BinaryUtils.writeAscii(buffer, offset + 1, text);
    if (used > 1 + text.length) buffer.data[offset + 1 + text.length] = 0;
    return used;
  },

  writePsdRect(buffer, offset, rect) {
    return put(buffer, offset, 16, (data) => {
      data.setInt32(offset, rect.y);
      data.setInt32(offset + 4, rect.x);
      data.setInt32(offset + 8, rect.y + rect.height);
      data.setInt32(offset + 12, rect.x + rect.width);
    });
  },

  // Straight into a byte array; a non-integer is truncated toward zero.
  writeUint16Raw(bytes, offset, value) {
    view(bytes).setUint16(offset, Math.trunc(value));
  },

  encodeUtf8: (text) => utf8Encoder.encode(text),
};
