// The outline cursor: while a drag on the picture would paint, the brush's
// outline at the view's zoom follows the pointer over the view canvas (a
// small brush gets a crosshair with it), drawn again when the brush, the zoom
// or the device pixel ratio changes.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { BrushStroke } from '../../features/brush/brush-stroke.js';
import { activeBrush, brushPaints } from './paint-glue.js';

// An outline wider than this many view sides could only show a piece of
// itself at a time, from a glyph far larger than the view: the pointer shows
// a plain crosshair instead.
const MAX_VIEW_SIDES = 2;

export class BrushCursor {
  #key = null;
  #glyph = null;
  #pointer = null;

  // view: the document view, whose parent is the controller once it is built.
  constructor(view) {
    this.view = view;
    this.el = makeElement('canvas', 'qv-brush-cursor');
    this.el.hidden = true;
    this.el.setAttribute('aria-hidden', 'true');
    const host = view.canvasHost;
    host.append(this.el);
    const track = (e) => {
      this.#pointer = { x: e.clientX, y: e.clientY, target: e.target };
      this.refresh();
    };
    host.addEventListener('pointermove', track);
    host.addEventListener('pointerdown', track);
    host.addEventListener('pointerleave', () => {
      this.#pointer = null;
      this.refresh();
    });
  }

  // Follows the pointer, and the brush and zoom; also called once a frame,
  // so that a brush chosen while the pointer rests shows at once.
  refresh() {
    const app = this.view.parent;
    const tab = app?.documentTabs?.current;
    const pointer = this.#pointer;
    const scale = tab?.placement?.scale;
    if (!pointer || !tab?.el || pointer.target !== tab.el || !(scale > 0) || !brushPaints(app)) {
      this.#show(tab, null);
      return;
    }
    const ratio = getDevicePixelRatio();
    const { preset, samples } = activeBrush(app);
    const key = `${scale} ${ratio} ${Math.max(tab.el.width, tab.el.height)} ${JSON.stringify(preset?.Brsh ?? null)}`;
    if (key !== this.#key || preset !== this.#glyph?.preset) {
      this.#key = key;
      this.#glyph = this.#draw(preset, samples, scale, ratio, Math.max(tab.el.width, tab.el.height));
    }
    this.#show(tab, this.#glyph?.canvas ? this.#glyph : null);
    if (!this.#glyph?.canvas) return;
    // The hotspot over the middle of the pointer's pixel, the glyph's pixels
    // on the device's (between them it would be drawn blurred).
    const box = this.view.canvasHost.getBoundingClientRect();
    const { hotspot } = this.#glyph;
    const at = (client, origin, spot) => Math.round((client - origin) * ratio + 0.5 - spot) / ratio;
    this.el.style.transform = `translate(${at(pointer.x, box.left, hotspot.x)}px, ${at(pointer.y, box.top, hotspot.y)}px)`;
  }

  // The glyph for the brush at the view's scale, or a glyph without a canvas
  // where the pointer shows a crosshair (an outline too large to draw, or a
  // brush the engine refuses).
  #draw(preset, samples, scale, ratio, viewSide) {
    const diameter = Number(preset?.Brsh?.v?.diameter?.v?.val);
    if (!(diameter * scale <= MAX_VIEW_SIDES * viewSide)) return { preset, canvas: false };
    let glyph;
    try {
      glyph = BrushStroke.createCursorGlyph(preset, samples, scale, false);
    } catch (err) {
      console.warn('Quillavent: the brush outline could not be drawn', err);
      return { preset, canvas: false };
    }
    const { width, height } = glyph.boundsRect;
    const el = this.el;
    el.width = width;
    el.height = height;
    el.style.width = `${width / ratio}px`;
    el.style.height = `${height / ratio}px`;
    const pixels = glyph.pixelSource;
    el.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, width * height * 4), width, height), 0, 0);
    return { preset, canvas: true, hotspot: glyph.hotspot };
  }

  // The outline over the view, hiding the pointer's own arrow; or none, with
  // a crosshair while the brush would still paint.
  #show(tab, glyph) {
    this.el.hidden = !glyph;
    if (!tab?.el) return;
    const painting = !!this.#pointer && this.#pointer.target === tab.el && brushPaints(this.view.parent);
    tab.el.style.cursor = glyph ? 'none' : painting ? 'crosshair' : '';
  }
}
