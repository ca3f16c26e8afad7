#pragma once
// Checks on plotwell's pictures as a person sees them: the pixels of a device context's bitmap or
// of a played metafile, ink at the edges, the texts beside the y axes, and (axis_label_checks.h)
// the bottom axis with its ticks and labels.
#include "platform/win/WinBitmap.h"
#include "platform/win/WinGdi.h"
#include "platform/win/WinMetafile.h"
#include "plotwell/app/tests/app/axis_label_checks.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace picture_checks {

// The pixels of the bitmap selected into a device context, `width` x `height` from its corner.
inline QImage bitmap_pixels(HDC dc, int width, int height)
{
    QImage out(width, height, QImage::Format_RGB32);
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.bits(), &info, DIB_RGB_COLORS) != height) return QImage();
    return out; // rows of blue, green, red and a fourth byte: the layout of Format_RGB32
}

// A metafile played onto a white picture of the given size.
inline QImage played_metafile(const std::string& path, int width, int height)
{
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    if (!emf) return QImage();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT r{0, 0, width, height};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, emf, &r);
    QImage out = bitmap_pixels(dc, width, height);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    return out;
}

inline bool ink(const QImage& picture, int x, int y) { return (picture.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }

// No ink on the picture's four edges: nothing is cut there and no edge is left unpainted.
inline void expect_clean_edges(const QImage& picture)
{
    const int w = picture.width(), h = picture.height();
    int top = 0, bottom = 0, left = 0, right = 0;
    for (int x = 0; x < w; ++x) {
        top += ink(picture, x, 0);
        bottom += ink(picture, x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        left += ink(picture, 0, y);
        right += ink(picture, w - 1, y);
    }
    EXPECT_EQ(top + bottom + left + right, 0) << "inked pixels on the edges: top " << top << ", bottom " << bottom
                                              << ", left " << left << ", right " << right;
}

// A graph with texts on both y axes: left and right of the frame the numbers and the upright axis
// text stand apart (two groups of inked columns over the middle fifth of the height; a text lying
// across the numbers would make them one).
inline void expect_axis_texts_beside_their_numbers(const QImage& picture)
{
    const int w = picture.width(), h = picture.height();
    // the frame's sides: the two columns with the most ink
    std::vector<int> count(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) count[static_cast<std::size_t>(x)] += ink(picture, x, y);
    const int left = static_cast<int>(std::max_element(count.begin(), count.begin() + w / 2) - count.begin());
    const int right = static_cast<int>(std::max_element(count.begin() + w / 2, count.end()) - count.begin());
    auto groups = [&](int from, int to) {
        int n = 0;
        bool in = false;
        for (int x = from; x < to; ++x) {
            bool any = false;
            for (int y = 2 * h / 5; y < 3 * h / 5 && !any; ++y) any = ink(picture, x, y);
            if (any && !in) ++n;
            in = any;
        }
        return n;
    };
    EXPECT_GE(groups(0, left), 2) << "left of the frame: the axis text apart from the numbers";
    EXPECT_GE(groups(right + 1, w), 2) << "right of the frame: the numbers apart from the axis text";
}

} // namespace picture_checks
