// The font-name reader on hostile bytes: it fails only with qv::Error, and what
// it answers is one face per place in the file, each with a family.
#include "fonts/sfnt_names.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::silence_notices();
  std::vector<qv::fonts::FontFace> faces;
  try {
    faces = qv::fonts::read_font_faces(qv::fuzz::input(data, size));
  } catch (const qv::Error&) {
    return 0;
  }
  qv::fuzz::check(!faces.empty());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    qv::fuzz::check(faces[i].face_index == i && !faces[i].family.empty());
  }
  (void)qv::Json(faces).dump();
  return 0;
}
