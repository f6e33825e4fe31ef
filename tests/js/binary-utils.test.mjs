import assert from 'node:assert/strict';
import test from 'node:test';
import { BinaryUtils } from '../../src/core/binary-utils.js';
import { Rect } from '../../src/core/rect.js';
import { RenderBuffer } from '../../src/core/render-buffer.js';

test('RenderBuffer starts at 16 zero bytes and doubles until a write fits', () => {
  const buffer = new RenderBuffer();
  assert.equal(buffer.size, 16);
  buffer.ensureCapacity(30, 40);
  assert.equal(buffer.size, 128);
  assert.equal(buffer.data.length, 128);
  assert.ok(buffer.data.every((b) => b === 0));
});

test('writers grow the buffer and readers read back what they wrote', () => {
  const b = new RenderBuffer();
  let at = BinaryUtils.writeAscii(b, 0, '8BIM');
  at = BinaryUtils.writeUint16(b, at, 0xfffe);
  at = BinaryUtils.writeInt32(b, at, -2);
  at = BinaryUtils.writeSize(b, at, 0xfffffff0);
  at = BinaryUtils.writePsdRect(b, at, new Rect(1, 2, 30, 40));
  at = BinaryUtils.writeUnicodeString(b, at, 'Hé');
  const bytes = b.slice(at);
  assert.equal(BinaryUtils.readString(bytes, 0, 4), '8BIM');
  assert.equal(BinaryUtils.readUint16(bytes, 4), 0xfffe);
  assert.equal(BinaryUtils.readInt16BE(bytes, 4), -2);
  assert.equal(BinaryUtils.readInt32BE(bytes, 6), -2);
  assert.equal(BinaryUtils.readUint32BE(bytes, 10), 0xfffffff0);
  assert.deepEqual(BinaryUtils.readRect(bytes, 14), new Rect(1, 2, 30, 40));
  // writeUnicodeString counts no NUL; readUnicodeName expects one.
  assert.equal(BinaryUtils.readUint32BE(bytes, 30), 2);
  assert.equal(BinaryUtils.readUnicodeName(bytes, 30), 'H');
  assert.throws(() => BinaryUtils.readUint32BE(bytes, bytes.length - 2), RangeError);
});

test('Pascal strings pad to an even total', () => {
  for (const [text, used] of [['', 2], ['a', 2], ['ab', 4], ['abc', 4]]) {
    const b = new RenderBuffer();
    b.data.fill(0xee);
    assert.equal(BinaryUtils.writePascalString(b, 0, text), used);
    const { str, length } = BinaryUtils.readPascalString(b.data, 0);
    assert.equal(str, text);
    assert.equal(length, used);
    if (used > 1 + text.length) assert.equal(b.data[used - 1], 0, 'pad byte');
  }
});

test('floats, UTF-8, raw 16-bit writes and byte search', () => {
  const bytes = new Uint8Array([0x3f, 0x80, 0, 0, 0, 0, 0x80, 0x3f]);
  assert.equal(BinaryUtils.readFloat32BE(bytes, 0), 1);
  assert.equal(BinaryUtils.readFloat32LE(bytes, 4), 1);
  const utf8 = BinaryUtils.encodeUtf8('x→y');
  assert.equal(BinaryUtils.readUtf8(utf8, 0, utf8.length), 'x→y');
  const raw = new Uint8Array(2);
  BinaryUtils.writeUint16Raw(raw, 0, 258.9);
  assert.deepEqual([...raw], [1, 2]);
  const hay = BinaryUtils.encodeUtf8('abcLUT_3D_SIZE 2');
  assert.equal(BinaryUtils.indexOfBytes(hay, 'LUT_3D_SIZE'), 3);
  assert.equal(BinaryUtils.indexOfBytes(hay, new Uint8Array([0x20, 0x32])), 14);
  assert.equal(BinaryUtils.indexOfBytes(hay, 'LUT_4D'), -1);
});
