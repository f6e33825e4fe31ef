// BrushStroke through the real wasm build: the page's API, the hook the engine
// calls, the buffer view, the golden strokes, the stamp and cursor, and the
// thumbnail drawn on the shared canvas.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Matrix2D } from '../../src/core/matrix-2d.js';
import { Rect } from '../../src/core/rect.js';
import { pinDitherSeed } from '../../src/engine/compositing/compositing-ops.js';
import { BrushPresetUtil } from '../../src/features/brush/brush-presets.js';
import { BrushStroke } from '../../src/features/brush/brush-stroke.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const rect = { x: 0, y: 0, width: 96, height: 64 };

function preset(changes = {}) {
  const p = BrushPresetUtil.getDefaultBrushDescriptor();
  for (const [key, val] of Object.entries(changes)) p.Brsh.v[key].v.val = val;
  return p;
}

const alphaAt = (stroke, x, y) => stroke.getBuffer()[(y * stroke.getSelectionRect().width + x) * 4 + 3];

describe('a stroke', () => {
  test('paints along its path and reports its bounds through the hook', () => {
    const stroke = new BrushStroke(preset(), [], [], { opacity: 1 }, 0x000000, 0xffffff, rect);
    const seen = [];
    stroke.onSegmentBounds = (r) => seen.push(r);
    stroke.moveTo(10, 10, 1);
    assert.equal(seen.length, 1);
    assert.ok(seen[0] instanceof Rect);
    assert.deepEqual(stroke.getSegmentBounds(), seen[0]);
    stroke.lineTo(40.4, 30, 1);
    // Both end points rounded and grown by ceil(15) + 1, then united.
    assert.deepEqual(seen[1], new Rect(-6, -6, 62, 52));
    stroke.lineTo(80, 30, 1);
    stroke.finish();
    for (const [x, y] of [[10, 10], [40, 30], [78, 30]]) assert.equal(alphaAt(stroke, x, y), 255, `${x},${y}`);
    assert.equal(alphaAt(stroke, 90, 5), 0);
    const dirty = stroke.getDirtyBounds();
    assert.ok(dirty.x <= 3 && dirty.y <= 3 && dirty.x + dirty.width >= 87);
    assert.deepEqual(stroke.getSelectionRect(), Rect.from(rect));
    stroke.dispose();
    assert.throws(() => stroke.lineTo(1, 1), { message: 'BrushStroke: the stroke was disposed' });
  });

  test('a hook defined as a subclass method is called, and a throwing hook fails the call', () => {
    const rects = [];
    class Recording extends BrushStroke {
      onSegmentBounds(r) {
        rects.push(r);
      }
    }
    const stroke = new Recording(preset(), [], [], {}, 0, 0, rect);
    stroke.moveTo(20, 20);
    assert.equal(rects.length, 1);
    const failing = new BrushStroke(preset(), [], [], {}, 0, 0, rect);
    failing.onSegmentBounds = () => {
      throw new Error('no room');
    };
    assert.throws(() => failing.moveTo(20, 20), { message: 'no room' });
    failing.onSegmentBounds = null;
    failing.moveTo(20, 20);
    stroke.dispose();
    failing.dispose();
  });

  test('pressure: missing is 1, clamped to 0.05 to 5, not a number fails', () => {
    const sizes = [];
    for (const pressure of [undefined, null, 0, 7, '0.5']) {
      const stroke = new BrushStroke(preset({ diameter: 10 }), [], [], { opacity: 1 }, 0, 0, rect);
      stroke.onSegmentBounds = (r) => sizes.push(r.width);
      stroke.moveTo(48, 32, pressure);
      stroke.dispose();
    }
    assert.deepEqual(sizes.slice(0, 2), [sizes[0], sizes[0]]);
    assert.ok(sizes[2] <= 2 && sizes[3] > 40 && sizes[4] < sizes[0]);
    const stroke = new BrushStroke(preset(), [], [], {}, 0, 0, rect);
    for (const bad of [NaN, 'heavy', {}]) assert.throws(() => stroke.moveTo(5, 5, bad), { message: 'Pressure is not a number' });
    assert.ok(stroke.getBuffer().every((b) => b === 0));
    stroke.dispose();
  });

  test('the stroke settings gain their pressure dynamics and the brush key joins the pixel-snap text', () => {
    const settings = { opacity: 1 };
    const p = preset();
    const plain = new BrushStroke(p, [], [], settings, 0, 0, rect);
    assert.deepEqual(settings.pressureDynamics, [false, true]);
    assert.equal(plain.brushCacheKey, `${JSON.stringify(p)}undefined`);
    const snapped = new BrushStroke(p, [], [], { pixelSnap: true }, 0, 0, rect);
    assert.equal(snapped.brushCacheKey, `${JSON.stringify(p)}true`);
    const frozen = new BrushStroke(p, [], [], Object.freeze({ opacity: 1 }), 0, 0, rect);
    plain.dispose();
    snapped.dispose();
    frozen.dispose();
  });

  test('the buffer view is read again after the engine memory grows', () => {
    const stroke = new BrushStroke(preset(), [], [], {}, 0, 0, rect, new Uint8Array(96 * 64 * 4));
    stroke.moveTo(30, 30);
    const early = stroke.getBuffer();
    assert.equal(early[(30 * 96 + 30) * 4 + 3], 255);
    // A large stroke grows the engine's memory, which detaches earlier views.
    const big = new BrushStroke(preset(), [], [], {}, 0, 0, { x: 0, y: 0, width: 6000, height: 6000 });
    big.getBuffer();
    big.dispose();
    assert.equal(early.length, 0);
    assert.equal(stroke.getBuffer()[(30 * 96 + 30) * 4 + 3], 255);
    stroke.dispose();
  });

  test('a scratch buffer of another size, or a buffer too large, fails', () => {
    assert.throws(() => new BrushStroke(preset(), [], [], {}, 0, 0, rect, new Uint8Array(12)), {
      message: 'BrushStroke: the scratch buffer does not match the rectangle',
    });
    assert.throws(() => new BrushStroke(preset(), [], [], {}, 0, 0, { x: 0, y: 0, width: 1e5, height: 1e5 }), {
      message: 'BrushStroke: the buffer rectangle is too large',
    });
    assert.throws(() => new BrushStroke({ Brsh: { t: 'Objc', v: {} } }, [], [], {}, 0, 0, rect), {
      message: 'BrushStroke: the preset has no tip diameter',
    });
  });

  // One stroke through the points; answers the dabs it placed (the hook's
  // calls less the one per accepted lineTo), a copy of its pixels and its
  // dirty bounds.
  function strokeThrough(changes, points, pressure = 1) {
    const stroke = new BrushStroke(preset(changes), [], [], {}, 0, 0, rect);
    let hooks = 0;
    stroke.onSegmentBounds = () => hooks++;
    stroke.moveTo(points[0][0], points[0][1], pressure);
    let accepted = 0;
    for (const [x, y] of points.slice(1)) {
      stroke.lineTo(x, y, pressure);
      accepted += Number.isFinite(x) && Number.isFinite(y);
    }
    stroke.finish();
    const out = { dabs: hooks - accepted, pixels: stroke.getBuffer().slice(), dirty: stroke.getDirtyBounds() };
    stroke.dispose();
    return out;
  }
  // The painted pixels: how many, and their bounds read from the buffer itself.
  function painted(pixels) {
    let count = 0;
    let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
    for (let i = 3; i < pixels.length; i += 4) {
      if (!pixels[i]) continue;
      const x = ((i - 3) / 4) % rect.width;
      const y = Math.floor((i - 3) / 4 / rect.width);
      count++;
      [left, top, right, bottom] = [Math.min(left, x), Math.min(top, y), Math.max(right, x + 1), Math.max(bottom, y + 1)];
    }
    return { count, left, top, right, bottom };
  }
  const inside = (area, r) => area.left >= r.x && area.top >= r.y && area.right <= r.x + r.width && area.bottom <= r.y + r.height;

  test('hostile coordinates and diameters finish with bounded dabs, painting what a sane stroke paints', () => {
    pinDitherSeed(11);
    try {
      // A point far off along the row paints the row as a near one does: dabs
      // 3.75 px apart from x = 10 that reach the buffer (24 have their centre
      // in it), the far ones skipped.
      const far = strokeThrough({}, [[10, 20], [1e15, 20]]);
      const near = strokeThrough({}, [[10, 20], [400, 20]]);
      assert.ok(far.dabs >= 24 && far.dabs <= 40, `${far.dabs} dabs`);
      assert.deepEqual(far.pixels, near.pixels);
      const row = painted(far.pixels);
      // A 15 px round tip along y = 20 from x = 10 to past the buffer's edge.
      for (const [edge, want] of [['left', 2.5], ['top', 12.5], ['right', 96], ['bottom', 27.5]]) {
        assert.ok(Math.abs(row[edge] - want) <= 1, `${edge} ${row[edge]}`);
      }
      assert.ok(inside(row, far.dirty));

      // Points at ±1e300 and not-a-number between two sane ones: a bounded
      // number of dabs, both sane points painted, and nothing outside the
      // bounds the stroke reports.
      const wild = strokeThrough({}, [[10, 10], [1e15, 10], [-1e300, 1e300], [NaN, 3], [50, 50]]);
      assert.ok(wild.dabs > 10 && wild.dabs <= 2000, `${wild.dabs} dabs`);
      const wildArea = painted(wild.pixels);
      assert.ok(wildArea.count < rect.width * rect.height / 2 && inside(wildArea, wild.dirty));
      for (const [x, y] of [[10, 10], [50, 50]]) assert.equal(wild.pixels[(y * rect.width + x) * 4 + 3], 255, `${x},${y}`);

      // A diameter of 0 places its dabs at the shortest step and paints nothing.
      const none = strokeThrough({ diameter: 0 }, [[0, 0], [90, 60]]);
      assert.ok(none.dabs > 0 && none.dabs <= 1100, `${none.dabs} dabs`);
      assert.equal(painted(none.pixels).count, 0);

      // An enormous diameter is capped at 3000 px: the start dab and one every
      // 750 px (25 % of 3000), each covering the whole buffer.
      const huge = strokeThrough({ diameter: 1e9 }, [[0, 0], [9000, 60]]);
      assert.equal(huge.dabs, 1 + Math.floor(Math.hypot(9000, 60) / 750));
      assert.ok(huge.pixels.every((b, i) => i % 4 !== 3 || b === 255));

      // A spacing of 0 is spaced as the editors' least, 1 %: 0.15 px apart.
      const tight = strokeThrough({ Spcn: 0 }, [[0, 0], [90, 60]]);
      const least = strokeThrough({ Spcn: 1 }, [[0, 0], [90, 60]]);
      assert.equal(tight.dabs, least.dabs);
      assert.ok(Math.abs(tight.dabs - Math.hypot(90, 60) / 0.15) <= 2, `${tight.dabs} dabs`);
      assert.deepEqual(tight.pixels, least.pixels);
    } finally {
      pinDitherSeed(null);
    }
  });
});

