import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { FileFormatRegistry } from '../../src/document/formats/registry/file-format-registry.js';
import { DETECTION_BYTES, detectFormat, leadingBytesId } from '../../src/document/formats/registry/registry-helpers.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const bytes = (...parts) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
const u32 = (n) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255];

describe('detectFormat', () => {
  const cases = [
    ['png signature', bytes([0x89], 'PNG\r\n', [0x1a], '\n', [0, 0, 0, 13]), 'png'],
    ['jpeg start of image', bytes([0xff, 0xd8, 0xff, 0xe0, 0, 16]), 'jpg'],
    ['actions: 00 00 00 10', bytes([0, 0, 0, 0x10, 0, 0, 0, 5, 0, 0]), 'atn'],
    ['swatches: 00 01', bytes([0, 1, 0, 3, 0, 0]), 'aco'],
    ['swatches: 00 02', bytes([0, 2, 0, 0, 0, 0]), 'aco'],
    ['styles: 00 02 then 8BSL, beating swatches', bytes([0, 2], '8BSL', [0, 3]), 'asl'],
    ['brushes: 00 01 00 xx 00 02 00, beating swatches', bytes([0, 1, 0, 4, 0, 2, 0, 0]), 'abr'],
    ['brushes: 00 02 00 xx 00 02 00', bytes([0, 2, 0, 0x21, 0, 2, 0, 0]), 'abr'],
    ['brushes: 00 06 00 01', bytes([0, 6, 0, 1, 0, 0]), 'abr'],
    ['brushes: 00 06 00 02', bytes([0, 6, 0, 2, 0, 0]), 'abr'],
    ['brushes: 00 07 00 02', bytes([0, 7, 0, 2, 0, 0]), 'abr'],
    ['brushes: 00 09 00 02', bytes([0, 9, 0, 2, 0, 0]), 'abr'],
    ['brushes: 00 0A 00 02', bytes([0, 10, 0, 2, 0, 0]), 'abr'],
    ['no brush form 00 06 00 03', bytes([0, 6, 0, 3, 0, 0]), null],
    ['contours: 8BFS', bytes('8BFS', [0, 1]), 'shc'],
    ['patterns: 8BPT', bytes('8BPT', [0, 1]), 'pat'],
    ['gradients: 8BGR', bytes('8BGR', [0, 5]), 'grd'],
    ['tool presets: 8BTP', bytes('8BTP', [0, 0, 0, 3]), 'tpl'],
    ['custom shapes: cush', bytes('cush', [0, 0, 0, 2]), 'csh'],
    ['colour lookup: first 32-bit value is the length', bytes(u32(12), u32(0), u32(0)), 'icc'],
    ['colour lookup: the length beats the action signature', bytes(u32(16), u32(0), u32(0), u32(0)), 'icc'],
    ['colour lookup: a # first', bytes('# made by hand\nLUT_3D_SIZE 2\n'), 'icc'],
    ['colour lookup: TITL', bytes('TITLE "Warm"\n'), 'icc'],
    ['colour lookup: LUT_', bytes('LUT_3D_SIZE 32\n'), 'icc'],
    ['colour lookup: XML holding <look>', bytes('<?xml version="1.0"?><look><name>x</name></look>'), 'icc'],
    ['a gradient mentioning <look> stays a gradient', bytes('8BGR <look>'), 'grd'],
    ['swatch exchange files go to the swatch kind', bytes('ASEF', [0, 1, 0, 0]), 'aco'],
    ['plain text', bytes('hello world'), null],
    ['empty', bytes(), null],
  ];
  for (const [name, data, expected] of cases) test(name, () => assert.equal(detectFormat(data), expected));

  test('a large file is told apart by its first bytes and its size alone', () => {
    // 48 MiB whose first word declares that size, as a profile's does.
    const file = new Uint8Array(48 << 20);
    file.set(u32(file.length));
    assert.equal(detectFormat(file), 'icc');
    assert.equal(detectFormat(file.subarray(0, file.length - 1)), null);
    // Nothing past the first bytes is looked at: not even a look's element.
    const text = new Uint8Array(DETECTION_BYTES + 64).fill(0x20);
    text.set(bytes('<?xml version="1.0"?>'));
    text.set(bytes('<look></look>'), DETECTION_BYTES);
    assert.equal(detectFormat(text), null);
    text.set(bytes('<look></look>'), DETECTION_BYTES - 16);
    assert.equal(detectFormat(text), 'icc');
  });

  test('without a match the open path names the file by its first four bytes', () => {
    assert.equal(leadingBytesId(bytes('hello world')), 'hell');
    assert.equal(leadingBytesId(bytes([0, 255])), '\u0000\u00ff');
  });
});

// Images made by another program, and that program's own reading of them.
const magick = (...args) => execFileSync('convert', args, { maxBuffer: 1 << 26 });
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-formats-'));
const made = (name, ...args) => {
  const file = path.join(tmp, name);
  magick(...args, file);
  return new Uint8Array(fs.readFileSync(file));
};
const magickRgba = (data, ext) => {
  const file = path.join(tmp, `probe.${ext}`);
  fs.writeFileSync(file, data);
  return new Uint8Array(magick(file, '-depth', '8', 'rgba:-'));
};
const maxDifference = (a, b) => a.reduce((m, v, i) => Math.max(m, Math.abs(v - b[i])), 0);

