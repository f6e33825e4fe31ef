// A document's view: its composite drawn into the canvas host at the window's
// device pixel ratio, one document pixel to one device pixel, centred, and
// scaled down to fit when it is larger than the view. The view keeps pixels
// of its own size only: the engine draws what the composite shows there (over
// the checkerboard that stands for transparency), region by region as the
// composite changes.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { Rect } from '../../core/rect.js';
import { drawViewOf, releaseBuffer, viewAreaOf, viewSourceOf } from '../../engine/compositing/pixel-buffers.js';

const CHECKER_PX = 8;
// The composite reaches the engine a band of rows at a time, so that drawing
// a large picture takes no more of the engine's heap than this; bands are
// large, as each is a call whose set-up costs as much as many rows.
const BAND_BYTES = 8 << 20;

// Where a width × height image sits in a view of viewWidth × viewHeight device
// pixels: whole-pixel offsets, never enlarged.
export function fitImageInView(width, height, viewWidth, viewHeight) {
  if (!(width > 0 && height > 0 && viewWidth > 0 && viewHeight > 0)) return { scale: 0, rect: new Rect() };
  const scale = Math.min(1, viewWidth / width, viewHeight / height);
  const w = scale === 1 ? width : Math.max(1, Math.round(width * scale));
  const h = scale === 1 ? height : Math.max(1, Math.round(height * scale));
  return { scale, rect: new Rect(Math.floor((viewWidth - w) / 2), Math.floor((viewHeight - h) / 2), w, h) };
}

// Joining two pieces to draw costs drawing the pixels between them, and
// saves the calls into the engine for one piece: about this many pixels.
const JOIN_WASTE_PX = 32768;

// Pieces of a change to draw, fewer: two join when their bounds hold at most
// JOIN_WASTE_PX pixels that neither holds (and the joined piece is tried
// again), so that pieces that overlap or touch are drawn together, and pieces
// far apart (the tiles along a diagonal stroke) without the space between.
function mergeAreas(areas) {
  const out = [];
  const waste = (a, b) => a.union(b).area() - a.area() - b.area() + a.intersect(b).area();
  for (const area of areas) {
    if (area.isEmpty()) continue;
    let a = area;
    for (let i = 0; i < out.length; ) {
      if (waste(out[i], a) <= JOIN_WASTE_PX) {
        a = out[i].union(a);
        out.splice(i, 1);
        i = 0;
      } else {
        i++;
      }
    }
    out.push(a);
  }
  return out;
}

// The view canvas, one for all documents: while a document is current it
// shows that document. Drawn only by putImageData, so its backing store is
// plain memory, with no accelerated surface and its copies.
export function createViewCanvas() {
  const el = makeElement('canvas', 'qv-canvas-view');
  el.getContext('2d', { willReadFrequently: true });
  return el;
}

export class CanvasTab {
  // The document's size when the view was last drawn whole.
  #drawnSize = '';

  constructor(doc) {
    this.doc = doc;
    // The view canvas while the document is current, else null.
    this.el = null;
    this.ctx = null;
    // The picture as the view shows it: the placement's pixels, opaque. Kept
    // while another document is current, so coming back draws at once.
    this.imageData = null;
    this.needsDraw = true;
    this.placement = { scale: 0, rect: new Rect() };
  }

  // Shows the document in the view canvas (a createViewCanvas() in host).
  attach(host, canvas) {
    if (canvas.parentElement !== host) host.append(canvas);
    this.el = canvas;
    this.ctx = canvas.getContext('2d', { willReadFrequently: true });
    this.needsDraw = true;
  }

  detach() {
    this.el = null;
    this.ctx = null;
  }

  // The tab is closed: its pixels go now, not whenever the page's memory is
  // next collected.
  dispose() {
    this.detach();
    if (this.imageData) releaseBuffer(this.imageData.data);
    this.imageData = null;
    this.doc = null;
  }