describe('the statics', () => {
  test('the random sequence, the tangent rule, colours and modes', () => {
    assert.deepEqual([1, 2, 3].map(BrushStroke.hashRandSeed), [0.5709932786818313, 0.5281594710445089, 0.181392561280284]);
    assert.equal(BrushStroke.hashRandSeed(123456789), 0.6878527812870014);
    const t = BrushStroke.cubicBezierBounds({ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 });
    assert.deepEqual([t.x, t.y], [0.35, 0]);
    const none = BrushStroke.cubicBezierBounds({ x: 3, y: 4 }, { x: 1, y: 1 }, { x: 3, y: 4 });
    assert.deepEqual([none.x, none.y], [0, 0]);
    assert.deepEqual(BrushStroke.colorIntToRgb(0xff8000), { h: 1, l: 128 / 255, O: 0 });
    assert.deepEqual([BrushStroke.MODE_PENCIL, BrushStroke.MODE_BLUR, BrushStroke.MODE_SHARPEN, BrushStroke.MODE_SMUDGE], ['0', '1', '2', '3']);
    const table = BrushStroke.buildSmoothnessTable(0);
    assert.equal(table[0].length, 8000);
    assert.deepEqual(table.slice(1), [0, 8000]);
    assert.ok(BrushStroke.smoothnessCache.hardness.includes(0));
    assert.equal(BrushStroke.brushSoftness(0.1, 0.5), 1);
  });

  test('the tip raster and the cache’s matching across sub-pixel offsets', () => {
    const shape = BrushStroke.buildBrushShape(preset({ diameter: 100, Hrdn: 0 }), []);
    assert.deepEqual(shape.shapeRect, new Rect(0, 0, 155, 155));
    assert.ok(shape.rgbaBuffer.every((b, i) => i % 4 !== 3 || b < 255));
    const p = preset({ diameter: 20 });
    p.Nm.v = 'sub-pixel test';
    const stroke = new BrushStroke(p, [], [], {}, 0, 0, rect);
    const at = (tx) => new Matrix2D().translate(-12, -12).scale(1 / 1.2, 1 / 1.2).translate(tx, 20);
    const first = stroke.fetchBrushStamp(at(10.9), { x: 10.9, y: 20 });
    const wrapped = stroke.fetchBrushStamp(at(11.05), { x: 11.05, y: 20 });
    const apart = stroke.fetchBrushStamp(at(11.4), { x: 11.4, y: 20 });
    const bucket = BrushStroke.stampCache[0];
    assert.equal(bucket.brushCacheKey, stroke.brushCacheKey);
    assert.equal(bucket.stamps.length, 2);
    assert.deepEqual(wrapped.baseRect, first.baseRect);
    assert.ok(BrushStroke.matricesSimilar(first.stampMatrix, apart.stampMatrix));
    const offset = (tx) => BrushStroke.subpixelOffset(at(tx).tx, at(tx).ty);
    assert.ok(Math.abs(offset(10.9).x - 0.9) < 1e-9 && Math.abs(offset(11.05).x - 0.05) < 1e-9);
    assert.ok(Math.abs(BrushStroke.subpixelDist(offset(10.9), offset(11.05)) - 0.15) < 1e-9);
    stroke.dispose();
  });

  test('the one-dab stamp and the outline cursor', () => {
    const [buffer, r, diameter] = BrushStroke.createBrushStamp(preset(), [], 0);
    assert.deepEqual([r, diameter], [new Rect(0, 0, 19, 19), 15]);
    assert.deepEqual([...buffer.subarray((9 * 19 + 9) * 4, (9 * 19 + 9) * 4 + 4)], [255, 0, 32, 255]);
    for (const [d, forced, crosshair] of [[2, false, true], [30, false, false], [30, true, true]]) {
      const glyph = BrushStroke.createCursorGlyph(preset({ diameter: d }), [], 1, forced);
      const w = glyph.boundsRect.width;
      const m = Math.floor(w / 2);
      const at = (x, y) => [...glyph.pixelSource.subarray((y * w + x) * 4, (y * w + x) * 4 + 4)];
      assert.deepEqual([glyph.hotspot.x, glyph.hotspot.y], [w / 2, w / 2]);
      assert.equal(at(m + 5, m).join() === '0,0,0,255', crosshair, `${d} ${forced}`);
    }
  });
});

