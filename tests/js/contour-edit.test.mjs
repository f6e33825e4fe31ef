// Editing a contour's curve in place, and the curve its points describe, read
// back through the contour codec.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { createCurvePoint } from '../../src/engine/compositing/tone-curves.js';
import {
  contourPoints,
  contourValueAt,
  insertPoint,
  isEditableContour,
  MAX_EDITABLE_POINTS,
  movePoint,
  removePoint,
  setPointSmooth,
} from '../../src/features/layer-styles/contour-edit.js';
import { ContourParser } from '../../src/features/layer-styles/contour-file.js';
import { engineForTests } from './helpers/engine.mjs';

await engineForTests();

const contour = (...pts) => ({
  classID: 'ShpC',
  Nm: { t: 'TEXT', v: 'Test' },
  Crv: { t: 'VlLs', v: pts.map(([x, y, smooth = true]) => createCurvePoint(x, y, smooth)) },
});
const xy = (c) => contourPoints(c).map((p) => [p.x, p.y, p.smooth]);

describe('changing the points', () => {
  test('a moved point stays inside 0-255, between its neighbours, in whole numbers', () => {
    const c = contour([0, 0], [128, 64], [255, 255]);
    const moves = [
      [[100.4, 70.6], [100, 71]],
      [[300, -20], [255, 0]],
      [[-5, 400], [0, 255]],
      [[Number.NaN, 50], [0, 50]],
    ];
    for (const [[x, y], expected] of moves) {
      movePoint(c, 1, x, y);
      assert.deepEqual(xy(c)[1].slice(0, 2), expected, `${x}, ${y}`);
    }
    // The ends stop at their neighbour's input.
    movePoint(c, 0, 200, 10);
    movePoint(c, 2, -1, 300);
    assert.deepEqual(xy(c), [[0, 10, true], [0, 50, true], [0, 255, true]]);
  });

  test('a new point is smooth and takes its place in input order; a contour without a list gets one', () => {
    const c = contour([0, 0], [255, 255]);
    assert.equal(insertPoint(c, 200, 10), 1);
    assert.equal(insertPoint(c, 50.6, 300), 1);
    assert.equal(insertPoint(c, 255, 5), 4);
    assert.deepEqual(xy(c), [[0, 0, true], [51, 255, true], [200, 10, true], [255, 255, true], [255, 5, true]]);
    const bare = { classID: 'ShpC', Nm: { t: 'TEXT', v: 'Empty' } };
    assert.equal(insertPoint(bare, 10, 20), 0);
    assert.deepEqual(xy(bare), [[10, 20, true]]);
  });

  test('a point is deleted or made a corner; indices outside the list change nothing', () => {
    const c = contour([0, 0], [128, 64], [255, 255]);
    setPointSmooth(c, 1, false);
    setPointSmooth(c, 9, false);
    removePoint(c, 0);
    removePoint(c, -1);
    removePoint(c, 5);
    assert.deepEqual(xy(c), [[128, 64, false], [255, 255, true]]);
  });

  test('the edits read back through the codec: moved points, added points, corners', () => {
    const c = contour([0, 0], [255, 255]);
    movePoint(c, 1, 255, 200);
    setPointSmooth(c, insertPoint(c, 100, 180), false);
    const [back] = ContourParser.parse(ContourParser.serialize([c]));
    assert.deepEqual(xy(back), [[0, 0, true], [100, 180, false], [255, 200, true]]);
  });

  test('a contour of more points than inputs is shown but not edited', () => {
    const many = contour(...Array.from({ length: 10000 }, (_, i) => [Math.floor(i / 40), i % 256]));
    assert.equal(isEditableContour(many), false);
    assert.equal(isEditableContour(contour(...Array.from({ length: MAX_EDITABLE_POINTS }, (_, i) => [i, i]))), true);
    assert.equal(isEditableContour(contour()), true);
    // The curve of so many points is still drawn without trouble.
    const pts = contourPoints(many);
    for (let x = 0; x <= 255; x += 17) assert.ok(Number.isFinite(contourValueAt(pts, x)));
  });
});

describe('the curve the points describe', () => {
  const at = (c, x) => contourValueAt(contourPoints(c), x);

  test('it passes through every point and is flat beyond the ends', () => {
    const c = contour([20, 40], [100, 200], [180, 60], [230, 230]);
    for (const [x, y] of xy(c)) assert.equal(at(c, x), y);
    assert.equal(at(c, 0), 40);
    assert.equal(at(c, 255), 230);
  });

  test('between corners the pieces are straight; a smooth point bends them', () => {
    const cornered = contour([0, 0, false], [128, 255, false], [255, 0, false]);
    assert.equal(at(cornered, 64), 127.5);
    assert.ok(Math.abs(at(cornered, 192) - (255 * 63) / 127) < 1e-9);
    const smooth = contour([0, 0], [128, 255], [255, 0]);
    assert.ok(at(smooth, 64) > 127.5, 'a smooth top rounds the curve');
    // A smooth point between two on one line keeps the line.
    const line = contour([0, 0], [100, 100], [255, 255]);
    for (const x of [30, 170, 240]) assert.ok(Math.abs(at(line, x) - x) < 1e-9, String(x));
  });

  test('outputs never leave 0-255, even where the cubic would overshoot', () => {
    const c = contour([0, 0], [10, 255], [20, 255], [255, 0]);
    for (let x = 0; x <= 255; x += 0.5) {
      const y = at(c, x);
      assert.ok(y >= 0 && y <= 255, `${x}: ${y}`);
    }
  });

  test('one point gives a flat curve, points at one input a step', () => {
    assert.equal(at(contour([90, 30]), 200), 30);
    const step = contour([0, 0, false], [100, 0, false], [100, 255, false], [255, 255, false]);
    assert.equal(at(step, 50), 0);
    assert.equal(at(step, 150), 255);
  });
});
