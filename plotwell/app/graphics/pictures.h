#pragma once
// Pictures of the graphics layer: DRAW_BITMAP pictures (stretched, cropped, resampled, tiled or with
// one colour left transparent), picture fills of areas and the picture markers 30..39, on every
// device: a metafile keeps no transparent copy that its readers draw, so it holds a picture's
// opaque parts, and the tiles of a picture fill as pictures of run-length coded rows over the
// rectangles they fill (their see-through pixels in the colour filled under them); a PostScript
// page draws pictures as images through a clip of their opaque parts, and fills with tiles as
// patterns. The operations are members of plot_graphics (graphics_state.h).
#include "plotwell/app/graphics/graphics_state.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plotwell {

// Copies a 24-bit RGB picture onto a device context: whole at (x, y) when width/height are its own,
// else stretched into the rectangle.
void blit_rgb24(HDC dc, const std::uint8_t* pixels, int pixel_width, int pixel_height, int x, int y, int width,
                int height);
// Copies it at full size leaving every pixel of `colour` (a colour value red | green << 8 | blue << 16)
// untouched on the device.
void blit_rgb24_transparent(HDC dc, const std::uint8_t* pixels, int pixel_width, int pixel_height, int x, int y,
                            std::uint32_t colour);
// The parts of a 24-bit RGB picture (rows top first) whose pixels are not of the colour `key`
// (red | green << 8 | blue << 16), as rectangles of its pixels (right and bottom outside): each
// row's runs, a run that the row above has in the same columns grown down over both.
std::vector<RECT> opaque_rectangles(const std::uint8_t* pixels, int width, int height, std::uint32_t key);
// The pixels of a width x height area that `shown` tells of, as such rectangles.
std::vector<RECT> shown_rectangles(int width, int height, const std::function<bool(int x, int y)>& shown);
// The PostScript that paints such a picture over the cell 0..width x 0..height of the user space
// (a unit a pixel), leaving out the pixels of `key` (negative: none) by a clip of its opaque parts;
// empty when no pixel shows. It defines the names PwR, PwRows and PwRow in the current dictionary.
std::string ps_picture_body(const std::uint8_t* pixels, int width, int height, long long key);

} // namespace plotwell
