// One stroke of a brush preset into an RGBA buffer over a fixed rectangle of
// the document: fed pointer positions with pressure (moveTo, lineTo per move,
// finish), it lays dabs along the smoothed path and applies each in its mode;
// the caller composites the buffer. The stroke, its tip raster, the stamp
// cache and every pixel live in the engine; this class holds the stroke's
// number there and converts values at the door.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { Matrix2D } from '../../core/matrix-2d.js';
import { Point } from '../../core/point.js';
import { Rect } from '../../core/rect.js';
import { getEngine } from '../../core/wasm-engine.js';
import { buildMipPyramidBox, extractChannel } from '../../engine/compositing/pixel-buffers.js';

// Thumbnails past this size are not drawn larger; a page may ask for any.
const MAX_PREVIEW_SIDE = 4096;

// A stroke the page forgets still frees its engine memory.
const forgotten = new FinalizationRegistry((id) => {
  try {
    getEngine().brushStrokeDispose(id);
  } catch {
    // The engine is gone with the page.
  }
});

const tipOf = (preset) => preset?.Brsh?.v ?? null;
const valueOf = (node) => (node?.v !== null && typeof node?.v === 'object' ? node.v.val : node?.v);
const round = (x) => Math.floor(x + 0.5);

// The sample a sampled tip paints with: the last of its id.
function tipSample(preset, samples) {
  const tip = tipOf(preset);
  if (tip?.classID !== 'sampledBrush' || !Array.isArray(samples)) return null;
  const id = tip.sampledData?.v;
  return samples.findLast((s) => s != null && s.id === id) ?? null;
}

// Only that sample crosses into the engine, without its mip chain.
function tipSamples(preset, samples) {
  const s = tipSample(preset, samples);
  return s ? [{ id: s.id, boundsRect: s.boundsRect, channel: s.channel }] : [];
}

function engineSettings(settings) {
  const { opacity, brushMode, smoothing, pixelSnap, pressureDynamics } = settings;
  return { opacity: Number(opacity ?? 1), brushMode, smoothing, pixelSnap, pressureDynamics };
}

// A missing pressure is null; anything else goes as a number (not a number fails in the engine).
const pressureArg = (pressure) => (pressure == null ? null : Number(pressure));
const colourArg = (colour) => Number(colour) >>> 0;
const rectArg = (r) => ({ x: Number(r?.x), y: Number(r?.y), width: Number(r?.width), height: Number(r?.height) });
const pointArg = (p) => ({ x: Number(p?.x), y: Number(p?.y) });

function stampFromEngine(s) {
  const m = s.stampMatrix;
  return {
    rgbaBuffer: s.rgbaBuffer,
    alphaChannel: s.alphaChannel,
    rect: Rect.from(s.rect),
    baseRect: Rect.from(s.baseRect),
    stampMatrix: new Matrix2D(m.a, m.b, m.c, m.d, m.tx, m.ty),
    subpixelOffset: new Point(s.subpixelOffset.x, s.subpixelOffset.y),
    lastUsedAt: s.lastUsedAt,
  };
}

export class BrushStroke {
  static MODE_PENCIL = '0';
  static MODE_BLUR = '1';
  static MODE_SHARPEN = '2';
  static MODE_SMUDGE = '3';

  // The preview surface, made on first use and shared by every thumbnail.
  static offscreenCanvas = null;
  static renderCtx = null;

  #id = 0;
  #hook = null;

  constructor(preset, samples, patterns, strokeSettings, foreground, background, rect, scratchBuffer) {
    const settings = strokeSettings ?? {};
    if (settings.pressureDynamics === undefined && Object.isExtensible(settings)) settings.pressureDynamics = [false, true];
    this.brushDescriptor = preset;
    this.samples = Array.isArray(samples) ? samples : [];
    this.patterns = patterns ?? [];
    this.strokeSettings = settings;
    this.colorInt = foreground;
    this.bgColor = background;
    this.rect = Rect.from(rectArg(rect));
    this.#id = getEngine().brushStrokeCreate(
      JSON.stringify(preset),
      tipSamples(preset, this.samples),
      engineSettings(settings),
      colourArg(foreground),
      colourArg(background),
      rectArg(rect),
      scratchBuffer ?? null,
    );
    forgotten.register(this, this.#id, this);
    // A subclass may define the hook as a method.
    if (typeof this.onSegmentBounds === 'function') this.#installHook();
  }

