#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "psd/descriptor_codec.hpp"

EMSCRIPTEN_BINDINGS(quillavent_psd) {
  using namespace qv::bindings;
  namespace psd = qv::psd;
  def<&psd::parse_descriptor>("parseDescriptor");
  def<&psd::descriptor_bytes>("writeDescriptor");
}
