import assert from 'node:assert/strict';
import test from 'node:test';
import { Matrix2D } from '../../src/core/matrix-2d.js';
import { Rect } from '../../src/core/rect.js';
import { setEngineNoticeHandler } from '../../src/core/wasm-engine.js';
import { transformPixels } from '../../src/document/render/transform-pixels.js';
import { boxBlurRgbaInPlace } from '../../src/engine/compositing/blur.js';
import { hsvToRgb, rgbToHex, rgbToHsv } from '../../src/engine/compositing/color-math.js';
import {
  compositeNormalDithered,
  compositeNormalDitheredClipped,
  pinDitherSeed,
} from '../../src/engine/compositing/compositing-ops.js';
import { convolveChannel3x3, convolveRGBA, normalizeKernel } from '../../src/engine/compositing/convolution.js';
import {
  allocBuffer,
  buildMipPyramidBox,
  copyPixels,
  extractChannelByte,
  fillBuffer,
  isBufferUniform,
  traceChannelBoundary,
} from '../../src/engine/compositing/pixel-buffers.js';
import { createCurvePoint } from '../../src/engine/compositing/tone-curves.js';
import { FilterDefs } from '../../src/features/filters/filter-defs.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const repeat = (pixel, n) => new Uint8Array(Array.from({ length: n }, () => pixel).flat());

test('allocBuffer rounds up, zero-fills and fails with low_ram after telling the user', () => {
  const b = allocBuffer(5);
  assert.equal(b.length, 8);
  assert.ok(b.every((x) => x === 0));
  const notices = [];
  const previous = setEngineNoticeHandler((kind, text) => notices.push([kind, text]));
  try {
    assert.throws(() => allocBuffer(2 ** 52), { message: 'low_ram' });
  } finally {
    setEngineNoticeHandler(previous);
  }
  assert.deepEqual(notices, [['alert', `Not enough RAM! (need ${2 ** 32} MB)`]]);
});

test('buffer operations change the caller’s buffers in place', () => {
  const rgba = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]);
  fillBuffer(rgba, 0x00ccbbaa, 0xff000000);
  assert.deepEqual([...rgba], [0xaa, 0xbb, 0xcc, 4, 0xaa, 0xbb, 0xcc, 8]);
  fillBuffer(rgba, 0x01020304);
  assert.deepEqual([...rgba], [4, 3, 2, 1, 4, 3, 2, 1]);

  const alpha = new Uint8Array(2);
  extractChannelByte(rgba, alpha, 3);
  assert.deepEqual([...alpha], [1, 1]);
  assert.equal(isBufferUniform(alpha, 1), true);

  const dst = new Uint8Array(4 * 4);
  copyPixels(repeat([9, 9, 9, 9], 4), new Rect(1, 1, 2, 2), dst, new Rect(0, 0, 2, 2), { x: 0, y: 0, width: 9, height: 9 });
  assert.deepEqual([...dst.subarray(12)], [9, 9, 9, 9]);
  assert.ok(dst.subarray(0, 12).every((x) => x === 0));
  assert.throws(() => copyPixels(new Uint8Array(4), new Rect(0, 0, 2, 2), dst, new Rect(0, 0, 2, 2)), {
    message: 'copyPixels: buffer smaller than its rect',
  });

  const outline = new Uint8Array(9);
  traceChannelBoundary(new Uint8Array(9).fill(200), outline, new Rect(0, 0, 3, 3));
  assert.deepEqual([...outline], [255, 255, 255, 255, 0, 255, 255, 255, 255]);

  const chain = [new Uint8Array(16).fill(100), new Rect(0, 0, 4, 4)];
  assert.equal(buildMipPyramidBox(chain), chain);
  assert.equal(chain.length, 6);
  assert.ok(chain[5] instanceof Rect);
  assert.deepEqual(chain[5], new Rect(0, 0, 1, 1));
  assert.deepEqual([...chain[4]], [100]);
});

test('compositing: an opaque source at opacity 1 gives the source pixel; a pinned seed gives fixed bytes', () => {
  const dst = repeat([50, 50, 50, 128], 2);
  compositeNormalDithered(new Uint8Array([1, 2, 3, 255, 0, 0, 0, 0]), new Rect(0, 0, 2, 1), dst, new Rect(0, 0, 2, 1), new Rect(0, 0, 2, 1), 1);
  assert.deepEqual([...dst], [1, 2, 3, 255, 50, 50, 50, 128]);

  const run = () => {
    const clear = new Uint8Array(32);
    compositeNormalDithered(repeat([255, 0, 0, 255], 8), new Rect(0, 0, 4, 2), clear, new Rect(0, 0, 4, 2), new Rect(0, 0, 4, 2), 0.3);
    return [...clear].filter((_, i) => i % 4 === 3);
  };
  pinDitherSeed(12345);
  try {
    assert.deepEqual(run(), [76, 77, 77, 76, 77, 76, 76, 76]);
    const masked = repeat([0, 50, 250, 128], 2);
    compositeNormalDitheredClipped(repeat([200, 100, 0, 255], 2), new Rect(0, 0, 2, 1), masked, new Rect(0, 0, 2, 1),
      new Uint8Array([0, 64]), new Rect(0, 0, 2, 1), 1);
    assert.deepEqual([...masked], [0, 50, 250, 128, 80, 70, 150, 160]);
  } finally {
    pinDitherSeed(null);
  }
});

