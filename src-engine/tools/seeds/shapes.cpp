// Custom-shape libraries: one long sequence of shapes, first a grid over
// parametric families (polygons, stars, gears, flowers, arrows and others),
// then endless seeded forms. The default library takes the start of the
// sequence and the extra library continues where it stops, so no shape is in
// both.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "geom/point.hpp"
#include "presets/shape_file.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {
namespace {

using std::numbers::pi;

struct Knot {
  Point in, anchor, out;  // incoming control point, anchor, leaving control point
  bool smooth;
};
using Subpath = std::vector<Knot>;

struct Shape {
  std::string label;
  std::vector<Subpath> subpaths;
};

Point polar(double r, double a) { return {r * std::cos(a), r * std::sin(a)}; }
Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point scale(Point a, double s) { return {a.x * s, a.y * s}; }
Point rotate(Point p, double a) {
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

Subpath corners(const std::vector<Point>& points) {
  Subpath path;
  for (const Point& p : points) path.push_back({p, p, p, false});
  return path;
}

// A smooth closed curve through the points (Catmull-Rom tangents).
Subpath smooth_through(const std::vector<Point>& points) {
  Subpath path;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
    const Point tangent = scale(sub(next, prev), 1.0 / 6);
    path.push_back({sub(points[i], tangent), points[i], add(points[i], tangent), true});
  }
  return path;
}

Subpath circle(Point centre, double r) {
  constexpr double k = 0.5522847498;
  Subpath path;
  for (int i = 0; i < 4; ++i) {
    const double a = -pi / 2 + i * pi / 2;
    const Point anchor = add(centre, polar(r, a));
    const Point tangent = polar(r * k, a + pi / 2);
    path.push_back({sub(anchor, tangent), anchor, add(anchor, tangent), true});
  }
  return path;
}

Subpath reversed(Subpath path) {
  std::vector<Knot> out(path.rbegin(), path.rend());
  for (Knot& k : out) std::swap(k.in, k.out);
  return out;
}

std::vector<Point> regular(int n, double r, double turn) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) points.push_back(polar(r, turn - pi / 2 + i * 2 * pi / n));
  return points;
}

std::vector<Point> star(int n, double outer, double inner, double turn = 0) {
  std::vector<Point> points;
  for (int i = 0; i < 2 * n; ++i) points.push_back(polar(i % 2 ? inner : outer, turn - pi / 2 + i * pi / n));
  return points;
}

// Corners cut back by `radius` (a fraction of the shorter neighbouring edge)
// and bridged by quarter-round curves.
Subpath rounded(const std::vector<Point>& points, double radius) {
  Subpath path;
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point p = points[i], prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
    const double d = radius * std::min(distance(p, prev), distance(p, next));
    const Point a = add(p, scale(sub(prev, p), d / distance(p, prev)));
    const Point b = add(p, scale(sub(next, p), d / distance(p, next)));
    path.push_back({a, a, add(a, scale(sub(p, a), 0.55)), false});
    path.push_back({add(b, scale(sub(p, b), 0.55)), b, b, false});
  }
  return path;
}

std::vector<Point> polar_samples(int n, double turn, const auto& radius_at) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) {
    const double a = turn + i * 2 * pi / n;
    points.push_back(polar(radius_at(a), a));
  }
  return points;
}

double superformula(double a, double m, double n1, double n2, double n3) {
  const double t1 = std::pow(std::abs(std::cos(m * a / 4)), n2);
  const double t2 = std::pow(std::abs(std::sin(m * a / 4)), n3);
  const double r = std::pow(t1 + t2, -1 / n1);
  return std::isfinite(r) ? std::min(r, 4.0) : 4.0;
}

std::vector<Point> gear(int teeth, double depth) {
  std::vector<Point> points;
  for (int i = 0; i < teeth; ++i) {
    const double a = i * 2 * pi / teeth, w = pi / teeth;
    points.push_back(polar(1 - depth, a - w * 0.6));
    points.push_back(polar(1, a - w * 0.35));
    points.push_back(polar(1, a + w * 0.35));
    points.push_back(polar(1 - depth, a + w * 0.6));
  }
  return points;
}

