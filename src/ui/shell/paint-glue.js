// Painting with the primary pointer button on the open picture: the active
// brush preset (or the default brush), in the foreground colour, into the
// selected pixel layer.
// Each move composites the stroke's buffer over the layer's pixels from before
// the stroke, in the region the move changed, through the engine's dithered
// normal composite; the document is marked modified and redrawn. The pixels
// from before the stroke are kept only where it reaches (tile by tile), and
// become the stroke's history entry when it ends.
import { Rect } from '../../core/rect.js';
import { copyRegion, pasteRegion, TileSnapshot } from '../../document/model/history.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { compositeNormalDithered } from '../../engine/compositing/compositing-ops.js';
import { BrushPresetUtil } from '../../features/brush/brush-presets.js';
import { BrushStroke } from '../../features/brush/brush-stroke.js';

const BLACK = 0x000000;
const WHITE = 0xffffff;
export const STROKE_HISTORY_LABEL = 'panels.brush';

// Whether any pixel of `part` (inside `rect`) of the RGBA pixels over `rect`
// has alpha.
function anyAlpha(pixels, rect, part) {
  for (let y = part.y; y < part.y + part.height; y++) {
    const row = ((y - rect.y) * rect.width + (part.x - rect.x)) * 4 + 3;
    for (let i = row, end = row + part.width * 4; i < end; i += 4) if (pixels[i] !== 0) return true;
  }
  return false;
}

// A mouse presses at 1; pens and touch report their own.
const pressureOf = (e) => (e.pointerType === 'mouse' ? 1 : e.pressure);

// One stroke into one layer; app needs only appData.
export class PaintStroke {
  constructor(app, doc, layer) {
    this.doc = doc;
    this.layer = layer;
    this.rect = Rect.from(layer.rect);
    this.before = new TileSnapshot(layer);
    this.changed = new Rect();
    const store = app.appData?.brushPresets;
    const preset = store?.activeBrushPreset ?? BrushPresetUtil.defaultBrushPreset;
    const color = app.appData?.foregroundColor ?? BLACK;
    this.stroke = new BrushStroke(preset, store?.samples ?? [], store?.patterns ?? [], { opacity: 1 }, color, WHITE, this.rect);
    this.endChange = doc.history.beginChange();
  }

  // The stroke's pixels over the layer's earlier ones, in the region.
  // Only where the stroke's buffer has any alpha does the composite change
  // the layer, so only those tiles are kept: the end of a stroke composites
  // over its whole bounds, most of which a thin stroke never reaches.
  show(region) {
    const r = region.intersect(this.rect);
    if (r.isEmpty()) return;
    const strokePixels = copyRegion(this.stroke.getBuffer(), this.rect, r);
    this.before.keep(r, (part) => anyAlpha(strokePixels, r, part));
    const painted = this.before.before(r);
    compositeNormalDithered(strokePixels, r, painted, r, r, 1);
    pasteRegion(this.layer.buffer, this.rect, r, painted);
    this.changed = this.changed.union(r);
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

  // The stroke becomes one history entry.
  end() {
    this.stroke.finish();
    this.show(this.stroke.getDirtyBounds());
    this.stroke.dispose();
    this.endChange();
    const snapshot = this.before.finish(this.changed);
    if (snapshot) this.doc.history.push({ labelKey: STROKE_HISTORY_LABEL, data: { snapshots: [snapshot] } });
  }

  // A stroke that failed leaves the layer as it was.
  abandon() {
    this.endChange();
    this.doc.markDirty(this.before.restore());
    try {
      this.stroke.dispose();
    } catch (err) {
      console.error('Quillavent: the brush stroke could not be released', err);
    }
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
  const guarded = (fn, stroke = null) => {
    try {
      fn();
    } catch (err) {
      console.error('Quillavent: painting failed', err);
      (stop() ?? stroke)?.abandon();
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
    // A modal dialog (an adjustment previewing on the layer, say) owns the
    // pixels until it closes.
    if (app.refuseDocumentChange()) return;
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
    guarded(() => stroke.end(), stroke);
  };
  host.addEventListener('pointerup', release);
  host.addEventListener('pointercancel', release);
}
