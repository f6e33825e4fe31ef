#pragma once

namespace qv {

// Fractions 0 to 1 throughout.
struct Rgb {
  double r = 0, g = 0, b = 0;
};
struct Hsv {
  double h = 0, s = 0, v = 0;  // hue in [0, 1)
};

// The standard hexcone model; greys have hue 0.
Hsv rgb_to_hsv(double r, double g, double b);
Rgb hsv_to_rgb(double h, double s, double v);
// CIE L*a*b* (D50; L 0 to 100, a and b about −128 to 127) to sRGB, clamped.
Rgb lab_to_rgb(double l, double a, double b);

}  // namespace qv
