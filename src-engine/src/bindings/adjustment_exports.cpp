// The adjustment kernels: the colour lookup and the lattice of a chain of lookups.
#include <emscripten/bind.h>

#include "adjustments/lookup_table.hpp"
#include "bindings/export.hpp"
#include "presets/color_lookup.hpp"

namespace qv::bindings {
namespace {

// Up to 3·255³ numbers: one Float64Array rather than a list of that many values.
val sample_color_lookup_chain_for_page(const Json& profiles, std::uint32_t size) {
  const std::vector<double> values = adjustments::sample_color_lookup_chain(profiles, size);
  val out = val::global("Float64Array").new_(values.size());
  out.call<void>("set", val(emscripten::typed_memory_view(values.size(), values.data())));
  return out;
}

// Part of the .cube text of the chain's lattice: the lines of points first to
// first + count − 1, after the text's header when first is 0. A table of 255
// points per axis is some 450 MB of text, so the page takes it in parts it
// can write as they come; the values never cross to the page.
Bytes color_lookup_chain_cube_part(const Json& profiles, std::uint32_t size, const std::string& title, std::uint32_t first,
                                   std::uint32_t count) {
  const std::vector<adjustments::LookupTable> chain = adjustments::read_lookup_chain(profiles);
  const std::vector<double> values = adjustments::sample_lookup_chain(chain, size, first, count);
  std::string text = first == 0 ? presets::cube_header(size, title) : std::string();
  presets::append_cube_lines(text, values);
  return Bytes(text.begin(), text.end());
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_adjustments) {
  using namespace qv::bindings;
  def<&qv::adjustments::apply_color_lookup>("applyColorLookup");
  def<&sample_color_lookup_chain_for_page>("sampleColorLookupChain");
  def<&color_lookup_chain_cube_part>("colorLookupChainCubePart");
}
