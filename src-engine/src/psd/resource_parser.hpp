#pragma once
#include <cstdint>
#include <span>

#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// Tagged blocks: "8BIM" (or "8B64") + 4-character tag + 32-bit length (64-bit
// for the large-data tags of PSB files) + content, padded to a multiple of 4.
// Into `target` by tag: "phry" becomes its descriptor (after a 32-bit descriptor
// version); every other tag keeps its content bytes (binary). A block with
// another signature stops the reading with the alert "Error in PSD file: wrong
// signature."; a block running past `end` fails "psd-resources: ...".
// Answers the offset where reading stopped.
std::size_t parse_additional_layer_info(std::span<const std::uint8_t> bytes, std::size_t offset,
                                        std::size_t end, Json& target, bool is_psb);
// Writes one block per key of `source`, in key order.
void write_additional_layer_info(ByteWriter& writer, const Json& source, bool is_psb);

struct TaggedBlocks {
  Json blocks;
  std::size_t end;
};
inline Json to_json(const TaggedBlocks& r) { return {{"blocks", r.blocks}, {"end", r.end}}; }
TaggedBlocks read_tagged_blocks(std::span<const std::uint8_t> bytes, std::size_t offset,
                                std::size_t end, bool is_psb);
Bytes tagged_blocks_bytes(const Json& source, bool is_psb);

}  // namespace qv::psd
