// Font files opened by the user: the names of their faces.
#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "fonts/sfnt_names.hpp"

namespace qv::bindings {
namespace {

Json read_font_faces_for_page(std::span<const std::uint8_t> bytes) { return Json(fonts::read_font_faces(bytes)); }

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_fonts) {
  using namespace qv::bindings;
  def<&read_font_faces_for_page>("readFontFaces");
}
