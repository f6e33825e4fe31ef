#pragma once
// Error tables of any engine call, for the preset-library tests of contours,
// shapes, swatches, colour lookups and actions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "presets_fixtures.hpp"

namespace qv::test {

// The message of the engine error `run` throws, or "no error".
inline std::string error_of(const std::function<void()>& run) {
  return error_of([&](const Bytes&) { run(); }, Bytes{});
}

// Runs each case and expects its error text.
using ErrorCases = std::vector<std::pair<std::function<void()>, std::string>>;
inline void expect_errors(const ErrorCases& cases) {
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(error_of(cases[i].first), cases[i].second) << "case " << i;
}

}  // namespace qv::test
