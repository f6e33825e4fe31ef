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

// The .cube text of the chain's lattice, sampled and written without the
// values crossing to the page and back.
Bytes color_lookup_chain_cube(const Json& profiles, std::uint32_t size, const std::string& title) {
  return presets::serialize_cube(adjustments::sample_color_lookup_chain(profiles, size), size, title);
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_adjustments) {
  using namespace qv::bindings;
  def<&qv::adjustments::apply_color_lookup>("applyColorLookup");
  def<&sample_color_lookup_chain_for_page>("sampleColorLookupChain");
  def<&color_lookup_chain_cube>("colorLookupChainCube");
}
