#pragma once
#include <cstdint>
#include <span>

#include "geom/rect.hpp"

namespace qv::pixels {

// A document view: an image_width × image_height RGBA image (straight alpha)
// shown scaled onto `placement`, a rect in view pixels. View pixel (u, v) of
// the placement covers the image area [u·W/w, (u+1)·W/w) × [v·H/h, (v+1)·H/h)
// (W × H the image, w × h the placement) and shows the alpha-weighted average
// of that area, each image pixel weighted by how much of it lies inside,
// computed exactly and rounded to the nearest byte, halves up. At one image
// pixel to one view pixel that is the pixel itself. Every function throws
// qv::Error "drawView: ..." for sizes below 1 (draw_view also for an image
// over 2^32 pixels).

// The view pixels whose areas meet `image_area` (image pixels), clipped to
// the placement: what a change there makes stale.
Rect view_area_of(std::int32_t image_width, std::int32_t image_height, Rect placement, Rect image_area);

// The image pixels the view pixels of clip ∩ placement read.
Rect view_source_of(std::int32_t image_width, std::int32_t image_height, Rect placement, Rect clip);

// Draws the view pixels of clip ∩ placement ∩ destination_rect, opaque: the
// image's average laid over a checkerboard of cell × cell squares, white and
// grey 0xCC, anchored at the view's origin with a white square at (0, 0).
// `source` holds the image pixels of source_rect, which must contain what
// view_source_of names for that clip; `destination` holds the view pixels of
// destination_rect. Other destination pixels are left as they are.
void draw_view(std::span<const std::uint8_t> source, Rect source_rect, std::int32_t image_width,
               std::int32_t image_height, std::span<std::uint8_t> destination, Rect destination_rect,
               Rect placement, Rect clip, std::int32_t cell);

}  // namespace qv::pixels