describe('the PNG codec', () => {
  const png = FileFormatRegistry.getFormat('PNG');

  test('is found under either case and keeps semi-transparent pixels exactly through a round trip', () => {
    assert.equal(FileFormatRegistry.getFormat('png'), png);
    const w = 61;
    const h = 17;
    const rgba = new Uint8Array(w * h * 4).map((_, i) => (i * 73 + (i >> 2) * 19) & 255);
    const file = png.encode([rgba], 0, w, h);
    assert.equal(detectFormat(file), 'png');
    const [frame] = png.decode(file);
    assert.deepEqual([frame.rect.width, frame.rect.height], [w, h]);
    assert.deepEqual(frame.buffer, rgba);
    assert.deepEqual(magickRgba(file, 'png'), rgba, 'another reader agrees');
    assert.deepEqual(png.encode([rgba], w, h, 0), file, 'the zero may also come last');
  });

  const kinds = [
    ['16-bit RGB', ['-size', '9x4', 'gradient:white-black', '-depth', '16'], 'PNG48:'],
    ['palette', ['-size', '6x6', 'plasma:', '-colors', '5'], 'PNG8:'],
    ['grey and alpha', ['-size', '7x3', 'gradient:black-white', '-colorspace', 'Gray', '-alpha', 'copy'], 'PNG:'],
    ['interlaced', ['-size', '10x7', 'plasma:', '-interlace', 'PNG'], 'PNG32:'],
  ];
  for (const [kind, args, prefix] of kinds) {
    test(`decodes ${kind} as the other reader does`, () => {
      const file = path.join(tmp, 'kind.png');
      magick(...args, `${prefix}${file}`);
      const data = new Uint8Array(fs.readFileSync(file));
      const [frame] = png.decode(data);
      assert.ok(maxDifference(frame.buffer, magickRgba(data, 'png')) <= 1, kind);
    });
  }

  test('reads the resolution', () => {
    const [frame] = png.decode(made('dpi.png', '-size', '4x4', 'xc:red', '-units', 'PixelsPerInch', '-density', '300'));
    assert.equal(frame.dpi, 300);
  });
});

describe('the JPEG codec', () => {
  const jpeg = FileFormatRegistry.getFormat('JPG');
  const gradient = (w, h) => {
    const out = new Uint8Array(w * h * 4);
    for (let i = 0; i < w * h; i++) out.set([(i % w) * 4, Math.floor(i / w) * 5, 90, 255], i * 4);
    return out;
  };

  test('encodes at the quality given in its one-element list', () => {
    const rgba = gradient(64, 48);
    const sizes = [10, 50, 95].map((q) => jpeg.encode([rgba], 64, 48, [q]).length);
    assert.ok(sizes[0] < sizes[1] && sizes[1] < sizes[2], String(sizes));
    const file = jpeg.encode([rgba], 64, 48, [92]);
    assert.equal(detectFormat(file), 'jpg');
    // The luminance DC quantiser: 16 × (200 − 2q) / 100, rounded.
    const dqt = file.findIndex((b, i) => b === 0xff && file[i + 1] === 0xdb);
    assert.equal(file[dqt + 5], Math.floor((16 * (200 - 2 * 92) + 50) / 100));
    const other = magickRgba(file, 'jpg');
    assert.ok(maxDifference(other, rgba) <= 8, 'another reader sees nearly the source');
    assert.equal(magick(path.join(tmp, 'probe.jpg'), '-format', '%Q', 'info:').toString(), '92');
  });

  const kinds = [
    ['progressive', ['-size', '40x30', 'gradient:yellow-navy', '-interlace', 'JPEG', '-quality', '85']],
    ['grey', ['-size', '40x30', 'gradient:white-black', '-colorspace', 'Gray', '-quality', '85']],
    ['CMYK', ['-size', '40x30', 'gradient:cyan-magenta', '-colorspace', 'CMYK', '-quality', '90']],
  ];
  for (const [kind, args] of kinds) {
    test(`decodes ${kind} JPEG as the other reader does`, () => {
      const data = made(`${kind}.jpg`, ...args);
      const [frame] = jpeg.decode(data);
      assert.deepEqual([frame.rect.width, frame.rect.height], [40, 30]);
      assert.ok(maxDifference(frame.buffer, magickRgba(data, 'jpg')) <= 6, kind);
    });
  }

  // An Exif block naming only the orientation, put after the JFIF header.
  const withOrientation = (file, orientation) => {
    const tiff = [...bytes('MM'), 0, 42, ...u32(8), 0, 1, 0x01, 0x12, 0, 3, ...u32(1), 0, orientation, 0, 0, ...u32(0)];
    const body = [...bytes('Exif'), 0, 0, ...tiff];
    const segment = [0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255, ...body];
    const at = 4 + ((file[4] << 8) | file[5]);
    return new Uint8Array([...file.subarray(0, at), ...segment, ...file.subarray(at)]);
  };

  test('turns an image upright by its Exif orientation, as the other reader’s -auto-orient does', () => {
    const stored = jpeg.encode([gradient(32, 16)], 32, 16, [95]);
    for (const orientation of [3, 6, 8]) {
      const turned = withOrientation(stored, orientation);
      const [frame] = jpeg.decode(turned);
      assert.deepEqual([frame.rect.width, frame.rect.height], orientation === 3 ? [32, 16] : [16, 32]);
      const file = path.join(tmp, 'turned.jpg');
      fs.writeFileSync(file, turned);
      const upright = new Uint8Array(magick(file, '-auto-orient', '-depth', '8', 'rgba:-'));
      assert.ok(maxDifference(frame.buffer, upright) <= 6, `orientation ${orientation}`);
    }
  });
});
