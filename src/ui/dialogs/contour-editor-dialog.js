// The contour editor: the curve of one contour in the store, changed in place.
// Drag a point to move it, click the curve to add one, delete the chosen one,
// make it a corner or smooth; the name and the chosen point's input and output
// can also be typed. The contour library's export is one button away.
import { getDevicePixelRatio, makeElement } from '../../core/dom.js';
import { EventType } from '../../core/events.js';
import { fill, get as t } from '../../core/i18n/locale.js';
import { UiCommand } from '../../core/ui-command.js';
import {
  CONTOUR_MAX,
  contourPoints,
  contourValueAt,
  insertPoint,
  isEditableContour,
  MAX_EDITABLE_POINTS,
  movePoint,
  removePoint,
  setPointSmooth,
} from '../../features/layer-styles/contour-edit.js';
import { ContourParser } from '../../features/layer-styles/contour-file.js';
import { PopupTypes } from '../config/popup-types.js';
import { Button } from '../widgets/button.js';
import { Checkbox } from '../widgets/controls/checkbox.js';
import { Label } from '../widgets/controls/label.js';
import { TextInput } from '../widgets/controls/text-input.js';
import { BaseDialog } from './base-dialog.js';
import { registerCoreDialog } from './core-dialog-catalog.js';

export const CONTOUR_EDITOR_ROUTE_ID = 'contoureditor';
// The graph in page pixels: 256 input levels with a margin for the handles.
export const GRAPH_SIZE = 256;
export const GRAPH_MARGIN = 10;
const HANDLE_RADIUS = 4;
const HIT_POINT = 8;
const HIT_CURVE = 8;

// The export of the whole contour library, edits included.
export function exportContourLibrary(app) {
  app.dispatchUiCommand(UiCommand.exportPopupResourceBundle, { popupType: PopupTypes.CONTOURS });
}

export class ContourEditorDialog extends BaseDialog {
  constructor(controller) {
    super('contourEditor.title', CONTOUR_EDITOR_ROUTE_ID);
    this.controller = controller;
    this.contour = null;
    this.selected = -1;
    this.drag = null;
    this.rangeNote = '';
    this.body.classList.add('contour-body');

    this.nameField = new TextInput('resourceManager.name', null, 24);
    this.nameField.on(EventType.widgetSelect, () => {
      if (!this.contour) return;
      ContourParser.setName(this.contour, this.nameField.getValue());
      this.#changed();
    });
    const side = GRAPH_SIZE + 2 * GRAPH_MARGIN;
    this.canvas = makeElement('canvas', 'contour-graph');
    this.canvas.style.width = `${side}px`;
    this.canvas.style.height = `${side}px`;
    this.canvas.tabIndex = 0;
    this.message = new Label('', 'contour-message');

    this.inputField = new TextInput('contourEditor.input', null, 4);
    this.outputField = new TextInput('contourEditor.output', null, 4);
    const typed = () => {
      if (this.selected < 0 || !this.#editable()) return;
      const x = Number(this.inputField.getValue());
      const y = Number(this.outputField.getValue());
      if (!Number.isFinite(x) || !Number.isFinite(y)) return;
      movePoint(this.contour, this.selected, x, y);
      this.#changed(this.#rangeNote(x, y));
    };
    this.inputField.on(EventType.widgetSelect, typed);
    this.outputField.on(EventType.widgetSelect, typed);
    this.cornerBox = new Checkbox('contourEditor.corner');
    this.cornerBox.on(EventType.widgetSelect, () => {
      if (this.selected < 0 || !this.#editable()) return;
      setPointSmooth(this.contour, this.selected, !this.cornerBox.getValue());
      this.#changed();
    });
    this.deleteButton = new Button('contourEditor.deletePoint');
    this.deleteButton.on('click', () => this.#deleteSelected());
    this.exportButton = new Button('resourceManager.exportContours');
    this.exportButton.on('click', () => exportContourLibrary(this.controller));
    this.hint = makeElement('div', 'contour-hint');

    const fields = makeElement('div', 'contour-fields');
    fields.append(this.inputField.el, this.outputField.el, this.cornerBox.el, this.deleteButton.el);
    const actions = makeElement('div', 'contour-actions');
    actions.append(this.exportButton.el);
    this.body.append(this.nameField.el, this.canvas, this.message.el, fields, this.hint, actions);
    this.widgets = [this.nameField, this.inputField, this.outputField, this.cornerBox, this.deleteButton, this.exportButton];
    for (const w of this.widgets) w.parent = this;
    this.#listen();
  }

  // The contour to edit: an entry of the contour store, changed in place.
  setContour(contour) {
    this.contour = contour ?? null;
    this.selected = -1;
    this.drag = null;
    this.rangeNote = '';
    if (this.isOpen) this.#refresh();
  }

  open() {
    this.rangeNote = '';
    this.#refresh();
  }

  // Wide enough for the point's fields on one row under the graph.
  getPreferredContentSize(maxWidth, maxHeight) {
    const natural = super.getPreferredContentSize(maxWidth, maxHeight);
    return { width: Math.min(Math.max(natural.width, 400), maxWidth), height: Math.min(natural.height + 16, maxHeight) };
  }

  buildUI() {
    super.buildUI();
    for (const w of this.widgets) w.buildUI();
    this.hint.textContent = t('contourEditor.hint');
    if (this.isOpen) this.#refresh();
  }

  #editable() {
    return !!this.contour && isEditableContour(this.contour);
  }

  #points() {
    return contourPoints(this.contour);
  }

  // Graph coordinates (0-255, output upward) of a pointer event.
  #toGraph(e) {
    const box = this.canvas.getBoundingClientRect();
    const scale = GRAPH_SIZE / CONTOUR_MAX;
    return {
      x: (e.clientX - box.left - GRAPH_MARGIN) / scale,
      y: CONTOUR_MAX - (e.clientY - box.top - GRAPH_MARGIN) / scale,
    };
  }

