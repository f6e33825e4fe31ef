// Editing a contour's curve in place: its `Crv` points {Hrzn, Vrtc, Cnty},
// inputs and outputs from 0 to 255, kept in input order, and the curve those
// points describe (smooth points on a cubic through their neighbours, corner
// points where straight pieces meet).
import { createCurvePoint } from '../../engine/compositing/tone-curves.js';

export const CONTOUR_MAX = 255;
// Inputs are whole numbers 0-255 in the file, so a contour of more points
// cannot be placed one per input; such a contour is shown, not edited.
export const MAX_EDITABLE_POINTS = 256;

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const coordinate = (v) => clamp(Number.isFinite(v) ? v : 0, 0, CONTOUR_MAX);

// The contour's point list, made when the contour has none.
export function curvePointList(contour) {
  if (!contour.Crv || !Array.isArray(contour.Crv.v)) contour.Crv = { t: 'VlLs', v: [] };
  return contour.Crv.v;
}

// The points as plain values {x, y, smooth}, in list order.
export function contourPoints(contour) {
  return (Array.isArray(contour?.Crv?.v) ? contour.Crv.v : []).map((p) => ({
    x: Number(p?.v?.Hrzn?.v ?? 0),
    y: Number(p?.v?.Vrtc?.v ?? 0),
    smooth: p?.v?.Cnty?.v !== false,
  }));
}

export function isEditableContour(contour) {
  return contourPoints(contour).length <= MAX_EDITABLE_POINTS;
}

function setNumber(point, key, value) {
  point.v[key] = { t: point.v[key]?.t ?? 'doub', v: value };
}

// Moves a point; its input stays between its neighbours' so the order holds.
export function movePoint(contour, index, x, y) {
  const list = curvePointList(contour);
  const point = list[index];
  if (!point) return;
  const pts = contourPoints(contour);
  const lo = index > 0 ? pts[index - 1].x : 0;
  const hi = index < pts.length - 1 ? pts[index + 1].x : CONTOUR_MAX;
  setNumber(point, 'Hrzn', Math.round(clamp(coordinate(x), lo, hi)));
  setNumber(point, 'Vrtc', Math.round(coordinate(y)));
}

// A new smooth point at (x, y), placed in input order; answers its index.
export function insertPoint(contour, x, y) {
  const list = curvePointList(contour);
  const px = Math.round(coordinate(x));
  let at = contourPoints(contour).findIndex((p) => p.x > px);
  if (at < 0) at = list.length;
  list.splice(at, 0, createCurvePoint(px, Math.round(coordinate(y)), true));
  return at;
}

export function removePoint(contour, index) {
  const list = curvePointList(contour);
  if (index >= 0 && index < list.length) list.splice(index, 1);
}

export function setPointSmooth(contour, index, smooth) {
  const point = curvePointList(contour)[index];
  if (point) point.v.Cnty = { t: 'bool', v: !!smooth };
}

// The tangent at point i, going along the piece from a to b: a smooth inner
// point takes the slope through its neighbours, a corner or an end the piece's.
function tangent(pts, i, pieceSlope) {
  if (!pts[i].smooth || i === 0 || i === pts.length - 1) return pieceSlope;
  const dx = pts[i + 1].x - pts[i - 1].x;
  return dx > 0 ? (pts[i + 1].y - pts[i - 1].y) / dx : 0;
}

// The curve's output at input x (flat before the first point and after the last).
export function contourValueAt(points, x) {
  const n = points.length;
  if (n === 0) return x;
  if (x <= points[0].x) return points[0].y;
  if (x >= points[n - 1].x) return points[n - 1].y;
  let k = 0;
  while (k < n - 2 && x > points[k + 1].x) k++;
  const a = points[k];
  const b = points[k + 1];
  const dx = b.x - a.x;
  if (dx <= 0) return b.y;
  const slope = (b.y - a.y) / dx;
  const m0 = tangent(points, k, slope) * dx;
  const m1 = tangent(points, k + 1, slope) * dx;
  const t = (x - a.x) / dx;
  const t2 = t * t;
  const t3 = t2 * t;
  const y = (2 * t3 - 3 * t2 + 1) * a.y + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * b.y + (t3 - t2) * m1;
  return clamp(y, 0, CONTOUR_MAX);
}
