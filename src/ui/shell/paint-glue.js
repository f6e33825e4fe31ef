// Painting with the primary pointer button on the open picture: the active
// brush preset (or the default brush), in the foreground colour, into the
// selected pixel layer.
// Each move composites the stroke's buffer over the layer's pixels from before
// the stroke, in the region the move changed, through the engine's dithered
// normal composite; the document is marked modified and redrawn.
import { Rect } from '../../core/rect.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { compositeNormalDithered } from '../../engine/compositing/compositing-ops.js';
import { BrushPresetUtil } from '../../features/brush/brush-presets.js';
import { BrushStroke } from '../../features/brush/brush-stroke.js';

const BLACK = 0x000000;
const WHITE = 0xffffff;

// The pixels of `region` out of an RGBA buffer laid over `rect`, row by row.
function takeRegion(buffer, rect, region) {
  const out = new Uint8Array(region.width * region.height * 4);
  for (let y = 0; y < region.height; y++) {
    const from = ((region.y + y - rect.y) * rect.width + (region.x - rect.x)) * 4;
    out.set(buffer.subarray(from, from + region.width * 4), y * region.width * 4);
  }
  return out;
}

function putRegion(buffer, rect, region, pixels) {
  for (let y = 0; y < region.height; y++) {
    const to = ((region.y + y - rect.y) * rect.width + (region.x - rect.x)) * 4;
    buffer.set(pixels.subarray(y * region.width * 4, (y + 1) * region.width * 4), to);
  }
}

// A mouse presses at 1; pens and touch report their own.
const pressureOf = (e) => (e.pointerType === 'mouse' ? 1 : e.pressure);

class PaintStroke {
  constructor(app, doc, layer) {
    this.doc = doc;
    this.layer = layer;
    this.rect = Rect.from(layer.rect);
    this.before = layer.buffer.slice();
    const store = app.appData?.brushPresets;
    const preset = store?.activeBrushPreset ?? BrushPresetUtil.defaultBrushPreset;
    const color = app.appData?.foregroundColor ?? BLACK;
    this.stroke = new BrushStroke(preset, store?.samples ?? [], store?.patterns ?? [], { opacity: 1 }, color, WHITE, this.rect);
  }

  // The stroke's pixels over the layer's earlier ones, in the region.
  show(region) {
    const r = region.intersect(this.rect);
    if (r.isEmpty()) return;
    const painted = takeRegion(this.before, this.rect, r);
    compositeNormalDithered(takeRegion(this.stroke.getBuffer(), this.rect, r), r, painted, r, r, 1);
    putRegion(this.layer.buffer, this.rect, r, painted);
    if (!this.doc.modified) this.doc.stateChanged = true;
    this.doc.modified = true;
    this.doc.markDirty(r);
  }

  start(point, pressure) {
    this.stroke.moveTo(point.x, point.y, pressure);
    this.show(this.stroke.getSegmentBounds());
  }

  move(points) {
    let changed = new Rect();
    for (const [point, pressure] of points) {
      this.stroke.lineTo(point.x, point.y, pressure);
      changed = changed.union(this.stroke.getSegmentBounds());
    }
    this.show(changed);
  }

  end() {
    this.stroke.finish();
    this.show(this.stroke.getDirtyBounds());
    this.stroke.dispose();
  }
}

// view: the document view, whose parent is the controller once it is built.
export function attachPaintGlue(view) {
  let current = null;
  let pointerId = null;
  const host = view.canvasHost;

  const toDocument = (tab, e) => {
    const r = tab.imageRectInPage();
    const doc = tab.doc;
    return { x: ((e.clientX - r.x) * doc.width) / r.width, y: ((e.clientY - r.y) * doc.height) / r.height };
  };
  const stop = () => {
    const stroke = current;
    current = null;
    if (pointerId !== null && host.hasPointerCapture?.(pointerId)) host.releasePointerCapture(pointerId);
    pointerId = null;
    return stroke;
  };
  const guarded = (fn) => {
    try {
      fn();
    } catch (err) {
      console.error('Quillavent: painting failed', err);
      stop()?.stroke.dispose();
    }
  };

  host.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || current) return;
    const app = view.parent;
    // The brush paints, and so does the gesture while no tool is chosen.
    if (![null, undefined, ToolId.TOOL_BRUSH].includes(app?.appData?.activeToolId)) return;
    const tab = app?.documentTabs?.current;
    const doc = app?.getCurrentDoc?.();
    if (!tab || !doc || tab.doc !== doc || e.target !== tab.el) return;
    if (!doc.ensureLayerEditableForTools(true, true)) return;
    const layer = doc.layers[doc.selectedLayerIndices[0]];
    if (!layer?.hasPixels() || layer.pixelContent !== 0 || doc.activeChannelIndices.length > 0) return;
    e.preventDefault();
    guarded(() => {
      current = new PaintStroke(app, doc, layer);
      current.tab = tab;
      pointerId = e.pointerId;
      host.setPointerCapture?.(e.pointerId);
      current.start(toDocument(tab, e), pressureOf(e));
    });
  });

  host.addEventListener('pointermove', (e) => {
    if (!current || e.pointerId !== pointerId) return;
    const events = e.getCoalescedEvents?.() ?? [];
    const moves = (events.length > 0 ? events : [e]).map((m) => [toDocument(current.tab, m), pressureOf(m)]);
    guarded(() => current.move(moves));
  });

  const release = (e) => {
    if (!current || e.pointerId !== pointerId) return;
    const stroke = stop();
    guarded(() => stroke.end());
  };
  host.addEventListener('pointerup', release);
  host.addEventListener('pointercancel', release);
}
