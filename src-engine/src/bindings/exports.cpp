// Engine-wide exports: identity, the export list the page's engine module wraps,
// and the route of engine notices to the page.
#include <emscripten/bind.h>

#include "bindings/export.hpp"
#include "core/engine_info.hpp"
#include "core/notice.hpp"

namespace qv::bindings {
namespace {

val engine_exports() {
  val names = val::array();
  for (const std::string& name : export_names()) names.call<void>("push", val(name));
  return names;
}

// Notices go to the page's handler (Module.qvNotice); without one, to the console.
void send_notice(NoticeKind kind, std::string_view text) {
  const val handler = val::module_property("qvNotice");
  const val kind_name = val(std::string(kind == NoticeKind::Alert ? "alert" : "log"));
  const val message = val(std::string(text));
  if (handler.typeOf().as<std::string>() == "function") {
    handler(kind_name, message);
  } else {
    val::global("console").call<void>("log", message);
  }
}

val scratch_view(std::uint32_t byte_length) {
  const std::span<std::uint8_t> b = page_scratch(byte_length);
  return val(emscripten::typed_memory_view(b.size(), b.data()));
}

}  // namespace
}  // namespace qv::bindings

EMSCRIPTEN_BINDINGS(quillavent_engine) {
  using namespace qv::bindings;
  qv::set_notice_sink(send_notice);
  emscripten::function("engineExports", &engine_exports);
  def<&qv::engine::engine_version>("engineVersion");
  def<&scratch_view>("scratchView");
}
