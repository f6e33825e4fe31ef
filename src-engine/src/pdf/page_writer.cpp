#include "pdf/page_writer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "pdf/jpeg_frame.hpp"

namespace qv::pdf {
namespace {

// The catalogue and the page tree are written last but numbered first.
constexpr int kCatalog = 1;
constexpr int kPages = 2;

// PDF numbers have no exponent form; four decimals are a ten-thousandth of a
// point, far below any printer's dot. Written from integers, so no locale can
// change the decimal mark.
std::string number(double v) {
  if (!(std::fabs(v) < 1e12)) throw Error("PDF: a number is out of range");
  const long long scaled = std::llround(v * 10000);
  const unsigned long long magnitude = scaled < 0 ? -static_cast<unsigned long long>(scaled) : scaled;
  std::string s = (scaled < 0 ? "-" : "") + std::to_string(magnitude / 10000);
  if (const unsigned fraction = magnitude % 10000) {
    std::string digits = std::to_string(10000 + fraction).substr(1);
    digits.erase(digits.find_last_not_of('0') + 1);
    s += "." + digits;
  }
  return s;
}

bool finite(const Matrix2D& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

std::string ref(int object) { return std::to_string(object) + " 0 R"; }

}  // namespace

GraphicState get_state(const Box&) { return {}; }

ToPDF::ToPDF() : offsets_(kPages + 1, 0) {
  // The comment of high bytes tells transports the file is binary.
  append("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

void ToPDF::append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

int ToPDF::begin_object() {
  const int n = static_cast<int>(offsets_.size());
  offsets_.push_back(0);
  return n;
}

void ToPDF::end_object() { append("endobj\n"); }

void ToPDF::start_page(const Box& box) {
  if (finished_) throw Error("PDF: the file is already finished");
  const bool ok = std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) &&
                  std::isfinite(box.y1) && box.x1 > box.x0 && box.y1 > box.y0;
  if (!ok) throw Error("PDF: the page size is not a positive area");
  if (page_open_) show_page();
  page_ = Page{box, {}, {}};
  page_open_ = true;
}

int ToPDF::write_image_object(std::span<const std::uint8_t> image, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) throw Error("PDF: the image has no pixels");
  const std::string size = "/Width " + std::to_string(width) + " /Height " + std::to_string(height);
  auto write_stream = [&](int object, const std::string& dictionary, std::size_t length, auto&& write_body) {
    offsets_[object] = out_.size();
    append(std::to_string(object) + " 0 obj\n<< /Type /XObject /Subtype /Image " + size + " " + dictionary +
           " /Length " + std::to_string(length) + " >>\nstream\n");
    write_body();
    append("\nendstream\n");
    end_object();
  };

  if (is_jpeg(image)) {
    const JpegFrame frame = read_jpeg_frame(image);
    if (frame.width != width || (frame.height != 0 && frame.height != height))
      throw Error("PDF: the JPEG image is " + std::to_string(frame.width) + " × " + std::to_string(frame.height) +
                  " pixels, not " + std::to_string(width) + " × " + std::to_string(height));
    std::string space = frame.components == 1 ? "/DeviceGray" : frame.components == 3 ? "/DeviceRGB" : "/DeviceCMYK";
    if (frame.components == 4 && frame.adobe) space += " /Decode [1 0 1 0 1 0 1 0]";
    const int object = begin_object();
    write_stream(object, "/ColorSpace " + space + " /BitsPerComponent 8 /Filter /DCTDecode", image.size(),
                 [&] { out_.insert(out_.end(), image.begin(), image.end()); });
    return object;
  }

  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (image.size() / 4 != pixels || image.size() % 4 != 0)
    throw Error("PDF: the image holds " + std::to_string(image.size()) + " bytes, not " + std::to_string(width) +
                " × " + std::to_string(height) + " RGBA pixels");
  bool opaque = true;
  for (std::size_t i = 3; i < image.size() && opaque; i += 4) opaque = image[i] == 255;

  out_.reserve(out_.size() + pixels * (opaque ? 3 : 4) + 1024);
  int mask = 0;
  if (!opaque) {
    mask = begin_object();
    write_stream(mask, "/ColorSpace /DeviceGray /BitsPerComponent 8", pixels, [&] {
      for (std::size_t i = 3; i < image.size(); i += 4) out_.push_back(image[i]);
    });
  }
  const int object = begin_object();
  const std::string smask = mask ? " /SMask " + ref(mask) : "";
  write_stream(object, "/ColorSpace /DeviceRGB /BitsPerComponent 8" + smask, pixels * 3, [&] {
    const std::size_t at = out_.size();
    out_.resize(at + pixels * 3);
    std::uint8_t* rgb = out_.data() + at;
    for (std::size_t i = 0; i < image.size(); i += 4, rgb += 3) std::copy_n(image.data() + i, 3, rgb);
  });
  return object;
}

void ToPDF::put_image(const GraphicState& state, std::span<const std::uint8_t> image, std::uint32_t width,
                      std::uint32_t height) {
  if (!page_open_) throw Error("PDF: no page is started");
  const Matrix2D& m = state.ctm;
  if (!finite(m)) throw Error("PDF: the image transform is not finite");
  const int object = write_image_object(image, width, height);
  page_.images.push_back(object);
  page_.content += "q " + number(m.a) + " " + number(m.b) + " " + number(m.c) + " " + number(m.d) + " " +
                   number(m.tx) + " " + number(m.ty) + " cm /Im" + std::to_string(page_.images.size()) + " Do Q\n";
}

void ToPDF::show_page() {
  if (!page_open_) throw Error("PDF: no page is started");
  page_open_ = false;
  const int contents = begin_object();
  offsets_[contents] = out_.size();
  append(std::to_string(contents) + " 0 obj\n<< /Length " + std::to_string(page_.content.size()) + " >>\nstream\n" +
         page_.content + "\nendstream\n");
  end_object();

  std::string images;
  for (std::size_t i = 0; i < page_.images.size(); ++i)
    images += " /Im" + std::to_string(i + 1) + " " + ref(page_.images[i]);
  const Box& b = page_.media_box;
  const int page = begin_object();
  offsets_[page] = out_.size();
  append(std::to_string(page) + " 0 obj\n<< /Type /Page /Parent " + ref(kPages) + " /MediaBox [" + number(b.x0) +
         " " + number(b.y0) + " " + number(b.x1) + " " + number(b.y1) + "] /Resources << /XObject <<" + images +
         " >> >> /Contents " + ref(contents) + " >>\n");
  end_object();
  page_objects_.push_back(page);
}

void ToPDF::done() {
  if (finished_) throw Error("PDF: the file is already finished");
  if (page_open_) show_page();
  if (page_objects_.empty()) throw Error("PDF: the file has no pages");
  finished_ = true;

  std::string kids;
  for (const int p : page_objects_) kids += (kids.empty() ? "" : " ") + ref(p);
  offsets_[kPages] = out_.size();
  append(std::to_string(kPages) + " 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " +
         std::to_string(page_objects_.size()) + " >>\n");
  end_object();
  offsets_[kCatalog] = out_.size();
  append(std::to_string(kCatalog) + " 0 obj\n<< /Type /Catalog /Pages " + ref(kPages) + " >>\n");
  end_object();

  // Cross-reference entries are exactly 20 bytes: ten-digit offset, generation, flag, CR LF.
  const std::size_t xref = out_.size();
  append("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f\r\n");
  for (std::size_t i = 1; i < offsets_.size(); ++i) {
    std::string offset = std::to_string(offsets_[i]);
    if (offset.size() > 10) throw Error("PDF: the file is too large");
    append(std::string(10 - offset.size(), '0') + offset + " 00000 n\r\n");
  }
  append("trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " + ref(kCatalog) + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n");
}

Bytes write_image_page(std::span<const double> media_box, const Matrix2D& ctm, std::span<const std::uint8_t> image,
                       std::uint32_t width, std::uint32_t height) {
  if (media_box.size() != 4) throw Error("PDF: the page size needs four numbers");
  const Box box{media_box[0], media_box[1], media_box[2], media_box[3]};
  ToPDF writer;
  writer.start_page(box);
  GraphicState state = get_state(box);
  state.ctm = ctm;
  writer.put_image(state, image, width, height);
  writer.show_page();
  writer.done();
  return writer.take_buffer();
}

}  // namespace qv::pdf
