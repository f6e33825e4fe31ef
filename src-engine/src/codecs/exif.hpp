#pragma once
#include <cstdint>
#include <span>

namespace qv::codecs {

// What an image reads from its Exif block (the TIFF structure after
// "Exif\0\0"): the first image directory's orientation and resolution.
struct ExifFacts {
  // 1 to 8 as Exif numbers them; 1 (upright) when absent or out of range.
  int orientation = 1;
  // Pixels per inch, 0 when absent.
  double dpi = 0;
};

// Never throws: damaged or hostile Exif data just yields fewer facts.
ExifFacts read_exif(std::span<const std::uint8_t> tiff);

}  // namespace qv::codecs
