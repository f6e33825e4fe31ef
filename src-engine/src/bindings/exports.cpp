#include <emscripten/bind.h>

#include "core/engine_info.hpp"

EMSCRIPTEN_BINDINGS(quillavent_engine) {
  emscripten::function("engineVersion", &qv::engine::engine_version);
}
