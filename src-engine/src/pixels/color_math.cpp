#include "pixels/color_math.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

Hsv rgb_to_hsv(double r, double g, double b) {
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  const double delta = max - min;
  Hsv out{0, max > 0 ? delta / max : 0, max};
  if (delta > 0) {
    double h;
    if (max == r) {
      h = (g - b) / delta;
    } else if (max == g) {
      h = 2 + (b - r) / delta;
    } else {
      h = 4 + (r - g) / delta;
    }
    h /= 6;
    if (h < 0) h += 1;
    out.h = h >= 1 ? 0 : h;
  }
  return out;
}

Rgb hsv_to_rgb(double h, double s, double v) {
  h = (h - std::floor(h)) * 6;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

Rgb lab_to_rgb(double l, double a, double b) {
  // Lab (D50) to XYZ, Bradford-adapted to D65, then linear sRGB and its curve.
  const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const auto inv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  const double x = 0.9642 * inv(fx), y = inv(fy), z = 0.8249 * inv(fz);
  const double x65 = 0.9555766 * x - 0.0230393 * y + 0.0631636 * z;
  const double y65 = -0.0282895 * x + 1.0099416 * y + 0.0210077 * z;
  const double z65 = 0.0122982 * x - 0.0204830 * y + 1.3299098 * z;
  const auto gamma = [](double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  };
  return {gamma(3.2404542 * x65 - 1.5371385 * y65 - 0.4985314 * z65),
          gamma(-0.9692660 * x65 + 1.8760108 * y65 + 0.0415560 * z65),
          gamma(0.0556434 * x65 - 0.2040259 * y65 + 1.0572252 * z65)};
}

}  // namespace qv