test('transformPixels: identity, a quarter turn, appended mip levels and no result', () => {
  const raster = [new Uint8Array([10, 0, 0, 255, 20, 0, 0, 255]), new Rect(0, 0, 2, 1)];
  const same = transformPixels(raster, new Matrix2D());
  assert.deepEqual(same, { buffer: raster[0], rect: new Rect(0, 0, 2, 1) });
  assert.ok(same.rect instanceof Rect);
  const turned = transformPixels(raster, new Matrix2D().rotate(Math.PI / 2));
  assert.deepEqual(turned.rect, new Rect(0, -2, 1, 2));
  assert.deepEqual([...turned.buffer], [20, 0, 0, 255, 10, 0, 0, 255]);
  assert.equal(transformPixels(raster, new Matrix2D(1, 1, 1, 1, 0, 0)), null);
  assert.equal(transformPixels(raster, new Matrix2D().scale(60000, 1)), null);

  const big = [new Uint8Array(8 * 8 * 4).fill(255), new Rect(0, 0, 8, 8)];
  const small = transformPixels(big, new Matrix2D().scale(0.1, 0.1));
  assert.deepEqual(small.rect, new Rect(0, 0, 1, 1));
  assert.equal(big.length, 6);
  assert.deepEqual(big[3], new Rect(0, 0, 4, 4));
});

test('FilterDefs: the unsharp-mask defaults, its pixels, and a page blur in the premultiplied blur', () => {
  assert.deepEqual(FilterDefs.create('UnsM'), {
    classID: 'UnsM',
    Amnt: { t: 'UntF', v: { type: '#Prc', val: 142 } },
    Rds: { t: 'UntF', v: { type: '#Pxl', val: 4.5 } },
    Thsh: { t: 'long', v: 0 },
  });
  assert.equal(FilterDefs.create('Blr '), null);
  assert.notEqual(FilterDefs.create('UnsM'), FilterDefs.create('UnsM'));

  const flat = repeat([90, 40, 10, 255], 6);
  const destination = { buffer: new Uint8Array(24), rect: new Rect(0, 0, 6, 1) };
  assert.equal(FilterDefs.applyFilterToPixels('UnsM', { buffer: flat, rect: new Rect(0, 0, 6, 1) }, FilterDefs.create('UnsM'), 0, 0xffffff, destination), destination);
  assert.deepEqual(destination.buffer, flat);

  const row = new Uint8Array([255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0]);
  FilterDefs.applyPremultipliedBlur(1, boxBlurRgbaInPlace, row, new Rect(0, 0, 3, 1));
  assert.deepEqual([...row], [255, 0, 0, 170, 255, 0, 0, 85, 0, 0, 0, 0]);
  assert.throws(() => FilterDefs.applyPremultipliedBlur(2, () => { throw new Error('blur broke'); }, row, new Rect(0, 0, 3, 1)), {
    message: 'blur broke',
  });
});

test('colour maths, kernels and curve points', () => {
  assert.deepEqual(rgbToHsv(1, 0, 0), { h: 0, s: 1, v: 1 });
  assert.deepEqual(hsvToRgb(2 / 3, 1, 1), { h: 0, l: 0, O: 1 });
  assert.equal(rgbToHex(0x0a0b0c), '0a0b0c');
  assert.equal(rgbToHex(255), '0000ff');
  assert.deepEqual(normalizeKernel([1, 2, 1]), [0.25, 0.5, 0.25]);
  const dst = new Uint8Array(4);
  convolveRGBA(new Uint8Array([3, 5, 1, 1]), dst, 1, 1, [0, 0, 0, 0, 0.5, 0, 0, 0, 0], 0xff000000);
  assert.deepEqual([...dst], [2, 3, 1, 1]);
  const out = new Uint8Array(9).fill(7);
  convolveChannel3x3(new Uint8Array(9).fill(10), out, 3, 3, [0, 0, 0, 0, 2, 0, 0, 0, 0]);
  assert.deepEqual([...out], [7, 7, 7, 7, 20, 7, 7, 7, 7]);
  assert.deepEqual(createCurvePoint(0, 255, false), {
    t: 'Objc',
    v: { classID: 'CrPt', Hrzn: { t: 'doub', v: 0 }, Vrtc: { t: 'doub', v: 255 }, Cnty: { t: 'bool', v: false } },
  });
});
