#include "bytes/packbits.hpp"

#include <cstring>
#include <string>

#include "core/error.hpp"

namespace qv::packbits {

std::size_t decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   const char* context) {
  std::size_t i = 0, o = 0;
  const auto fail = [&](const char* what) { throw Error(std::string(context) + ": " + what); };
  while (o < out.size()) {
    if (i >= in.size()) fail("PackBits data ends early");
    const auto header = static_cast<std::int8_t>(in[i++]);
    if (header == -128) continue;
    if (header >= 0) {
      const std::size_t n = static_cast<std::size_t>(header) + 1;
      if (n > in.size() - i) fail("PackBits data ends early");
      if (n > out.size() - o) fail("PackBits run overflows the row");
      std::memcpy(out.data() + o, in.data() + i, n);
      i += n;
      o += n;
    } else {
      const auto count = static_cast<std::size_t>(1 - header);  // 2 to 128
      if (i >= in.size()) fail("PackBits data ends early");
      if (count > out.size() - o) fail("PackBits run overflows the row");
      std::memset(out.data() + o, in[i++], count);
      o += count;
    }
  }
  return i;
}

void encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
  const std::size_t n = row.size();
  std::size_t i = 0;
  std::size_t literal_start = 0, literal_len = 0;
  const auto flush_literal = [&] {
    while (literal_len > 0) {
      const std::size_t chunk = literal_len < 128 ? literal_len : 128;
      out.push_back(static_cast<std::uint8_t>(chunk - 1));
      out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(literal_start),
                 row.begin() + static_cast<std::ptrdiff_t>(literal_start + chunk));
      literal_start += chunk;
      literal_len -= chunk;
    }
  };
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3 || (run == 2 && literal_len == 0)) {
      flush_literal();
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      literal_start = i;
    } else {
      if (literal_len == 0) literal_start = i;
      literal_len += run;
      i += run;
    }
  }
  flush_literal();
}

}  // namespace qv::packbits
