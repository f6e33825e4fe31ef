#pragma once
// A PDF writer for pages made of placed images: what printing needs to hand a
// finished sheet to the print system. Pages are written as they are shown and
// image samples go straight into the file, so a large page is held once.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "geom/matrix2d.hpp"

namespace qv::pdf {

// A page's bounds in points, PDF's way up: (x0, y0) the lower left corner.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What an image is drawn with. `ctm` maps the unit square, on which PDF lays
// every image with its first row along the top edge, onto the page.
struct GraphicState {
  Matrix2D ctm;
};

// The default state for a page with these bounds: the identity transform.
GraphicState get_state(const Box& bounds);

class ToPDF {
 public:
  ToPDF();

  // Throws qv::Error unless the box is finite with x1 > x0 and y1 > y0. A page
  // still open is shown first.
  void start_page(const Box& media_box);

  // `image` is either width × height RGBA pixels (straight alpha, rows top to
  // bottom), stored as RGB samples with a soft mask from the alpha when any
  // pixel is not opaque, or a JPEG file (it starts FF D8 FF), stored unchanged
  // with the DCT filter. Throws qv::Error for any other bytes, a JPEG whose
  // frame is not width × height, a transform that is not finite, or no page.
  void put_image(const GraphicState& state, std::span<const std::uint8_t> image, std::uint32_t width,
                 std::uint32_t height);

  void show_page();

  // Shows a page still open and finishes the file; throws qv::Error when no
  // page was started or the file is already finished.
  void done();

  // The whole file once done() has run.
  const Bytes& buffer() const { return out_; }
  Bytes take_buffer() { return std::move(out_); }

 private:
  struct Page {
    Box media_box;
    std::string content;
    std::vector<int> images;
  };

  int begin_object();
  void end_object();
  void append(std::string_view text);
  int write_image_object(std::span<const std::uint8_t> image, std::uint32_t width, std::uint32_t height);

  Bytes out_;
  // Byte offset of each object, by number; 0 for the ones not written yet.
  std::vector<std::size_t> offsets_;
  std::vector<int> page_objects_;
  bool page_open_ = false;
  bool finished_ = false;
  Page page_;
};

// One page with one image: the media box [x0, y0, x1, y1] and the image drawn
// through `ctm`. Answers the file's bytes; throws qv::Error as ToPDF does, or
// when the box does not hold four numbers.
Bytes write_image_page(std::span<const double> media_box, const Matrix2D& ctm, std::span<const std::uint8_t> image,
                       std::uint32_t width, std::uint32_t height);

}  // namespace qv::pdf
