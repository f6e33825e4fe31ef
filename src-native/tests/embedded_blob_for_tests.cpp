#include "context/app_context.hpp"

// The test binary embeds no web root; the tests build their own tables.
namespace quillavent_context {
std::span<const std::uint8_t> embedded_asset_blob() { return {}; }
}  // namespace quillavent_context