  // Once per frame for the current document: draws what was recomposited, or
  // everything when the view changed.
  update() {
    if (!this.el) return;
    const parts = this.doc.takeDisplayParts();
    const changed = this.doc.takeDisplayRect();
    // A new view size, or a document turned or resized, moves the picture.
    if (this.#sizeView() || this.#drawnSize !== `${this.doc.width}x${this.doc.height}`) this.needsDraw = true;
    if (this.needsDraw) this.#draw(changed);
    else if (changed) this.#redraw(changed, parts);
  }

  // The whole view: drawn anew when the picture's place in it changed, else
  // from the pixels it keeps, brought up to date in `changed`.
  #draw(changed) {
    this.needsDraw = false;
    const { ctx, el, doc } = this;
    const placement = fitImageInView(doc.width, doc.height, el.width, el.height);
    const size = `${doc.width}x${doc.height}`;
    const moved = !placement.rect.equals(this.placement.rect) || size !== this.#drawnSize;
    this.#drawnSize = size;
    this.placement = placement;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, el.width, el.height);
    const r = placement.rect;
    if (r.isEmpty() || !doc.compositeBuffer) {
      if (this.imageData) releaseBuffer(this.imageData.data);
      this.imageData = null;
      return;
    }
    if (moved || !this.imageData) {
      if (this.imageData) releaseBuffer(this.imageData.data);
      this.imageData = new ImageData(r.width, r.height);
      this.#render(r);
    } else if (changed) {
      this.#render(viewAreaOf(doc.width, doc.height, r, changed));
    }
    ctx.putImageData(this.imageData, r.x, r.y);
  }

  // The part of the view a change of the composite in `region` touches: the
  // view pixels of each changed part, when the composite names them.
  #redraw(region, parts) {
    if (!this.imageData) {
      this.#draw(region);
      return;
    }
    const { doc } = this;
    const r = this.placement.rect;
    // Joined before they are mapped: each piece costs the engine calls that map it.
    const areas = mergeAreas(parts ?? [region]).map((part) => viewAreaOf(doc.width, doc.height, r, part));
    if (areas.length === 0) return;
    for (const area of areas) this.#render(area);
    const all = areas.reduce((u, a) => u.union(a));
    this.ctx.putImageData(this.imageData, r.x, r.y, all.x - r.x, all.y - r.y, all.width, all.height);
  }

  // Draws the view pixels of `area` into imageData, a band of rows at a time,
  // each band handed the composite's pixels it reads (and no others), so that
  // redrawing a small change of a large picture costs that change.
  #render(area) {
    const { doc } = this;
    const pixels = doc.compositeBuffer;
    const r = this.placement.rect;
    const columns = viewSourceOf(doc.width, doc.height, r, area);
    const rowsPerBand = Math.max(1, Math.floor(((BAND_BYTES / (columns.width * 4)) * r.height) / doc.height));
    const out = this.imageData.data;
    const outRow = r.width * 4;
    // A band as wide as the view is drawn in place; a narrower one beside it.
    const target = area.width === r.width ? null : new Uint8Array(area.width * Math.min(rowsPerBand, area.height) * 4);
    for (let y = area.y; y < area.y + area.height; y += rowsPerBand) {
      const band = new Rect(area.x, y, area.width, Math.min(rowsPerBand, area.y + area.height - y));
      const rows = viewSourceOf(doc.width, doc.height, r, band);
      if (!target) {
        const view = out.subarray((band.y - r.y) * outRow, (band.y + band.height - r.y) * outRow);
        drawViewOf(pixels, doc.width, doc.height, rows, view, new Rect(r.x, band.y, r.width, band.height), r, band, CHECKER_PX);
        continue;
      }
      const part = target.subarray(0, band.area() * 4);
      drawViewOf(pixels, doc.width, doc.height, rows, part, band, r, band, CHECKER_PX);
      for (let row = 0; row < band.height; row++) {
        out.set(part.subarray(row * band.width * 4, (row + 1) * band.width * 4), (band.y + row - r.y) * outRow + (band.x - r.x) * 4);
      }
    }
  }

  // Keeps the backing store at the host's size in device pixels; answers
  // whether it changed.
  #sizeView() {
    const host = this.el.parentElement;
    if (!host) return false;
    const ratio = getDevicePixelRatio();
    const cssWidth = host.clientWidth;
    const cssHeight = host.clientHeight;
    const width = Math.round(cssWidth * ratio);
    const height = Math.round(cssHeight * ratio);
    if (width === this.el.width && height === this.el.height) return false;
    this.el.width = width;
    this.el.height = height;
    this.el.style.width = `${cssWidth}px`;
    this.el.style.height = `${cssHeight}px`;
    return true;
  }

  // The document's rectangle in the page's CSS pixels, for tests and hit testing.
  imageRectInPage() {
    const box = this.el.getBoundingClientRect();
    const ratio = this.el.width / Math.max(1, box.width) || 1;
    const r = this.placement.rect;
    return { x: box.left + r.x / ratio, y: box.top + r.y / ratio, width: r.width / ratio, height: r.height / ratio, scale: this.placement.scale };
  }
}