  #live() {
    if (this.#id === 0) throw new Error('BrushStroke: the stroke was disposed');
    return this.#id;
  }

  // The engine calls the hook with each path segment's rough bounds before it
  // paints it and with each dab's stamp rectangle. It holds the stroke weakly,
  // so that a forgotten stroke can still be collected.
  #installHook() {
    const self = new WeakRef(this);
    getEngine().brushStrokeSetHook(this.#live(), (r) => self.deref()?.onSegmentBounds?.(Rect.from(r)));
  }

  get onSegmentBounds() {
    return this.#hook;
  }

  set onSegmentBounds(hook) {
    this.#hook = typeof hook === 'function' ? hook : null;
    if (this.#hook) this.#installHook();
    else getEngine().brushStrokeSetHook(this.#live(), null);
  }

  // Swaps colour and preset, mid-stroke too: a new brush key and tip raster.
  initBrushState(preset, foreground) {
    getEngine().brushStrokeInit(this.#live(), JSON.stringify(preset), colourArg(foreground), tipSamples(preset, this.samples));
    this.brushDescriptor = preset;
    this.colorInt = foreground;
  }

  moveTo(x, y, pressure) {
    getEngine().brushStrokeMoveTo(this.#live(), Number(x), Number(y), pressureArg(pressure));
  }

  lineTo(x, y, pressure) {
    getEngine().brushStrokeLineTo(this.#live(), Number(x), Number(y), pressureArg(pressure));
  }

  finish() {
    getEngine().brushStrokeFinish(this.#live());
  }

  // The stroke's RGBA pixels over getSelectionRect(): a view into the engine's
  // memory, valid only until the next call into the engine (a stroke call can
  // replace the buffer, and any call can grow the memory, which detaches every
  // view). Read it again after each call; copy what you keep.
  getBuffer() {
    return getEngine().brushStrokeBuffer(this.#live());
  }

  getSelectionRect() {
    return this.rect.clone();
  }

  // The rects of the stroke's pixels it has painted inside `region`, cut to
  // it: a paint stroke built without a buffer paints into tiles, and only
  // those it reached hold anything (a stroke with a buffer answers the region).
  getPaintedTiles(region) {
    return getEngine().brushStrokePaintedTiles(this.#live(), rectArg(region)).map((r) => Rect.from(r));
  }

  // Composites the stroke's pixels inside `region` over pixels the caller
  // lays out, with the normal dithered operation at `opacity`, reading only
  // the painted tiles (unlike getBuffer, this never lays the whole buffer
  // out): fill(view) writes the region's destination pixels (its rows one
  // after another) into the engine's memory, take(view) reads the result from
  // there; no copy is made in between. The views are valid only in the call.
  compositeOver(region, opacity, fill, take) {
    const engine = getEngine();
    const r = Rect.from(rectArg(region));
    const bytes = Math.max(0, r.area()) * 4;
    fill(engine.scratchView(bytes));
    engine.brushStrokeCompositeOverScratch(this.#live(), rectArg(r), Number(opacity));
    take(engine.scratchView(bytes));
  }

  getSegmentBounds() {
    return Rect.from(getEngine().brushStrokeSegmentBounds(this.#live()));
  }

  getDirtyBounds() {
    return Rect.from(getEngine().brushStrokeDirtyBounds(this.#live()));
  }

  // The stamp for a dab matrix and point, with copies of its pixels.
  fetchBrushStamp(matrix, point) {
    return stampFromEngine(getEngine().brushStrokeFetchStamp(this.#live(), matrix, pointArg(point)));
  }

  get brushCacheKey() {
    return getEngine().brushStrokeState(this.#live()).brushCacheKey;
  }

  get randSeed() {
    return getEngine().brushStrokeState(this.#live()).randSeed;
  }

  // Frees the stroke's engine memory; the stroke cannot be used after.
  dispose() {
    if (this.#id === 0) return;
    forgotten.unregister(this);
    getEngine().brushStrokeDispose(this.#id);
    this.#id = 0;
  }

  static hashRandSeed(seed) {
    return getEngine().brushHashRandSeed(Number(seed) | 0);
  }

  // {h: red, l: green, O: blue}, fractions of 0xRRGGBB.
  static colorIntToRgb(colour) {
    return getEngine().brushColorIntToRgb(colourArg(colour));
  }

  static cubicBezierBounds(a, b, c) {
    const t = getEngine().brushCubicBezierBounds(pointArg(a), pointArg(b), pointArg(c));
    return new Point(t.x, t.y);
  }

  static buildBrushShape(preset, samples) {
    const shape = getEngine().brushBuildShape(JSON.stringify(preset), tipSamples(preset, samples));
    return { brushScale: shape.brushScale, shapeRect: Rect.from(shape.shapeRect), rgbaBuffer: shape.rgbaBuffer };
  }

  // [8000 entries, full index, zero index] of a hardness fraction.
  static buildSmoothnessTable(hardness) {
    const [values, full, zero] = getEngine().brushSmoothnessTable(Number(hardness));
    return [Float64Array.from(values), full, zero];
  }

  static brushSoftness(radius, softness) {
    return getEngine().brushSoftness(Number(radius), Number(softness));
  }

  static gaussianFalloff(x) {
    return getEngine().brushGaussianFalloff(Number(x));
  }

  static matricesSimilar(a, b) {
    return getEngine().brushMatricesSimilar(a, b);
  }

  static subpixelOffset(tx, ty) {
    const p = getEngine().brushSubpixelOffset(Number(tx), Number(ty));
    return new Point(p.x, p.y);
  }

  static subpixelDist(a, b) {
    return getEngine().brushSubpixelDist(pointArg(a), pointArg(b));
  }

  // {built: tip rasters drawn in all, byteLength: what the kept ones hold}.
  static get shapeCache() {
    return getEngine().brushShapeCache();
  }

  // The process-wide stamp cache as it stands: buckets most recently used
  // first, each with its stamps' geometry (the pixels stay in the engine).
  static get stampCache() {
    return getEngine()
      .brushStampCache()
      .map((b) => ({
        ...b,
        stamps: b.stamps.map((s) => ({ ...s, rect: Rect.from(s.rect), baseRect: Rect.from(s.baseRect) })),
      }));
  }

  // {hardness: the fractions whose tables are kept, built: tables built in all}.
  static get smoothnessCache() {
    return getEngine().brushSmoothnessCache();
  }

  // The buffer strokes without one of their own share (a view, as getBuffer's).
  static get scratchBuffer() {
    return getEngine().brushScratchBuffer();
  }

  // [RGBA buffer, Rect, stamp diameter]: one dab at `scale` times the brush's
  // size (0 counts as 1), centred in a square raster. The buffer is a copy.
  static createBrushStamp(preset, samples, scale) {
    const [buffer, rect, diameter] = getEngine().brushCreateStamp(JSON.stringify(preset), tipSamples(preset, samples), Number(scale));
    return [buffer, Rect.from(rect), diameter];
  }

  // {pixelSource, boundsRect, hotspot}: the outline cursor at the view's zoom.
  static createCursorGlyph(preset, samples, viewScale, forceCrosshair) {
    const g = getEngine().brushCreateCursorGlyph(
      JSON.stringify(preset),
      tipSamples(preset, samples),
      Number(viewScale),
      !!forceCrosshair,
    );
    return { pixelSource: g.pixelSource, boundsRect: Rect.from(g.boundsRect), hotspot: new Point(g.hotspot.x, g.hotspot.y) };
  }

  // A PNG data URL of the preset's thumbnail laid out in width × height, on a
  // canvas `canvasWidth` wide when given (the picker button draws a 20-wide
  // tip into a 36-wide canvas).
  static renderPreview(preset, samples, patterns, width, height, canvasWidth) {
    const side = (v) => Math.min(MAX_PREVIEW_SIDE, Math.max(0, Math.floor(Number(v)) || 0));
    width = side(width);
    height = side(height);
    const fullWidth = canvasWidth ? side(canvasWidth) : width;
    if (!BrushStroke.offscreenCanvas) {
      BrushStroke.offscreenCanvas = makeElement('canvas');
      BrushStroke.renderCtx = BrushStroke.offscreenCanvas.getContext('2d');
    }
    const canvas = BrushStroke.offscreenCanvas;
    const ctx = BrushStroke.renderCtx;
    if (canvas.width !== fullWidth || canvas.height !== height) {
      canvas.width = fullWidth;
      canvas.height = height;
    } else {
      ctx.clearRect(0, 0, fullWidth, height);
    }
    const tip = tipOf(preset);
    const diameter = valueOf(tip?.diameter);
    if (typeof diameter !== 'number') {
      ctx.fillStyle = 'rgba(0,0,0,0.15)';
      ctx.fillRect(0, 0, fullWidth, height);
      return canvas.toDataURL('image/png');
    }
    const ratio = getDevicePixelRatio();
    ctx.fillStyle = '#000000';
    ctx.font = `${Math.floor(10 * ratio)}px sans-serif`;
    ctx.textAlign = 'center';
    ctx.fillText(String(diameter), width / 2, height - 2);

    const areaWidth = width;
    const areaHeight = height - 10 * ratio;
    const size = Math.min(areaWidth, areaHeight);
    if (tip.classID === 'computedBrush') {
      const hardness = Number(valueOf(tip.Hrdn) ?? 100) / 100;
      ctx.translate(areaWidth / 2, areaHeight / 2);
      ctx.rotate((-Number(valueOf(tip.Angl) ?? 0) * Math.PI) / 180);
      ctx.scale(1, 0.1 + (0.9 * Number(valueOf(tip.Rndn) ?? 100)) / 100);
      const r = Math.max(0, Math.min((0.95 * size) / 2, diameter / 2) + 0.5);
      const gradient = ctx.createRadialGradient(0, 0, 0, 0, 0, r);
      const stop = (at) => Math.min(1, Math.max(0, at));
      gradient.addColorStop(stop(0.9 * hardness), 'rgba(0,0,0,1)');
      gradient.addColorStop(stop((0.5 + 0.9 * hardness) / 1.5), 'rgba(0,0,0,.5)');
      gradient.addColorStop(1, 'rgba(0,0,0,0)');
      ctx.fillStyle = gradient;
      ctx.fillRect(-r, -r, 2 * r, 2 * r);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    } else if (tip.classID === 'sampledBrush') {
      // A sample that is missing or shorter than its rect has no picture.
      const sample = tipSample(preset, samples);
      const bounds = sample && Rect.from(rectArg(sample.boundsRect));
      const usable = bounds && !bounds.isEmpty() && sample.channel?.length >= bounds.area();
      const level = usable && BrushStroke.#previewLevel(sample, areaWidth, areaHeight);
      if (level && level.rect.width > 0 && level.rect.height > 0) {
        const image = ctx.createImageData(level.rect.width, level.rect.height);
        const rgba = new Uint8Array(image.data.length);
        extractChannel(level.channel, rgba, 3);
        image.data.set(rgba);
        ctx.putImageData(image, round((areaWidth - level.rect.width) / 2), round((areaHeight - level.rect.height) / 2));
      }
    }
    return canvas.toDataURL('image/png');
  }

  // The first level of the sample's box mip chain no larger than the area, or
  // the smallest; the chain is made on first use and kept on the sample.
  static #previewLevel(sample, areaWidth, areaHeight) {
    if (!Array.isArray(sample.mipChain)) {
      sample.mipChain = buildMipPyramidBox([sample.channel, Rect.from(sample.boundsRect)]);
    }
    const chain = sample.mipChain;
    let pick = null;
    for (let i = 0; i + 1 < chain.length; i += 2) {
      pick = { channel: chain[i], rect: chain[i + 1] };
      if (pick.rect.width <= areaWidth && pick.rect.height <= areaHeight) break;
    }
    return pick;
  }
}
