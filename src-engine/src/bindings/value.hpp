#pragma once
#include <cstdint>
#include <span>

#include <emscripten/val.h>

#include "core/json.hpp"

namespace qv::bindings {

// The one conversion between the page's plain values and the engine's Json:
// objects, arrays, strings, numbers, booleans and null map one to one; byte
// buffers (any ArrayBufferView or ArrayBuffer) become binary values and come
// back as Uint8Array. Integral numbers become Json integers. Object keys that
// hold undefined or a function are left out, as JSON text would.
Json json_from_js(const emscripten::val& value);
emscripten::val json_to_js(const Json& value);

// Byte buffers copied in one step between the page and the wasm heap.
Bytes bytes_from_js(const emscripten::val& value);
emscripten::val bytes_to_js(std::span<const std::uint8_t> bytes);
// Overwrites the start of `target` (a Uint8Array at least bytes.size() long).
void copy_into_js(const emscripten::val& target, std::span<const std::uint8_t> bytes);

bool is_byte_buffer(const emscripten::val& value);

}  // namespace qv::bindings
