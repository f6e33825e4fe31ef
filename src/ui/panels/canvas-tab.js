// A document's view: its composite drawn into the canvas host at the window's
// device pixel ratio, one document pixel to one device pixel, centred, and
// scaled down to fit when it is larger than the view.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { Rect } from '../../core/rect.js';

const CHECKER_PX = 8;

// Where a width × height image sits in a view of viewWidth × viewHeight device
// pixels: whole-pixel offsets, never enlarged.
export function fitImageInView(width, height, viewWidth, viewHeight) {
  if (!(width > 0 && height > 0 && viewWidth > 0 && viewHeight > 0)) return { scale: 0, rect: new Rect() };
  const scale = Math.min(1, viewWidth / width, viewHeight / height);
  const w = scale === 1 ? width : Math.max(1, Math.round(width * scale));
  const h = scale === 1 ? height : Math.max(1, Math.round(height * scale));
  return { scale, rect: new Rect(Math.floor((viewWidth - w) / 2), Math.floor((viewHeight - h) / 2), w, h) };
}

export class CanvasTab {
  constructor(doc) {
    this.doc = doc;
    this.el = makeElement('canvas', 'qv-canvas-view');
    this.ctx = this.el.getContext('2d');
    // The composite at full size, updated region by region.
    this.image = makeElement('canvas');
    this.imageContext = this.image.getContext('2d');
    this.imageData = null;
    this.needsDraw = true;
    this.placement = { scale: 0, rect: new Rect() };
    this.checker = null;
  }

  attach(host) {
    host.append(this.el);
    this.needsDraw = true;
  }

  detach() {
    this.el.remove();
  }

  // Once per frame for the current document: copies what was recomposited
  // into the full-size image and redraws the view when anything changed.
  update() {
    const doc = this.doc;
    const changed = doc.takeDisplayRect();
    if (changed) this.#copyComposite(changed);
    if (this.#sizeView() || changed) this.needsDraw = true;
    if (this.needsDraw) this.#draw();
  }

  #copyComposite(region) {
    const doc = this.doc;
    const pixels = doc.compositeBuffer;
    if (!pixels) return;
    const length = doc.width * doc.height * 4;
    if (this.image.width !== doc.width || this.image.height !== doc.height) {
      this.image.width = doc.width;
      this.image.height = doc.height;
      this.imageData = null;
    }
    if (!this.imageData || this.imageData.data.buffer !== pixels.buffer) {
      this.imageData = new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, length), doc.width, doc.height);
      region = doc.bounds;
    }
    this.imageContext.putImageData(this.imageData, 0, 0, region.x, region.y, region.width, region.height);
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

  #draw() {
    this.needsDraw = false;
    const { ctx, el, doc } = this;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, el.width, el.height);
    this.placement = fitImageInView(doc.width, doc.height, el.width, el.height);
    const r = this.placement.rect;
    if (r.isEmpty() || !this.imageData) return;
    ctx.fillStyle = this.#checkerPattern();
    ctx.fillRect(r.x, r.y, r.width, r.height);
    ctx.imageSmoothingEnabled = this.placement.scale < 1;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(this.image, 0, 0, doc.width, doc.height, r.x, r.y, r.width, r.height);
  }

  // Transparency shows as the usual grey checkerboard.
  #checkerPattern() {
    if (!this.checker) {
      const tile = makeElement('canvas');
      tile.width = tile.height = CHECKER_PX * 2;
      const c = tile.getContext('2d');
      c.fillStyle = '#ffffff';
      c.fillRect(0, 0, tile.width, tile.height);
      c.fillStyle = '#cccccc';
      c.fillRect(CHECKER_PX, 0, CHECKER_PX, CHECKER_PX);
      c.fillRect(0, CHECKER_PX, CHECKER_PX, CHECKER_PX);
      this.checker = this.ctx.createPattern(tile, 'repeat');
    }
    return this.checker;
  }

  // The document's rectangle in the page's CSS pixels, for tests and hit testing.
  imageRectInPage() {
    const box = this.el.getBoundingClientRect();
    const ratio = this.el.width / Math.max(1, box.width) || 1;
    const r = this.placement.rect;
    return { x: box.left + r.x / ratio, y: box.top + r.y / ratio, width: r.width / ratio, height: r.height / ratio, scale: this.placement.scale };
  }
}
