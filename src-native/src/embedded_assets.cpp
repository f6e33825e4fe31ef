#include "context/app_context.hpp"

// Defined by embedded_assets.S, which includes the blob the build made from the web root.
extern "C" const std::uint8_t qv_asset_blob_start[];
extern "C" const std::uint8_t qv_asset_blob_end[];

namespace quillavent_context {

std::span<const std::uint8_t> embedded_asset_blob() {
  return {qv_asset_blob_start, static_cast<std::size_t>(qv_asset_blob_end - qv_asset_blob_start)};
}

}  // namespace quillavent_context
