import assert from 'node:assert/strict';
import test from 'node:test';
import { Matrix2D } from '../../src/core/matrix-2d.js';
import { Point } from '../../src/core/point.js';
import { Rect } from '../../src/core/rect.js';

test('Rect intersect and union follow the empty-rect rules', () => {
  const a = new Rect(0, 0, 10, 10);
  assert.deepEqual(a.intersect(new Rect(5, -5, 10, 10)), new Rect(5, 0, 5, 5));
  assert.deepEqual(a.intersect(new Rect(10, 0, 5, 5)), new Rect(0, 0, 0, 0));
  assert.deepEqual(a.union(new Rect(20, 20, 0, 5)), a);
  assert.notEqual(a.union(new Rect(20, 20, 0, 5)), a);
  assert.deepEqual(new Rect(3, 3, -1, 4).union({ x: 1, y: 2, width: 3, height: 4 }), new Rect(1, 2, 3, 4));
  assert.deepEqual(a.union(new Rect(-2, 5, 4, 20)), new Rect(-2, 0, 12, 25));
  assert.deepEqual(new Rect(1, 1, 2, 2).inflate(1, 2), new Rect(0, -1, 4, 6));
  assert.equal(new Rect(0, 0, 5, 0).isEmpty(), true);
});

test('Matrix2D builders apply after the current transform', () => {
  const m = new Matrix2D().translate(10, 0).scale(2, 3);
  assert.deepEqual({ ...m }, { a: 2, b: 0, c: 0, d: 3, tx: 20, ty: 0 });
  // A quarter turn takes the x axis to −y on a y-down screen (counter-clockwise).
  const r = new Matrix2D().rotate(Math.PI / 2);
  assert.ok(Math.abs(r.a) < 1e-12 && Math.abs(r.b + 1) < 1e-12 && Math.abs(r.c - 1) < 1e-12);
  assert.equal(new Matrix2D(2, 0, 0, 8, 5, 5).getScale(), 4);
});

test('Point normalize scales to a length and a zero vector gives NaN', () => {
  assert.deepEqual(new Point(3, 4).normalize(10), new Point(6, 8));
  assert.ok(Number.isNaN(new Point(0, 0).normalize(1).x));
  assert.equal(Point.dist(new Point(1, 1), new Point(4, 5)), 5);
});
