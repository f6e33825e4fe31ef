// A 2D point or vector.
export class Point {
  constructor(x = 0, y = 0) {
    this.x = x;
    this.y = y;
  }

  static dist(a, b) {
    return Math.hypot(a.x - b.x, a.y - b.y);
  }

  clone() {
    return new Point(this.x, this.y);
  }

  setXY(x, y) {
    this.x = x;
    this.y = y;
    return this;
  }

  // A new point: this − other.
  subtract(other) {
    return new Point(this.x - other.x, this.y - other.y);
  }

  // Scales to the given length; a zero vector gives not-a-number components.
  normalize(length) {
    const scale = length / Math.hypot(this.x, this.y);
    this.x *= scale;
    this.y *= scale;
    return this;
  }
}