  #listen() {
    const scale = GRAPH_SIZE / CONTOUR_MAX;
    this.canvas.addEventListener('pointerdown', (e) => {
      if (!this.#editable()) return;
      e.preventDefault();
      this.canvas.focus();
      const at = this.#toGraph(e);
      const pts = this.#points();
      let nearest = -1;
      let best = HIT_POINT / scale;
      pts.forEach((p, i) => {
        const d = Math.hypot(p.x - at.x, p.y - at.y);
        if (d <= best) {
          best = d;
          nearest = i;
        }
      });
      if (nearest < 0) {
        const onCurve = pts.length === 0 || Math.abs(contourValueAt(pts, at.x) - at.y) * scale <= HIT_CURVE;
        const inside = at.x >= 0 && at.x <= CONTOUR_MAX && at.y >= 0 && at.y <= CONTOUR_MAX;
        if (!onCurve || !inside || pts.length >= MAX_EDITABLE_POINTS) return;
        nearest = insertPoint(this.contour, at.x, at.y);
      }
      this.selected = nearest;
      this.drag = { pointerId: e.pointerId, moved: false };
      this.canvas.setPointerCapture(e.pointerId);
      this.#changed();
    });
    this.canvas.addEventListener('pointermove', (e) => {
      if (!this.drag || e.pointerId !== this.drag.pointerId) return;
      const at = this.#toGraph(e);
      movePoint(this.contour, this.selected, at.x, at.y);
      this.drag.moved = true;
      this.#refresh();
    });
    const end = (e) => {
      if (!this.drag || e.pointerId !== this.drag.pointerId) return;
      const moved = this.drag.moved;
      this.drag = null;
      if (moved) this.#changed();
    };
    this.canvas.addEventListener('pointerup', end);
    this.canvas.addEventListener('pointercancel', end);
    this.canvas.addEventListener('keydown', (e) => {
      if (e.key === 'Delete' || e.key === 'Backspace') {
        e.preventDefault();
        this.#deleteSelected();
      }
    });
  }

  #deleteSelected() {
    if (this.selected < 0 || !this.#editable()) return;
    removePoint(this.contour, this.selected);
    this.selected = Math.min(this.selected, this.#points().length - 1);
    this.#changed();
  }

  // A typed value past what the point can take is placed at the nearest it
  // can, and the editor says so: an input stays between its neighbours'.
  #rangeNote(x, y) {
    const pts = this.#points();
    const i = this.selected;
    const point = pts[i];
    if (!point) return '';
    const lo = i > 0 ? pts[i - 1].x : 0;
    const hi = i < pts.length - 1 ? pts[i + 1].x : CONTOUR_MAX;
    if (x < lo || x > hi) return fill('contourEditor.outOfRange', t('contourEditor.input'), lo, hi, x, point.x);
    if (y < 0 || y > CONTOUR_MAX) return fill('contourEditor.outOfRange', t('contourEditor.output'), 0, CONTOUR_MAX, y, point.y);
    return '';
  }

