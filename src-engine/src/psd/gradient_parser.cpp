#include "psd/gradient_parser.hpp"

#include <cmath>

#include "psd/swatch_color_codec.hpp"

namespace qv::psd {
namespace {

Json typed(const char* t, Json v) { return {{"t", t}, {"v", std::move(v)}}; }

}  // namespace

Json read_gradient_entry(ByteReader& r, const std::string& name) {
  const std::uint16_t colour_count = r.u16();
  if (colour_count == 0) r.fail("no color stops");
  Json colours = Json::array();
  for (std::uint16_t i = 0; i < colour_count; ++i) {
    const std::int32_t location = r.i32(), midpoint = r.i32();
    const Json rgb = read_swatch_color(r);
    r.skip(2);
    colours.push_back(typed(
        "Objc", {{"classID", "Clrt"},
                 {"Clr", typed("Objc", {{"classID", "RGBC"},
                                        {"Rd", typed("doub", rgb["h"])},
                                        {"Grn", typed("doub", rgb["l"])},
                                        {"Bl", typed("doub", rgb["O"])}})},
                 {"Type", typed("enum", {{"Clry", "UsrS"}})},
                 {"Lctn", typed("long", location)},
                 {"Mdpn", typed("long", midpoint)}}));
  }
  const std::uint16_t alpha_count = r.u16();
  Json alphas = Json::array();
  for (std::uint16_t i = 0; i < alpha_count; ++i) {
    const std::int32_t location = r.i32(), midpoint = r.i32();
    const double opacity = r.u16();
    alphas.push_back(typed(
        "Objc", {{"classID", "TrnS"},
                 {"Opct", typed("UntF", {{"type", "#Prc"}, {"val", std::floor(100 * opacity / 255 + 0.5)}})},
                 {"Lctn", typed("long", location)},
                 {"Mdpn", typed("long", midpoint)}}));
  }
  return {{"classID", "Grdn"},
          {"Nm", typed("TEXT", name)},
          {"GrdF", typed("enum", {{"GrdF", "CstS"}})},
          {"Intr", typed("doub", 4096.0)},
          {"Clrs", typed("VlLs", std::move(colours))},
          {"Trns", typed("VlLs", std::move(alphas))}};
}

GradientRead parse_gradient_entry(std::span<const std::uint8_t> bytes, std::size_t offset,
                                  const std::string& name) {
  ByteReader r(bytes, "psd-gradient", offset);
  Json gradient = read_gradient_entry(r, name);
  return {std::move(gradient), r.pos()};
}

}  // namespace qv::psd
