// Thumbnails the pickers show: brush tips, gradient strips, pattern tiles and
// shape silhouettes, as ImageData a cell puts into its canvas at once (an
// image from a data URL would show a frame later). Each preset's picture is
// drawn once per size and kept for as long as the preset object lives.
import { makeElement } from '../../core/dom.js';
import { BrushStroke } from '../../features/brush/brush-stroke.js';
import { hsvToRgb } from '../../engine/compositing/color-math.js';

const drawn = new WeakMap();

// The picture of `item` under `key` (its size, and whatever else it depends
// on), drawing it the first time.
export function cachedThumbnail(item, key, draw) {
  if (item === null || typeof item !== 'object') return draw();
  let sizes = drawn.get(item);
  if (!sizes) drawn.set(item, (sizes = new Map()));
  let url = sizes.get(key);
  if (url === undefined) {
    url = draw();
    sizes.set(key, url);
  }
  return url;
}

let surface = null;
function canvasOf(width, height) {
  if (!surface) {
    const canvas = makeElement('canvas');
    surface = { canvas, ctx: canvas.getContext('2d') };
  }
  surface.canvas.width = width;
  surface.canvas.height = height;
  return surface.ctx;
}

const picture = () => surface.ctx.getImageData(0, 0, surface.canvas.width, surface.canvas.height);

// Puts a picture into a canvas of its size.
export function showThumbnail(canvas, image) {
  if (!image) return;
  if (canvas.width !== image.width) canvas.width = image.width;
  if (canvas.height !== image.height) canvas.height = image.height;
  canvas.getContext('2d').putImageData(image, 0, 0);
}

const CHECKER = ['#ffffff', '#cccccc'];
function checker(ctx, width, height, cell = 6) {
  for (let y = 0; y < height; y += cell) {
    for (let x = 0; x < width; x += cell) {
      ctx.fillStyle = CHECKER[((x + y) / cell) % 2];
      ctx.fillRect(x, y, cell, cell);
    }
  }
}

const valueOf = (node) => (node?.v !== null && typeof node?.v === 'object' ? node.v.val : node?.v);
const numberOf = (node, fallback = 0) => {
  const n = Number(valueOf(node));
  return Number.isFinite(n) ? n : fallback;
};
const byte = (v) => Math.min(255, Math.max(0, Math.round(v)));
const listItems = (node) => (Array.isArray(node?.v) ? node.v.map((item) => item?.v).filter((v) => v && typeof v === 'object') : []);

// [r, g, b] bytes of a descriptor colour; foreground stops take `foreground`.
export function descriptorColour(colour, foreground = 0) {
  const c = colour ?? {};
  switch (c.classID) {
    case 'RGBC':
      return [byte(numberOf(c.Rd)), byte(numberOf(c.Grn)), byte(numberOf(c.Bl))];
    case 'HSBC': {
      const { h, l, O } = hsvToRgb((((numberOf(c.H) % 360) + 360) % 360) / 360, numberOf(c.Strt) / 100, numberOf(c.Brgh) / 100);
      return [byte(h * 255), byte(l * 255), byte(O * 255)];
    }
    case 'Grsc': {
      const g = byte(255 * (1 - numberOf(c.Gry) / 100));
      return [g, g, g];
    }
    case 'CMYC': {
      const k = 1 - numberOf(c.Blck) / 100;
      return [c.Cyn, c.Mgnt, c.Ylw].map((v) => byte(255 * (1 - numberOf(v) / 100) * k));
    }
    case 'LbCl': {
      const g = byte((numberOf(c.Lmnc) / 100) * 255);
      return [g, g, g];
    }
    default:
      return [(foreground >> 16) & 255, (foreground >> 8) & 255, foreground & 255];
  }
}

// Canvas colour stops from a gradient's stop list: locations 0 to 4096, and a
// midpoint (percent of the way to the next stop) where the two mix half and half.
function stopsOf(stops, mix) {
  const sorted = stops
    .map((s) => ({ at: Math.min(1, Math.max(0, numberOf(s.Lctn) / 4096)), mid: numberOf(s.Mdpn, 50) / 100, value: s.value }))
    .sort((a, b) => a.at - b.at);
  const out = [];
  sorted.forEach((s, i) => {
    out.push([s.at, s.value]);
    const next = sorted[i + 1];
    if (next && s.mid > 0 && s.mid < 1 && s.mid !== 0.5) out.push([s.at + (next.at - s.at) * s.mid, mix(s.value, next.value)]);
  });
  return out;
}