std::vector<Point> arrow(int style, double width, double angle) {
  const double w = width, head = 0.5 + width;
  std::vector<Point> points;
  switch (style) {
    case 0:  // straight shaft and a triangle head
      points = {{-1, -w / 2}, {1 - head, -w / 2}, {1 - head, -head / 2 - w / 2}, {1, 0},
                {1 - head, head / 2 + w / 2}, {1 - head, w / 2}, {-1, w / 2}};
      break;
    case 1:  // notched tail
      points = {{-1, -w}, {1 - head, -w}, {1 - head, -head}, {1, 0}, {1 - head, head}, {1 - head, w}, {-1, w},
                {-0.7, 0}};
      break;
    case 2:  // chevron
      points = {{-0.4, -1}, {0.6, 0}, {-0.4, 1}, {-0.4 - w, 1}, {0.6 - w, 0}, {-0.4 - w, -1}};
      break;
    default:  // double-headed
      points = {{-1, 0}, {-1 + head, -head}, {-1 + head, -w / 2}, {1 - head, -w / 2}, {1 - head, -head}, {1, 0},
                {1 - head, head}, {1 - head, w / 2}, {-1 + head, w / 2}, {-1 + head, head}};
      break;
  }
  for (Point& p : points) p = rotate(p, angle);
  return points;
}

std::vector<Point> cross(double arm, double turn) {
  const double t = arm;
  std::vector<Point> points = {{-t, -1}, {t, -1}, {t, -t}, {1, -t}, {1, t}, {t, t},
                               {t, 1},   {-t, 1}, {-t, t}, {-1, t}, {-1, -t}, {-t, -t}};
  for (Point& p : points) p = rotate(p, turn);
  return points;
}

std::vector<Point> rectangle(double w, double h) { return {{-w, -h}, {w, -h}, {w, h}, {-w, h}}; }

const char* polygon_name(int n) {
  static const char* const kNames[] = {"Triangle", "Square",   "Pentagon",  "Hexagon",   "Heptagon",  "Octagon",
                                       "Nonagon",  "Decagon",  "Hendecagon", "Dodecagon", "Tridecagon", "Tetradecagon"};
  return kNames[n - 3];
}

