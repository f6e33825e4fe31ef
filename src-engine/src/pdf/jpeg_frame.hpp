#pragma once
#include <cstdint>
#include <span>

namespace qv::pdf {

// What a PDF image dictionary must say about an embedded JPEG, read from the
// file's frame header.
struct JpegFrame {
  std::uint32_t width = 0;
  // 0 when the frame leaves the height to a later DNL marker.
  std::uint32_t height = 0;
  // 1 grey, 3 colour, 4 CMYK.
  int components = 0;
  // An Adobe APP14 segment precedes the frame: its CMYK samples are stored inverted.
  bool adobe = false;
};

// True when the bytes start with a JPEG's start-of-image marker (FF D8 FF).
bool is_jpeg(std::span<const std::uint8_t> bytes);

// Walks the marker segments up to the first frame header. Throws qv::Error
// "PDF: ..." when there is none before the scan data, a segment runs past the
// end, or the frame is not 8-bit with 1, 3 or 4 components.
JpegFrame read_jpeg_frame(std::span<const std::uint8_t> jpeg);

}  // namespace qv::pdf
