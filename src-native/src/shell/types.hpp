#pragma once
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillavent_shell {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

inline bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Request headers as they arrived; names compare without regard to case.
class Headers {
 public:
  Headers() = default;
  explicit Headers(std::vector<std::pair<std::string, std::string>> list) : list_(std::move(list)) {}
  void add(std::string name, std::string value) { list_.emplace_back(std::move(name), std::move(value)); }
  std::optional<std::string> get(std::string_view name) const {
    for (const auto& [n, v] : list_)
      if (iequals(n, name)) return v;
    return std::nullopt;
  }
  const std::vector<std::pair<std::string, std::string>>& list() const { return list_; }

 private:
  std::vector<std::pair<std::string, std::string>> list_;
};

}  // namespace quillavent_shell
