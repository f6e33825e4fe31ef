#include "filters/filter_defs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/error.hpp"
#include "pixels/blur.hpp"
#include "pixels/buffer_check.hpp"
#include "pixels/buffer_ops.hpp"
#include "pixels/convolve.hpp"

namespace qv::filters {
namespace {

using Applicator = void (*)(std::span<const std::uint8_t> source, Rect source_rect, const Json& descriptor,
                            std::uint32_t foreground, std::uint32_t background,
                            std::span<std::uint8_t> destination, Rect destination_rect);

// Builders of descriptor values ({t, v}); keys, classes and enum values are
// written trimmed, as the descriptor codec reads them.
Json typed(const char* t, Json v) { return {{"t", t}, {"v", std::move(v)}}; }
Json unit(const char* type, double val) { return typed("UntF", {{"type", type}, {"val", val}}); }
Json in_pixels(double val) { return unit("#Pxl", val); }
Json in_percent(double val) { return unit("#Prc", val); }
Json integer(int v) { return typed("long", v); }
Json real(double v) { return typed("doub", v); }
Json flag(bool v) { return typed("bool", v); }
Json choice(const char* type_id, const char* value) { return typed("enum", {{type_id, value}}); }
Json text(const char* v) { return typed("TEXT", v); }

Json list(std::initializer_list<Json> items) {
  Json values = Json::array();
  for (const Json& item : items) values.push_back(item);
  return typed("VlLs", std::move(values));
}

Json object(const char* class_id, const Json& fields) {
  Json descriptor = {{"classID", class_id}};
  for (const auto& [key, value] : fields.items()) descriptor[key] = value;
  return typed("Objc", std::move(descriptor));
}

Json composite_channel() {
  return typed("obj ", Json::array({typed("Enmr", {{"classID", "Chnl"}, {"typeID", "Chnl"}, {"enum", "Cmps"}})}));
}
Json curve_point(double x, double y) { return object("Pnt", {{"Hrzn", real(x)}, {"Vrtc", real(y)}}); }
Json rgb(double r, double g, double b) { return object("RGBC", {{"Rd", real(r)}, {"Grn", real(g)}, {"Bl", real(b)}}); }
Json mixer_row(double r, double g, double b) {
  return object("ChMx", {{"Rd", in_percent(r)}, {"Grn", in_percent(g)}, {"Bl", in_percent(b)}, {"Cnst", in_percent(0)}});
}
Json zero_levels() { return list({integer(0), integer(0), integer(0)}); }

// Foreground to background, opaque: the gradient a new gradient map starts with.
Json default_gradient() {
  const auto colour_stop = [](int location, const char* kind) {
    return object("Clrt", {{"Type", choice("Clry", kind)}, {"Lctn", integer(location)}, {"Mdpn", integer(50)}});
  };
  const auto opacity_stop = [](int location) {
    return object("TrnS", {{"Opct", in_percent(100)}, {"Lctn", integer(location)}, {"Mdpn", integer(50)}});
  };
  return object("Grdn", {{"Nm", text("Foreground to Background")},
                         {"GrdF", choice("GrdF", "CstS")},
                         {"Intr", real(4096)},
                         {"Clrs", list({colour_stop(0, "FrgC"), colour_stop(4096, "BckC")})},
                         {"Trns", list({opacity_stop(0), opacity_stop(4096)})}});
}

// The default parameters of every filter and adjustment that has any, under
// its id (filter ids keep their trailing blanks, the class does not). A filter
// or adjustment missing here has no parameters.
struct DefaultParameters {
  const char* id;
  const char* class_id;
  Json parameters;
};

const std::vector<DefaultParameters>& default_parameters() {
  static const std::vector<DefaultParameters> table{
      // Filters.
      {"lightFilterGradient", "lightFilterGradient", {{"Amnt", in_percent(100)}, {"Invr", flag(false)}}},
      {"boxblur", "boxblur", {{"Rds", in_pixels(5)}}},
      {"GsnB", "GsnB", {{"Rds", in_pixels(1)}}},
      {"Bokh", "Bokh", {{"BkDi", choice("BtDi", "BeIn")}, {"BkDp", integer(0)}, {"BkDs", flag(false)},
                        {"BkIs", choice("BtIs", "BeS6")}, {"BkIb", real(15)}, {"BkIc", integer(0)}, {"BkIr", integer(0)},
                        {"BkSb", real(0)}, {"BkSt", integer(255)}, {"BkNa", integer(0)}, {"BkNt", choice("BtNt", "BeNu")},
                        {"BkNm", flag(false)}}},
      {"MtnB", "MtnB", {{"Angl", integer(0)}, {"Dstn", in_pixels(10)}}},
      {"RdlB", "RdlB", {{"Amnt", integer(10)}, {"BlrM", choice("BlrM", "Spn")}, {"BlrQ", choice("BlrQ", "Gd")}}},
      {"surfaceBlur", "surfaceBlur", {{"Rds", in_pixels(5)}, {"Thsh", integer(15)}}},
      {"Dspl", "Dspl", {{"HrzS", integer(10)}, {"VrtS", integer(10)}, {"DspM", choice("DspM", "StrF")},
                        {"UndA", choice("UndA", "RptE")}}},
      {"Pnch", "Pnch", {{"Amnt", integer(50)}}},
      {"Plr ", "Plr", {{"Cnvr", choice("Cnvr", "RctP")}}},
      {"Rple", "Rple", {{"Amnt", integer(100)}, {"RplS", choice("RplS", "Mdm")}}},
      {"Shr ", "Shr", {{"UndA", choice("UndA", "WrpA")}}},
      {"Sphr", "Sphr", {{"Amnt", integer(100)}, {"SphM", choice("SphM", "Nrml")}}},
      {"Twrl", "Twrl", {{"Angl", integer(50)}}},
      {"Wave", "Wave", {{"Wvtp", choice("Wvtp", "WvSn")}, {"NmbG", integer(5)}, {"WLMn", integer(10)}, {"WLMx", integer(120)},
                        {"AmMn", integer(5)}, {"AmMx", integer(35)}, {"SclH", integer(100)}, {"SclV", integer(100)},
                        {"UndA", choice("UndA", "WrpA")}}},
      {"AdNs", "AdNs", {{"Dstr", choice("Dstr", "Unfr")}, {"Nose", in_percent(12.5)}, {"Mnch", flag(false)}}},
      {"DstS", "DstS", {{"Rds", integer(1)}, {"Thsh", integer(0)}}},
      {"Mdn ", "Mdn", {{"Rds", in_pixels(1)}}},
      {"ClrH", "ClrH", {{"Rds", integer(8)}, {"Ang1", integer(108)}, {"Ang2", integer(162)}, {"Ang3", integer(90)},
                        {"Ang4", integer(45)}}},
      {"Crst", "Crst", {{"ClSz", integer(10)}}},
      {"Mztn", "Mztn", {{"MztT", choice("MztT", "FnDt")}}},
      {"Msc ", "Msc", {{"ClSz", in_pixels(10)}}},
      {"Pntl", "Pntl", {{"ClSz", integer(5)}}},
      {"Clds", "Clds", {{"FlRs", integer(0)}}},
      {"DfrC", "DfrC", {{"FlRs", integer(0)}}},
      {"LnsF", "LnsF", {{"Brgh", integer(100)}, {"Lns", choice("Lns", "Zm")}}},
      {"smartSharpen", "smartSharpen", {{"Amnt", in_percent(200)}, {"Rds", in_pixels(1)}, {"noiseReduction", in_percent(10)},
                                        {"blur", choice("blurType", "GsnB")}}},
      {"UnsM", "UnsM", {{"Amnt", in_percent(142)}, {"Rds", in_pixels(4.5)}, {"Thsh", integer(0)}}},
      {"Dfs ", "Dfs", {{"Md", choice("DfsM", "Nrml")}}},
      {"Embs", "Embs", {{"Angl", integer(135)}, {"Hght", integer(3)}, {"Amnt", integer(100)}}},
      {"oilPaint", "oilPaint", {{"stylization", real(2.5)}, {"cleanliness", real(5)}, {"brushScale", real(1)},
                                {"microBrush", real(0)}, {"lightingOn", flag(true)}, {"LghD", integer(-60)},
                                {"specularity", real(1.3)}}},
      {"TrcC", "TrcC", {{"Lvl", integer(128)}, {"Edg", choice("CntE", "Lwr")}}},
      {"Wnd ", "Wnd", {{"WndM", choice("WndM", "Wnd")}, {"Drct", choice("Drct", "Rght")}}},
      {"HghP", "HghP", {{"Rds", in_pixels(10)}}},
      {"Mxm ", "Mxm", {{"Rds", in_pixels(1)}}},
      {"Mnm ", "Mnm", {{"Rds", in_pixels(1)}}},
      {"Ofst", "Ofst", {{"Hrzn", integer(0)}, {"Vrtc", integer(0)}, {"Fl", choice("FlMd", "Wrp")}}},
      // Adjustments, under their keys; Invert has no parameters.
      {"brit", "BrgC", {{"Brgh", integer(0)}, {"Cntr", integer(0)}, {"useLegacy", flag(false)}}},
      {"levl", "Lvls", {{"Adjs", list({object("LvlA", {{"Chnl", composite_channel()},
                                                       {"Inpt", list({integer(0), integer(255)})},
                                                       {"Gmm", real(1)},
                                                       {"Otpt", list({integer(0), integer(255)})}})})}}},
      {"curv", "Crvs", {{"Adjs", list({object("CrvA", {{"Chnl", composite_channel()},
                                                       {"Crv", list({curve_point(0, 0), curve_point(255, 255)})}})})}}},
      {"expA", "Exps", {{"Exps", real(0)}, {"Ofst", real(0)}, {"gammaCorrection", real(1)}}},
      {"vibA", "vibrance", {{"vibrance", integer(0)}, {"Strt", integer(0)}}},
      {"hue2", "HStr", {{"Clrz", flag(false)},
                        {"Adjs", list({object("Hst2", {{"H", integer(0)}, {"Strt", integer(0)}, {"Lght", integer(0)}})})}}},
      {"blnc", "ClrB", {{"ShdL", zero_levels()}, {"MdtL", zero_levels()}, {"HghL", zero_levels()}, {"PrsL", flag(true)}}},
      {"blwh", "BanW", {{"Rd", integer(40)}, {"Yllw", integer(60)}, {"Grn", integer(40)}, {"Cyn", integer(60)},
                        {"Bl", integer(20)}, {"Mgnt", integer(80)}, {"useTint", flag(false)},
                        {"tintColor", rgb(225, 211, 179)}}},
      {"phfl", "photoFilter", {{"Clr", rgb(236, 138, 0)}, {"Dnst", integer(25)}, {"PrsL", flag(true)}}},
      {"mixr", "ChnM", {{"Mnch", flag(false)}, {"Rd", mixer_row(100, 0, 0)}, {"Grn", mixer_row(0, 100, 0)},
                        {"Bl", mixer_row(0, 0, 100)}}},
      {"clrL", "colorLookup", {{"lookupType", choice("colorLookupType", "3DLUT")}, {"Dthr", flag(true)}}},
      {"post", "Pstr", {{"Lvls", integer(4)}}},
      {"thrs", "Thrs", {{"Lvl", integer(128)}}},
      {"grdm", "GdMp", {{"Grad", default_gradient()}, {"Rvrs", flag(false)}, {"Dthr", flag(false)}}},
      {"selc", "SlcC", {{"Mthd", choice("CrcM", "Rltv")}}},
      {"rplc", "rplc", {{"Fzns", integer(40)}, {"H", integer(0)}, {"Strt", integer(0)}, {"Lght", integer(0)}}},
  };
  return table;
}

// A number from a descriptor value ({t, v} with v a number or a unit value).
double number_of(const Json& descriptor, const char* key, double fallback) {
  if (!descriptor.is_object() || !descriptor.contains(key)) return fallback;
  const Json& node = descriptor[key];
  const Json& v = node.is_object() && node.contains("v") ? node["v"] : node;
  if (v.is_number()) return v.get<double>();
  if (v.is_object() && v.contains("val") && v["val"].is_number()) return v["val"].get<double>();
  return fallback;
}

void apply_unsharp_mask(std::span<const std::uint8_t> source, Rect source_rect, const Json& descriptor,
                        std::uint32_t, std::uint32_t, std::span<std::uint8_t> destination, Rect destination_rect) {
  const double amount = number_of(descriptor, "Amnt", 142) / 100;
  const double radius = number_of(descriptor, "Rds", 4.5);
  const double threshold = number_of(descriptor, "Thsh", 0);
  pixels::copy_pixels(source, source_rect, destination, destination_rect);
  const std::size_t n = static_cast<std::size_t>(destination_rect.area()) * 4;
  const std::vector<std::uint8_t> original(destination.begin(), destination.begin() + static_cast<std::ptrdiff_t>(n));
  apply_premultiplied_blur(
      radius, [](std::span<std::uint8_t> rgba, Rect rect, double sigma) { pixels::gaussian_blur_rgba_in_place(rgba, rect, sigma); },
      destination, destination_rect);
  for (std::size_t i = 0; i < n; i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      const double diff = double(original[i + c]) - destination[i + c];
      const double magnitude = std::fabs(diff) - threshold;
      const double sharpened = magnitude > 0 ? original[i + c] + amount * std::copysign(magnitude, diff) : original[i + c];
      destination[i + c] = static_cast<std::uint8_t>(std::clamp(std::trunc(sharpened), 0.0, 255.0));
    }
    destination[i + 3] = original[i + 3];
  }
}

struct FilterApplicator {
  const char* id;
  Applicator apply;
};

constexpr std::array<FilterApplicator, 1> kApplicators{{{"UnsM", apply_unsharp_mask}}};

}  // namespace