// A gradient descriptor ("Grdn" with Clrs and Trns) as a strip over a checker.
export function drawGradientStrip(gradient, width, height, foreground = 0) {
  const ctx = canvasOf(width, height);
  checker(ctx, width, height);
  const colours = stopsOf(
    listItems(gradient?.Clrs).map((s) => ({ ...s, value: s.Type?.v && Object.values(s.Type.v)[0] === 'BckC' ? [255, 255, 255] : descriptorColour(s.Clr?.v, foreground) })),
    (a, b) => a.map((v, i) => (v + b[i]) / 2),
  );
  const alphas = stopsOf(
    listItems(gradient?.Trns).map((s) => ({ ...s, value: numberOf(s.Opct, 100) / 100 })),
    (a, b) => (a + b) / 2,
  );
  if (colours.length === 0) return picture();
  // The colours at full strength, then their transparency laid over them.
  const strip = makeElement('canvas');
  strip.width = width;
  strip.height = height;
  const s = strip.getContext('2d');
  const fillWith = (stops, style) => {
    const g = s.createLinearGradient(0, 0, width, 0);
    for (const [at, value] of stops) g.addColorStop(at, style(value));
    s.fillStyle = g;
    s.fillRect(0, 0, width, height);
  };
  fillWith(colours, ([r, g, b]) => `rgb(${r},${g},${b})`);
  if (alphas.length > 0) {
    s.globalCompositeOperation = 'destination-in';
    fillWith(alphas, (a) => `rgba(0,0,0,${Math.min(1, Math.max(0, a))})`);
  }
  ctx.drawImage(strip, 0, 0);
  return picture();
}

// A pattern {pixelData: [RGBA bytes, Rect]}: tiled when smaller than the
// thumbnail, else scaled down whole.
export function drawPatternTile(pattern, width, height) {
  const ctx = canvasOf(width, height);
  checker(ctx, width, height);
  const [pixels, rect] = Array.isArray(pattern?.pixelData) ? pattern.pixelData : [];
  const w = Math.trunc(rect?.width);
  const h = Math.trunc(rect?.height);
  if (!(w > 0 && h > 0) || !(pixels?.length >= w * h * 4)) return picture();
  const tile = makeElement('canvas');
  tile.width = w;
  tile.height = h;
  const image = new ImageData(w, h);
  image.data.set(pixels.subarray ? pixels.subarray(0, w * h * 4) : pixels.slice(0, w * h * 4));
  tile.getContext('2d').putImageData(image, 0, 0);
  if (w <= width && h <= height) {
    ctx.fillStyle = ctx.createPattern(tile, 'repeat');
    ctx.fillRect(0, 0, width, height);
  } else {
    const scale = Math.min(width / w, height / h);
    ctx.drawImage(tile, (width - w * scale) / 2, (height - h * scale) / 2, w * scale, h * scale);
  }
  return picture();
}

// Subpaths of path records: a length record (type 0 closed, 3 open) and its knots.
function tracePathRecords(ctx, records, map) {
  let knots = [];
  let closed = false;
  const flush = () => {
    if (knots.length === 0) return;
    const at = (p) => map(p ?? knots[0].anchor);
    ctx.moveTo(...at(knots[0].anchor));
    for (let i = 1; i <= knots.length - (closed ? 0 : 1); i++) {
      const from = knots[i - 1];
      const to = knots[i % knots.length];
      ctx.bezierCurveTo(...at(from.anchorOut ?? from.anchor), ...at(to.cp1 ?? to.anchor), ...at(to.anchor));
    }
    if (closed) ctx.closePath();
    knots = [];
  };
  for (const record of Array.isArray(records) ? records : []) {
    const type = record?.type;
    if (type === 0 || type === 3) {
      flush();
      closed = type === 0;
    } else if ((type === 1 || type === 2 || type === 4 || type === 5) && record.anchor) {
      knots.push(record);
    }
  }
  flush();
}

// A custom shape {pathRecords in the unit square, boundsRect}: its filled
// outline at the shape's own proportions.
export function drawShapeSilhouette(shape, width, height, colour = '#e4e7ec') {
  const ctx = canvasOf(width, height);
  const bw = Number(shape?.boundsRect?.width);
  const bh = Number(shape?.boundsRect?.height);
  const aspect = bw > 0 && bh > 0 ? bw / bh : 1;
  const margin = 3;
  const boxW = Math.max(1, Math.min(width - 2 * margin, (height - 2 * margin) * aspect));
  const boxH = Math.max(1, boxW / aspect);
  const x0 = (width - boxW) / 2;
  const y0 = (height - boxH) / 2;
  ctx.beginPath();
  tracePathRecords(ctx, shape?.pathRecords, (p) => [x0 + Number(p.x) * boxW, y0 + Number(p.y) * boxH]);
  ctx.fillStyle = colour;
  ctx.fill('evenodd');
  return picture();
}

// A brush preset's tip, as the brush engine draws its thumbnails, taken from
// the engine's preview surface.
export function drawBrushTip(preset, store, width, height, canvasWidth) {
  BrushStroke.renderPreview(preset, store?.samples ?? [], store?.patterns ?? [], width, height, canvasWidth);
  const canvas = BrushStroke.offscreenCanvas;
  return BrushStroke.renderCtx.getImageData(0, 0, canvas.width, canvas.height);
}
