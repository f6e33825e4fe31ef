#pragma once
// Exports an engine function to the page in one line:
//
//   def<&qv::psd::parse_gradient_entry>("readGradientEntry");
//
// The page calls it through the core engine module with ordinary arguments,
// which that module hands over as one array (so trailing ones may be left out).
// Each parameter is converted by its C++ type: Json (any plain value),
// std::span<const std::uint8_t> (a byte buffer, read), std::span<std::uint8_t>
// (a byte buffer changed in place: copied in, and copied back after the call),
// Rect, Matrix2D, numbers, bool, std::string, std::optional<T> (absent when the
// argument is undefined or null) and emscripten::val (passed through). Results
// convert the same way back. A C++ exception becomes a JavaScript Error with its
// message, which the engine module throws.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include "bindings/value.hpp"
#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "core/json.hpp"

namespace qv::bindings {

using emscripten::val;

std::vector<std::string>& export_names();
val error_value(const char* message);
// The engine's memory the page writes pixels into and reads them from for a
// call (exported as scratchView), sparing the copies of a byte-buffer
// argument: at least `byte_length` bytes, which the next request may move.
std::span<std::uint8_t> page_scratch(std::size_t byte_length);

template <typename T, typename = void>
struct Arg;

template <typename T>
struct Arg<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  using Storage = T;
  static Storage load(const val& v) {
    if (!v.isNumber()) throw Error("expected a number");
    const double d = v.as<double>();
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(d);
    } else {
      if (!std::isfinite(d)) throw Error("expected a finite number");
      const double t = std::trunc(d);
      if constexpr (sizeof(T) < 8) {
        // Narrow integers wrap like JavaScript's own conversions (x >>> 0, x | 0).
        const auto wrapped = static_cast<std::uint32_t>(
            static_cast<std::int64_t>(std::fmod(t, 4294967296.0)));
        return static_cast<T>(wrapped);
      } else {
        if (std::fabs(t) >= 9.2e18) throw Error("number out of range");
        return static_cast<T>(t);
      }
    }
  }
  static T pass(Storage& s) { return s; }
};

template <>
struct Arg<bool> {
  using Storage = bool;
  static Storage load(const val& v) { return v.as<bool>(); }
  static bool pass(Storage& s) { return s; }
};

template <>
struct Arg<std::string> {
  using Storage = std::string;
  static Storage load(const val& v) {
    if (!v.isString()) throw Error("expected a text");
    return v.as<std::string>();
  }
  static const std::string& pass(Storage& s) { return s; }
};

template <>
struct Arg<Json> {
  using Storage = Json;
  static Storage load(const val& v) { return json_from_js(v); }
  static Json& pass(Storage& s) { return s; }
};

template <>
struct Arg<std::span<const std::uint8_t>> {
  using Storage = Bytes;
  static Storage load(const val& v) { return bytes_from_js(v); }
  static std::span<const std::uint8_t> pass(Storage& s) { return s; }
};

template <>
struct Arg<std::span<std::uint8_t>> {
  using Storage = Bytes;
  static Storage load(const val& v) {
    if (v.isArray()) throw Error("expected a byte buffer that can be changed in place");
    return bytes_from_js(v);
  }
  static std::span<std::uint8_t> pass(Storage& s) { return s; }
  static void finish(const val& v, Storage& s) { copy_into_js(v, s); }
};

template <>
struct Arg<std::span<const double>> {
  using Storage = std::vector<double>;
  static Storage load(const val& v) {
    if (!v.isArray() && !is_byte_buffer(v)) throw Error("expected a list of numbers");
    return emscripten::convertJSArrayToNumberVector<double>(v);
  }
  static std::span<const double> pass(Storage& s) { return s; }
};

template <>
struct Arg<Rect> {
  using Storage = Rect;
  static Storage load(const val& v) { return rect_from_json(json_from_js(v)); }
  static Rect pass(Storage& s) { return s; }
};

template <>
struct Arg<Matrix2D> {
  using Storage = Matrix2D;
  static Storage load(const val& v) { return matrix_from_json(json_from_js(v)); }
  static Matrix2D pass(Storage& s) { return s; }
};

template <>
struct Arg<val> {
  using Storage = val;
  static Storage load(const val& v) { return v; }
  static const val& pass(Storage& s) { return s; }
};

template <typename T>
struct Arg<std::optional<T>> {
  using Storage = std::optional<typename Arg<T>::Storage>;
  static Storage load(const val& v) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return Arg<T>::load(v);
  }
  static std::optional<T> pass(Storage& s) {
    if (!s) return std::nullopt;
    return Arg<T>::pass(*s);
  }
};

template <typename T>
concept HasJsonForm = requires(const T& r) {
  { to_json(r) } -> std::same_as<Json>;
};

template <typename T>
val to_js(T&& r) {
  using R = std::decay_t<T>;
  if constexpr (std::is_same_v<R, Json>) {
    return json_to_js(r);
  } else if constexpr (std::is_same_v<R, Bytes>) {
    return bytes_to_js(r);
  } else if constexpr (HasJsonForm<R>) {
    // Rect, Point, Matrix2D and the codecs' result records.
    return json_to_js(to_json(r));
  } else if constexpr (std::is_same_v<R, val>) {
    return r;
  } else if constexpr (std::is_same_v<R, std::vector<double>>) {
    val out = val::array();
    for (std::size_t i = 0; i < r.size(); ++i) out.set(i, r[i]);
    return out;
  } else if constexpr (std::is_integral_v<R> && !std::is_same_v<R, bool>) {
    return val(static_cast<double>(r));
  } else {
    return val(std::forward<T>(r));
  }
}

template <typename T>
val to_js(std::optional<T>&& r) {
  return r ? to_js(std::move(*r)) : val::null();
}

template <typename T>
concept WritesBack = requires(const val& v, typename Arg<T>::Storage& s) { Arg<T>::finish(v, s); };

template <auto F, typename Sig = decltype(F)>
struct Exported;

template <auto F, typename R, typename... Params>
struct Exported<F, R (*)(Params...)> {
  template <std::size_t... I>
  static val invoke(const val& args, std::index_sequence<I...>) {
    const val in[] = {args[I]..., val::undefined()};
    std::tuple<typename Arg<std::decay_t<Params>>::Storage...> storage{
        load<std::decay_t<Params>>(in[I], I)...};
    val result = val::undefined();
    if constexpr (std::is_void_v<R>) {
      F(Arg<std::decay_t<Params>>::pass(std::get<I>(storage))...);
    } else {
      result = to_js(F(Arg<std::decay_t<Params>>::pass(std::get<I>(storage))...));
    }
    (finish<std::decay_t<Params>>(in[I], std::get<I>(storage)), ...);
    return result;
  }

  template <typename T>
  static typename Arg<T>::Storage load(const val& v, std::size_t index) {
    try {
      return Arg<T>::load(v);
    } catch (const Error& e) {
      throw Error("argument " + std::to_string(index + 1) + ": " + e.what());
    }
  }

  template <typename T>
  static void finish(const val& v, typename Arg<T>::Storage& s) {
    if constexpr (WritesBack<T>) Arg<T>::finish(v, s);
  }

  static val call(val args) {
    try {
      return invoke(args, std::index_sequence_for<Params...>{});
    } catch (const std::bad_alloc&) {
      return error_value("low_ram");
    } catch (const std::exception& e) {
      return error_value(e.what());
    }
  }
};

template <auto F>
void def(const char* name) {
  export_names().emplace_back(name);
  emscripten::function(name, &Exported<F>::call);
}

}  // namespace qv::bindings