  // The store changed in place: the contour's viewers hear of it.
  #changed(note = '') {
    this.rangeNote = note;
    this.#refresh();
    this.controller.dispatchUiCommand(UiCommand.openResourcePresetPopup, { popupType: PopupTypes.CONTOURS });
  }

  #refresh() {
    const contour = this.contour;
    const pts = contour ? this.#points() : [];
    const editable = this.#editable();
    if (document.activeElement !== this.nameField.input) this.nameField.setValue(contour?.Nm?.v ?? '');
    let message = '';
    if (!contour) message = '';
    else if (!editable) message = fill('contourEditor.tooManyPoints', pts.length, MAX_EDITABLE_POINTS);
    else if (pts.length === 0) message = t('contourEditor.noPoints');
    else if (this.rangeNote) message = this.rangeNote;
    this.message.setValue(message);
    const point = editable ? pts[this.selected] : undefined;
    for (const field of [this.inputField, this.outputField]) field.input.disabled = !point;
    this.cornerBox.input.disabled = !point;
    if (point) {
      if (document.activeElement !== this.inputField.input) this.inputField.setValue(String(point.x));
      if (document.activeElement !== this.outputField.input) this.outputField.setValue(String(point.y));
      this.cornerBox.setValue(!point.smooth);
      this.deleteButton.enable();
    } else {
      this.inputField.setValue('');
      this.outputField.setValue('');
      this.cornerBox.setValue(false);
      this.deleteButton.disable();
    }
    this.nameField.input.disabled = !contour;
    this.#draw(pts, editable);
  }

  #draw(pts, editable) {
    const side = GRAPH_SIZE + 2 * GRAPH_MARGIN;
    const ratio = getDevicePixelRatio();
    this.canvas.width = Math.round(side * ratio);
    this.canvas.height = Math.round(side * ratio);
    const ctx = this.canvas.getContext('2d');
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    const style = getComputedStyle(this.el);
    const colour = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    const scale = GRAPH_SIZE / CONTOUR_MAX;
    const gx = (x) => GRAPH_MARGIN + x * scale;
    const gy = (y) => GRAPH_MARGIN + (CONTOUR_MAX - y) * scale;
    ctx.clearRect(0, 0, side, side);
    ctx.fillStyle = colour('--field', '#14161b');
    ctx.fillRect(GRAPH_MARGIN, GRAPH_MARGIN, GRAPH_SIZE, GRAPH_SIZE);
    ctx.strokeStyle = colour('--border', '#323843');
    ctx.lineWidth = 1;
    for (let q = 0; q <= 4; q++) {
      const v = GRAPH_MARGIN + (q * GRAPH_SIZE) / 4;
      ctx.beginPath();
      ctx.moveTo(v, GRAPH_MARGIN);
      ctx.lineTo(v, GRAPH_MARGIN + GRAPH_SIZE);
      ctx.moveTo(GRAPH_MARGIN, v);
      ctx.lineTo(GRAPH_MARGIN + GRAPH_SIZE, v);
      ctx.stroke();
    }
    if (pts.length === 0) return;
    ctx.strokeStyle = colour('--text', '#e4e7ec');
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    for (let x = 0; x <= CONTOUR_MAX; x += 0.5) {
      const y = contourValueAt(pts, x);
      if (x === 0) ctx.moveTo(gx(x), gy(y));
      else ctx.lineTo(gx(x), gy(y));
    }
    ctx.stroke();
    if (!editable) return;
    pts.forEach((p, i) => {
      ctx.fillStyle = i === this.selected ? colour('--accent', '#4c8dff') : colour('--panel', '#1c1f26');
      ctx.strokeStyle = colour('--text', '#e4e7ec');
      ctx.beginPath();
      if (p.smooth) ctx.arc(gx(p.x), gy(p.y), HANDLE_RADIUS, 0, 2 * Math.PI);
      else ctx.rect(gx(p.x) - HANDLE_RADIUS, gy(p.y) - HANDLE_RADIUS, 2 * HANDLE_RADIUS, 2 * HANDLE_RADIUS);
      ctx.fill();
      ctx.stroke();
    });
  }
}

registerCoreDialog(CONTOUR_EDITOR_ROUTE_ID, ({ controller }) => new ContourEditorDialog(controller));
