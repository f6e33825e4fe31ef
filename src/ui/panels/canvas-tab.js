// A document's view: its composite drawn into the canvas host at the window's
// device pixel ratio, one document pixel to one device pixel, centred, and
// scaled down to fit when it is larger than the view. The view keeps pixels
// of its own size only: the engine draws what the composite shows there (over
// the checkerboard that stands for transparency), region by region as the
// composite changes.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { Rect } from '../../core/rect.js';
import { drawView, releaseBuffer, viewAreaOf, viewSourceOf } from '../../engine/compositing/pixel-buffers.js';

const CHECKER_PX = 8;
// The composite reaches the engine a band of rows at a time, so that drawing
// a large picture takes no more of the engine's heap than this.
const BAND_BYTES = 1 << 20;

// Where a width × height image sits in a view of viewWidth × viewHeight device
// pixels: whole-pixel offsets, never enlarged.
export function fitImageInView(width, height, viewWidth, viewHeight) {
  if (!(width > 0 && height > 0 && viewWidth > 0 && viewHeight > 0)) return { scale: 0, rect: new Rect() };
  const scale = Math.min(1, viewWidth / width, viewHeight / height);
  const w = scale === 1 ? width : Math.max(1, Math.round(width * scale));
  const h = scale === 1 ? height : Math.max(1, Math.round(height * scale));
  return { scale, rect: new Rect(Math.floor((viewWidth - w) / 2), Math.floor((viewHeight - h) / 2), w, h) };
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
    const changed = this.doc.takeDisplayRect();
    // A new view size, or a document turned or resized, moves the picture.
    if (this.#sizeView() || this.#drawnSize !== `${this.doc.width}x${this.doc.height}`) this.needsDraw = true;
    if (this.needsDraw) this.#draw(changed);
    else if (changed) this.#redraw(changed);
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

  // The part of the view a change of the composite in `region` touches.
  #redraw(region) {
    if (!this.imageData) {
      this.#draw(region);
      return;
    }
    const r = this.placement.rect;
    const area = viewAreaOf(this.doc.width, this.doc.height, r, region);
    if (area.isEmpty()) return;
    this.#render(area);
    this.ctx.putImageData(this.imageData, r.x, r.y, area.x - r.x, area.y - r.y, area.width, area.height);
  }

  // Draws the view pixels of `area` into imageData, a band of rows at a time,
  // each band handed the composite's rows it reads.
  #render(area) {
    const { doc } = this;
    const pixels = doc.compositeBuffer;
    const r = this.placement.rect;
    const rowBytes = doc.width * 4;
    const rowsPerBand = Math.max(1, Math.floor(((BAND_BYTES / rowBytes) * r.height) / doc.height));
    const out = this.imageData.data;
    const outRow = r.width * 4;
    for (let y = area.y; y < area.y + area.height; y += rowsPerBand) {
      const band = new Rect(area.x, y, area.width, Math.min(rowsPerBand, area.y + area.height - y));
      const rows = viewSourceOf(doc.width, doc.height, r, band);
      const source = pixels.subarray(rows.y * rowBytes, (rows.y + rows.height) * rowBytes);
      const target = out.subarray((band.y - r.y) * outRow, (band.y + band.height - r.y) * outRow);
      const sourceRect = new Rect(0, rows.y, doc.width, rows.height);
      drawView(source, sourceRect, doc.width, doc.height, target, new Rect(r.x, band.y, r.width, band.height), r, band, CHECKER_PX);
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
