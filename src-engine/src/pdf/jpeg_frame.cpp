#include "pdf/jpeg_frame.hpp"

#include <string>

#include "bytes/reader.hpp"
#include "core/error.hpp"

namespace qv::pdf {
namespace {

// Start-of-frame markers: every SOFn except DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_marker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Markers that stand alone, without a length: TEM, RSTn, SOI.
bool is_standalone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD8); }

}  // namespace

bool is_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

JpegFrame read_jpeg_frame(std::span<const std::uint8_t> jpeg) {
  if (!is_jpeg(jpeg)) throw Error("PDF: the image is not a JPEG file");
  ByteReader r(jpeg, "PDF: the JPEG image", 2);
  JpegFrame frame;
  for (;;) {
    if (r.u8() != 0xFF) throw Error("PDF: the JPEG image has no frame header");
    std::uint8_t marker = r.u8();
    while (marker == 0xFF) marker = r.u8();  // fill bytes
    if (is_standalone(marker)) continue;
    if (marker == 0xD9 || marker == 0xDA) throw Error("PDF: the JPEG image has no frame header");
    const std::size_t start = r.pos();
    const std::uint16_t length = r.u16();
    if (length < 2) throw Error("PDF: the JPEG image has a damaged segment");
    r.need(length - 2);
    if (marker == 0xEE && length >= 7) {
      frame.adobe = r.latin1(5) == "Adobe" || frame.adobe;
    } else if (is_frame_marker(marker)) {
      const int precision = r.u8();
      frame.height = r.u16();
      frame.width = r.u16();
      frame.components = r.u8();
      if (precision != 8) throw Error("PDF: the JPEG image has " + std::to_string(precision) + "-bit samples");
      if (frame.components != 1 && frame.components != 3 && frame.components != 4)
        throw Error("PDF: the JPEG image has " + std::to_string(frame.components) + " components");
      if (frame.width == 0) throw Error("PDF: the JPEG image has no width");
      return frame;
    }
    r.seek(start + length);
  }
}

}  // namespace qv::pdf
