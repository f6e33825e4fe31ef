// A rectangle (x, y, width, height); empty when width or height is not positive.
export class Rect {
  constructor(x = 0, y = 0, width = 0, height = 0) {
    this.x = x;
    this.y = y;
    this.width = width;
    this.height = height;
  }

  // A Rect from any {x, y, width, height} record (engine results, JSON copies).
  static from(record) {
    return new Rect(record.x, record.y, record.width, record.height);
  }

  area() {
    return this.width * this.height;
  }

  clone() {
    return new Rect(this.x, this.y, this.width, this.height);
  }

  equals(other) {
    return (
      this.x === other.x && this.y === other.y && this.width === other.width && this.height === other.height
    );
  }

  isEmpty() {
    return !(this.width > 0 && this.height > 0);
  }

  inflate(dx, dy) {
    this.x -= dx;
    this.y -= dy;
    this.width += 2 * dx;
    this.height += 2 * dy;
    return this;
  }

  offset(dx, dy) {
    this.x += dx;
    this.y += dy;
    return this;
  }

  // The overlap, or (0, 0, 0, 0) when the two do not overlap.
  intersect(other) {
    const x = Math.max(this.x, other.x);
    const y = Math.max(this.y, other.y);
    const right = Math.min(this.x + this.width, other.x + other.width);
    const bottom = Math.min(this.y + this.height, other.y + other.height);
    if (right <= x || bottom <= y) return new Rect(0, 0, 0, 0);
    return new Rect(x, y, right - x, bottom - y);
  }

  // The bounding rect; an empty operand is ignored and the other returned as a copy.
  union(other) {
    if (Rect.prototype.isEmpty.call(other)) return this.clone();
    if (this.isEmpty()) return Rect.from(other);
    const x = Math.min(this.x, other.x);
    const y = Math.min(this.y, other.y);
    const right = Math.max(this.x + this.width, other.x + other.width);
    const bottom = Math.max(this.y + this.height, other.y + other.height);
    return new Rect(x, y, right - x, bottom - y);
  }
}