// The fixed families, in the order they join the sequence.
std::vector<Shape> family_shapes() {
  std::vector<Shape> shapes;
  for (int n = 3; n <= 14; ++n)
    for (int half = 0; half < 2; ++half)
      shapes.push_back({std::string(polygon_name(n)) + (half ? " Turned" : ""),
                        {corners(regular(n, 1, half ? pi / n : 0))}});
  const double inners[] = {0.3, 0.45, 0.6, 0.75};
  for (int n = 4; n <= 20; ++n)
    for (int k = 0; k < 4; ++k)
      shapes.push_back({"Star " + std::to_string(n) + " " + std::to_string(k + 1), {corners(star(n, 1, inners[k]))}});
  const double radii[] = {0.1, 0.2, 0.35};
  for (int n = 3; n <= 10; ++n)
    for (int k = 0; k < 3; ++k)
      shapes.push_back({"Rounded " + std::string(polygon_name(n)) + " " + std::to_string(k + 1),
                        {rounded(regular(n, 1, 0), radii[k])}});
  const double thickness[] = {0.15, 0.3, 0.5};
  for (int n = 3; n <= 9; ++n)
    for (int k = 0; k < 3; ++k) {
      const double inner = 1 - thickness[k];
      if (n == 9)
        shapes.push_back({"Ring " + std::to_string(k + 1), {circle({0, 0}, 1), reversed(circle({0, 0}, inner))}});
      else
        shapes.push_back({std::string(polygon_name(n)) + " Frame " + std::to_string(k + 1),
                          {corners(regular(n, 1, 0)), reversed(corners(regular(n, inner, 0)))}});
    }
  for (int teeth = 6; teeth <= 29; ++teeth)
    for (int depth = 0; depth < 2; ++depth)
      for (int hub = 0; hub < 2; ++hub) {
        Shape s{"Gear " + std::to_string(teeth) + (depth ? " Deep" : "") + (hub ? " Hub" : ""),
                {corners(gear(teeth, depth ? 0.2 : 0.1))}};
        if (hub) s.subpaths.push_back(reversed(circle({0, 0}, 0.35)));
        shapes.push_back(std::move(s));
      }
  const double amplitudes[] = {0.2, 0.35, 0.5, 0.7};
  for (int petals = 3; petals <= 14; ++petals)
    for (int k = 0; k < 4; ++k)
      for (int sharp = 0; sharp < 2; ++sharp) {
        const double amp = amplitudes[k];
        const int samples = petals * 4;
        auto radius = [=](double a) {
          const double c = std::cos(petals * a);
          return 1 - amp + amp * (sharp ? std::pow(std::abs(c), 0.5) * (c < 0 ? -1 : 1) : c);
        };
        shapes.push_back({"Flower " + std::to_string(petals) + " " + std::to_string(k * 2 + sharp + 1),
                          {smooth_through(polar_samples(samples, 0, radius))}});
      }
  const double n1s[] = {0.3, 0.6, 1.0, 2.0, 5.0};
  const double n23s[] = {0.5, 1.0, 1.8, 4.0};
  for (int m = 2; m <= 12; ++m)
    for (double n1 : n1s)
      for (double n23 : n23s) {
        auto radius = [=](double a) { return superformula(a, m, n1, n23, n23); };
        shapes.push_back({"Form " + std::to_string(m) + "-" + std::to_string(shapes.size() % 1000),
                          {smooth_through(polar_samples(std::max(24, m * 8), 0.01, radius))}});
      }
  static const char* const kArrows[] = {"Arrow", "Notched Arrow", "Chevron", "Double Arrow"};
  const double widths[] = {0.2, 0.35, 0.5};
  for (int style = 0; style < 4; ++style)
    for (int k = 0; k < 3; ++k)
      for (int dir = 0; dir < 8; ++dir)
        shapes.push_back({std::string(kArrows[style]) + " " + std::to_string(k + 1) + "-" + std::to_string(dir * 45),
                          {corners(arrow(style, widths[k], dir * pi / 4))}});
  for (int k = 0; k < 5; ++k)
    for (int turned = 0; turned < 2; ++turned)
      for (int round = 0; round < 2; ++round) {
        const std::vector<Point> points = cross(0.12 + 0.08 * k, turned ? pi / 4 : 0);
        shapes.push_back({std::string(turned ? "Saltire " : "Cross ") + std::to_string(k + 1) + (round ? " Soft" : ""),
                          {round ? rounded(points, 0.3) : corners(points)}});
      }
  for (int k = 2; k <= 6; ++k)
    for (int size = 0; size < 3; ++size)
      for (int hex = 0; hex < 2; ++hex) {
        Shape s{"Dots " + std::to_string(k) + (hex ? " Offset " : " ") + std::to_string(size + 1), {}};
        const double step = 2.0 / k, r = step * (0.2 + 0.1 * size);
        for (int row = 0; row < k; ++row)
          for (int col = 0; col < k; ++col) {
            const double x = -1 + step * (col + 0.5 + (hex && row % 2 ? 0.25 : 0) - (hex ? 0.125 : 0));
            s.subpaths.push_back(circle({x, -1 + step * (row + 0.5)}, r));
          }
        shapes.push_back(std::move(s));
      }
  for (int aspect = 0; aspect < 5; ++aspect)
    for (int k = 0; k < 3; ++k)
      for (int round = 0; round < 2; ++round) {
        const double w = 1, h = 0.4 + 0.15 * aspect, t = 0.08 + 0.08 * k;
        const auto outer = rectangle(w, h), inner = rectangle(w - t, h - t);
        shapes.push_back({"Frame " + std::to_string(aspect + 1) + "-" + std::to_string(k + 1) + (round ? " Soft" : ""),
                          {round ? rounded(outer, 0.25) : corners(outer),
                           reversed(round ? rounded(inner, 0.25) : corners(inner))}});
      }
  shapes.push_back({"Heart", {smooth_through(polar_samples(32, 0, [](double a) {
                      // A cardioid turned upright, its point at the bottom.
                      return 0.55 * (1 - std::sin(a)) + 0.45 * std::pow(std::abs(std::cos(a)), 0.6);
                    }))}});
  shapes.push_back({"Drop", {smooth_through(polar_samples(24, 0, [](double a) {
                     return 0.6 + 0.4 * std::pow((1 - std::sin(a)) / 2, 3);
                   }))}});
  shapes.push_back({"Lightning", {corners({{0.2, -1}, {-0.55, 0.15}, {-0.05, 0.15}, {-0.3, 1}, {0.6, -0.25},
                                           {0.1, -0.25}, {0.45, -1}})}});
  shapes.push_back({"Check", {corners({{-1, 0.05}, {-0.7, -0.25}, {-0.3, 0.2}, {0.7, -0.8}, {1, -0.5}, {-0.3, 0.8}})}});
  shapes.push_back({"House", {corners({{0, -1}, {1, -0.1}, {0.75, -0.1}, {0.75, 1}, {-0.75, 1}, {-0.75, -0.1},
                                       {-1, -0.1}})}});
  shapes.push_back({"Speech Bubble", {rounded({{-1, -0.8}, {1, -0.8}, {1, 0.4}, {-0.2, 0.4}, {-0.6, 1}, {-0.5, 0.4},
                                               {-1, 0.4}},
                                              0.2)}});
  return shapes;
}