void apply_premultiplied_blur(double factor, const BlurFunction& blur, std::span<std::uint8_t> rgba, Rect rect) {
  pixels::require_buffer(rgba.size(), rect, 4, "applyPremultipliedBlur");
  const auto pixels = rgba.first(static_cast<std::size_t>(rect.area()) * 4);
  pixels::premultiply_rgba(pixels);
  if (factor >= 1) {
    blur(pixels, rect, factor);
  } else {
    // Too small for the blur's boxes: a 3 × 3 Gaussian of that sigma.
    std::vector<double> kernel(9);
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        kernel[(y + 1) * 3 + x + 1] = factor > 0 ? std::exp(-(x * x + y * y) / (2 * factor * factor)) : (x == 0 && y == 0);
    const std::vector<std::uint8_t> copy(pixels.begin(), pixels.end());
    pixels::convolve_rgba(copy, pixels, rect.width, rect.height, pixels::normalize_kernel(kernel), 0xFF000000u);
  }
  pixels::unpremultiply_rgba(pixels);
}

std::optional<Json> create_filter_descriptor(const std::string& id) {
  for (const DefaultParameters& row : default_parameters()) {
    if (id != row.id) continue;
    Json descriptor = {{"classID", row.class_id}};
    for (const auto& [key, value] : row.parameters.items()) descriptor[key] = value;
    return descriptor;
  }
  return std::nullopt;
}

namespace {
const FilterApplicator* find_applicator(const std::string& id) {
  const auto f = std::find_if(kApplicators.begin(), kApplicators.end(), [&](const FilterApplicator& a) { return id == a.id; });
  return f == kApplicators.end() ? nullptr : &*f;
}
}  // namespace

bool has_filter_kernel(const std::string& id) { return find_applicator(id) != nullptr; }

void apply_filter_to_pixels(const std::string& id, std::span<const std::uint8_t> source, Rect source_rect,
                            const Json& descriptor, std::uint32_t foreground, std::uint32_t background,
                            std::span<std::uint8_t> destination, Rect destination_rect) {
  const FilterApplicator* f = find_applicator(id);
  if (!f) throw Error("filter: unknown filter " + id);
  f->apply(source, source_rect, descriptor, foreground, background, destination, destination_rect);
}

}  // namespace qv::filters