describe('the golden strokes', () => {
  const scenario = JSON.parse(fs.readFileSync(path.join(root, 'src-engine/tests/brush_golden_stroke.json'), 'utf8'));
  const golden = fs.readFileSync(path.join(root, 'src-engine/tests/brush_golden_stroke.rgba'));

  function paint() {
    const results = [];
    for (const s of scenario.strokes) {
      const scratch = s.over === undefined ? undefined : results[s.over].slice();
      const stroke = new BrushStroke(s.preset, [], [], { ...s.settings }, s.foreground, s.background, scenario.rect, scratch);
      stroke.moveTo(...s.path[0]);
      for (const p of s.path.slice(1)) stroke.lineTo(...p);
      stroke.finish();
      results.push(stroke.getBuffer().slice());
      stroke.dispose();
    }
    return results;
  }

  test('painted in wasm with the pinned seed they give the native build’s bytes', () => {
    pinDitherSeed(scenario.seed);
    const results = paint();
    pinDitherSeed(null);
    const all = Buffer.concat(results);
    assert.equal(all.length, golden.length);
    let differing = 0;
    for (let i = 0; i < all.length; i++) differing += all[i] !== golden[i];
    assert.equal(differing, 0);
  });

  test('without the pin the colours are the same and the alpha differs by its rounding', () => {
    const [free] = paint();
    let differing = 0;
    for (let i = 0; i < free.length; i += 4) {
      assert.deepEqual([...free.subarray(i, i + 3)], [...golden.subarray(i, i + 3)]);
      differing += free[i + 3] !== golden[i + 3];
    }
    assert.ok(differing > 0);
  });
});