// Seeded forms beyond the families: smooth blobs and jagged polygons.
Shape seeded_shape(std::uint64_t index) {
  Rng rng(0x5EED5EEDULL + index * 0x9E3779B97F4A7C15ULL);
  const int lobes = 2 + rng.below(9);
  if (index % 3 == 2) {
    const int n = 5 + rng.below(14);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) points.push_back(polar(rng.range(0.45, 1), i * 2 * pi / n));
    return {"Shard " + std::to_string(index), {corners(points)}};
  }
  double amp[4], phase[4];
  for (int i = 0; i < 4; ++i) amp[i] = rng.range(0, 0.25) / (i + 1), phase[i] = rng.range(0, 2 * pi);
  auto radius = [&](double a) {
    double r = 1;
    for (int i = 0; i < 4; ++i) r += amp[i] * std::cos((lobes + i) * a + phase[i]);
    return r;
  };
  Shape s{"Blob " + std::to_string(index), {smooth_through(polar_samples(36, 0, radius))}};
  if (index % 3 == 1) s.subpaths.push_back(reversed(circle({rng.range(-0.15, 0.15), rng.range(-0.15, 0.15)}, 0.3)));
  return s;
}

// The shape entry: knots mapped onto the unit square (as libraries hold
// them), bounds keeping the aspect on a 100-pixel box.
Json shape_entry(const Shape& shape, const std::string& id) {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (const Subpath& path : shape.subpaths)
    for (const Knot& k : path)
      for (const Point& p : {k.in, k.anchor, k.out}) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
      }
  const double w = right - left, h = bottom - top;
  if (!(w > 0 && h > 0)) throw Error("seeds: shape " + shape.label + " has no area");
  // On a grid of 1/4096 of the box: finer than any shape is drawn, and the low
  // bits of the 8.24 fractions left zero compress.
  const auto grid = [](double v) { return std::round(v * 4096) / 4096; };
  const auto unit = [&](Point p) { return to_json(Point{grid((p.x - left) / w), grid((p.y - top) / h)}); };
  Json records = Json::array({{{"type", 6}}, {{"type", 8}, {"fill", 0}}});
  for (const Subpath& path : shape.subpaths) {
    records.push_back({{"type", 0}, {"length", path.size()}});
    for (const Knot& k : path)
      records.push_back({{"type", k.smooth ? 1 : 2}, {"cp1", unit(k.in)}, {"anchor", unit(k.anchor)},
                         {"anchorOut", unit(k.out)}});
  }
  const double longer = std::max(w, h);
  const Rect bounds{0, 0, static_cast<std::int32_t>(std::lround(100 * w / longer)),
                    static_cast<std::int32_t>(std::lround(100 * h / longer))};
  return {{"categoryName", shape.label},
          {"shapeName", id},
          {"pathRecords", std::move(records)},
          {"boundsRect", to_json(bounds)}};
}

}  // namespace

Bytes shape_library(int first, int count) {
  const std::vector<Shape> families = family_shapes();
  Json list = Json::array();
  for (int i = first; i < first + count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const Shape shape = index < families.size() ? families[index] : seeded_shape(index);
    list.push_back(shape_entry(shape, stable_uuid("shapes", index)));
  }
  return presets::serialize_shape_file(list);
}

}  // namespace qv::seeds
