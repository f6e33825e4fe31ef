// Painting with the primary pointer button on the open picture: the active
// brush preset (or the default brush), in the foreground colour, into the
// selected pixel layer.
// The stroke paints into tiles of its own, made as it reaches them. Each move
// composites the stroke's painted tiles over the layer's pixels from before
// the stroke, in the region the move changed, and the document is marked
// modified and redrawn there; the stroke's end does the same for its last
// segment only. The pixels from before the stroke are kept only where it
// reaches (tile by tile), and become the stroke's history entry when it ends.
import { Rect } from '../../core/rect.js';
import { pasteRegion, TileSnapshot } from '../../document/model/history.js';
import { ToolId } from '../../document/model/routing-ids.js';
import { BrushPresetUtil } from '../../features/brush/brush-presets.js';
import { BrushStroke } from '../../features/brush/brush-stroke.js';

const BLACK = 0x000000;
const WHITE = 0xffffff;
export const STROKE_HISTORY_LABEL = 'panels.brush';

// The brush the next stroke paints with, and its library's samples and patterns.
export function activeBrush(app) {
  const store = app?.appData?.brushPresets;
  return {
    preset: store?.activeBrushPreset ?? BrushPresetUtil.defaultBrushPreset,
    samples: store?.samples ?? [],
    patterns: store?.patterns ?? [],
  };
}

// The brush paints, and so does a drag while no tool is chosen.
export const brushPaints = (app) => [null, undefined, ToolId.TOOL_BRUSH].includes(app?.appData?.activeToolId);

// The tip of the brush the next stroke paints with is drawn once it is
// chosen (a new preset object), in a task after the frame that noticed it,
// rather than at the press: a large soft tip takes a third of a second to
// draw, and the engine keeps it for the strokes that paint with it.
let preparedPreset = null;
export function prepareBrush(app) {
  if (!brushPaints(app) || !app?.getCurrentDoc?.()) return;
  const { preset, samples, patterns } = activeBrush(app);
  if (preset === preparedPreset) return;
  preparedPreset = preset;
  setTimeout(() => {
    try {
      new BrushStroke(preset, samples, patterns, { opacity: 1 }, BLACK, WHITE, new Rect(0, 0, 1, 1)).dispose();
    } catch (err) {
      // The press says what is wrong with the brush.
      console.warn('Quillavent: the brush tip could not be prepared', err);
    }
  }, 0);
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
    const { preset, samples, patterns } = activeBrush(app);
    const color = app.appData?.foregroundColor ?? BLACK;
    this.stroke = new BrushStroke(preset, samples, patterns, { opacity: 1 }, color, WHITE, this.rect);
    this.endChange = doc.history.beginChange();
  }

  // The stroke's pixels over the layer's earlier ones, in the region: only
  // where the stroke has painted tiles does the composite change the layer,
  // so only those are kept and composited.
  show(region) {
    const tiles = this.stroke.getPaintedTiles(Rect.from(region).intersect(this.rect));
    if (tiles.length === 0) return;
    // Side by side in a row (as they come, row by row), tiles are kept together.
    let r = new Rect();
    let run = null;
    for (const tile of tiles) {
      r = r.union(tile);
      if (run && run.y === tile.y && run.height === tile.height && run.x + run.width === tile.x) {
        run.width += tile.width;
        continue;
      }
      if (run) this.before.keep(run);
      run = tile.clone();
    }
    this.before.keep(run);
    this.stroke.compositeOver(r, 1, (into) => this.before.before(r, into), (painted) => pasteRegion(this.layer.buffer, this.rect, r, painted));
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

  // The stroke becomes one history entry. Every dab is shown by the call
  // that placed it, so the end shows only what finishing painted.
  end() {
    this.stroke.finish();
    this.show(this.stroke.getSegmentBounds());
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
    if (!brushPaints(app)) return;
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
