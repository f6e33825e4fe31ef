// The affine transform x' = a x + c y + tx, y' = b x + d y + ty. Each builder
// applies its step after the current transform.
export class Matrix2D {
  constructor(a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0) {
    this.a = a;
    this.b = b;
    this.c = c;
    this.d = d;
    this.tx = tx;
    this.ty = ty;
  }

  clone() {
    return new Matrix2D(this.a, this.b, this.c, this.d, this.tx, this.ty);
  }

  translate(dx, dy) {
    this.tx += dx;
    this.ty += dy;
    return this;
  }

  scale(sx, sy) {
    this.a *= sx;
    this.c *= sx;
    this.tx *= sx;
    this.b *= sy;
    this.d *= sy;
    this.ty *= sy;
    return this;
  }

  // Counter-clockwise on a y-down screen.
  rotate(theta) {
    const cos = Math.cos(theta);
    const sin = Math.sin(theta);
    const { a, b, c, d, tx, ty } = this;
    this.a = a * cos + b * sin;
    this.b = -a * sin + b * cos;
    this.c = c * cos + d * sin;
    this.d = -c * sin + d * cos;
    this.tx = tx * cos + ty * sin;
    this.ty = -tx * sin + ty * cos;
    return this;
  }

  getScale() {
    return Math.sqrt(Math.abs(this.a * this.d - this.b * this.c));
  }
}
