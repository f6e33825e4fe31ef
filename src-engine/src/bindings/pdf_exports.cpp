// The PDF page writer for printing.
#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "pdf/page_writer.hpp"

EMSCRIPTEN_BINDINGS(quillavent_pdf) {
  using namespace qv::bindings;
  def<&qv::pdf::write_image_page>("writeImagePage");
}
