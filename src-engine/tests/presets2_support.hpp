#pragma once
// Shared by the preset-library tests of contours, shapes, swatches, colour
// lookups and actions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace qv::test {

// The message of the engine error `f` throws, or "no error".
template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// Runs each case and expects its error text.
using ErrorCases = std::vector<std::pair<std::function<void()>, std::string>>;
inline void expect_errors(const ErrorCases& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(error_of(cases[i].first), cases[i].second) << "case " << i;
}

}  // namespace qv::test
