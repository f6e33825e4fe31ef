#include "fuzz_support.hpp"
#include "psd/channel_image_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  if (size < 4) return 0;
  // Header bytes: flags (PSB, 16-bit, compression), width, height (each to 255).
  const bool psb = data[0] & 1;
  const int depth = data[0] & 2 ? 16 : 8;
  const int compression = (data[0] >> 2) & 7;
  const std::uint32_t width = data[1], height = data[2];
  Bytes channel;
  try {
    channel = psd::decompress_channel(psb, depth, fuzz::input(data, size), width, height, 3, compression);
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(channel.size() == std::size_t{width} * height);
  for (int c : {0, 1}) {
    const Bytes packed = psd::compress_channel(psb, channel, width, height, c);
    fuzz::check(psd::decompress_channel(psb, 8, packed, width, height, 0, c) == channel);
  }
  return 0;
}