// A stand-in 2D context that records what is drawn.
function fakeSurface() {
  const calls = [];
  const ctx = new Proxy(
    {
      createRadialGradient: (...args) => {
        const g = { args, stops: [] };
        g.addColorStop = (at, colour) => g.stops.push([at, colour]);
        calls.push(['gradient', g]);
        return g;
      },
      createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    },
    {
      get(target, key) {
        if (key in target) return target[key];
        return (...args) => calls.push([key, ...args]);
      },
      set(target, key, value) {
        calls.push([`${String(key)}=`, value]);
        return true;
      },
    },
  );
  const canvas = { width: 0, height: 0, toDataURL: (type) => `data:${type};fake` };
  BrushStroke.offscreenCanvas = canvas;
  BrushStroke.renderCtx = ctx;
  return { calls, canvas };
}

describe('the thumbnail', () => {
  test('a preset without a diameter is a grey field; a tip the engine cannot draw shows its diameter', () => {
    const { calls, canvas } = fakeSurface();
    const noDiameter = preset();
    delete noDiameter.Brsh.v.diameter;
    assert.equal(BrushStroke.renderPreview(noDiameter, [], [], 30, 40, 36), 'data:image/png;fake');
    assert.deepEqual([canvas.width, canvas.height], [36, 40]);
    assert.deepEqual(calls, [['fillStyle=', 'rgba(0,0,0,0.15)'], ['fillRect', 0, 0, 36, 40]]);
    calls.length = 0;
    const dtips = preset({ diameter: 25.5 });
    dtips.Brsh.v.classID = 'dTips';
    BrushStroke.renderPreview(dtips, [], [], 30, 40);
    assert.deepEqual(calls.filter(([k]) => k === 'fillText'), [['fillText', '25.5', 15, 38]]);
    assert.equal(calls.some(([k]) => k === 'gradient' || k === 'putImageData'), false);
    calls.length = 0;
    BrushStroke.renderPreview(dtips, [], [], 30, 40);
    assert.deepEqual(calls[0], ['clearRect', 0, 0, 30, 40]);  // the same size again: cleared
  });

  test('a computed tip is a radial gradient turned, flattened and sized to the tip', () => {
    const { calls } = fakeSurface();
    BrushStroke.renderPreview(preset({ diameter: 12, Hrdn: 50, Angl: 30, Rndn: 40 }), [], [], 40, 50);
    const [, gradient] = calls.find(([k]) => k === 'gradient');
    assert.deepEqual(gradient.args, [0, 0, 0, 0, 0, 6.5]);
    assert.deepEqual(gradient.stops, [[0.45, 'rgba(0,0,0,1)'], [(0.5 + 0.45) / 1.5, 'rgba(0,0,0,.5)'], [1, 'rgba(0,0,0,0)']]);
    assert.deepEqual(calls.find(([k]) => k === 'translate'), ['translate', 20, 20]);
    assert.ok(Math.abs(calls.find(([k]) => k === 'rotate')[1] + Math.PI / 6) < 1e-12);
    const [, sx, sy] = calls.find(([k]) => k === 'scale');
    assert.ok(sx === 1 && Math.abs(sy - 0.46) < 1e-12);
    assert.deepEqual(calls.find(([k]) => k === 'fillRect'), ['fillRect', -6.5, -6.5, 13, 13]);
  });

  test('a sampled tip is the first mip level that fits, kept on the sample', () => {
    const { calls } = fakeSurface();
    const channel = new Uint8Array(64 * 32).fill(200);
    const sample = { id: 'tip-1', boundsRect: new Rect(0, 0, 64, 32), channel };
    const sampled = BrushPresetUtil.getDefaultBrushDescriptor('tip-1');
    BrushStroke.renderPreview(sampled, [sample], [], 40, 50);
    assert.equal(sample.mipChain.length, 12);  // 64×32 down to 2×1
    const [, image, x, y] = calls.find(([k]) => k === 'putImageData');
    assert.deepEqual([image.width, image.height, x, y], [32, 16, 4, 12]);
    assert.deepEqual([...image.data.subarray(0, 4)], [0, 0, 0, 200]);
    const chain = sample.mipChain;
    BrushStroke.renderPreview(sampled, [sample], [], 40, 50);
    assert.equal(sample.mipChain, chain);
  });
});
