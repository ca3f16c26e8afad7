#pragma once
// The bottom axis of a picture of a graph as a person reads it: its line, its ticks and the tick
// labels under it, found in the picture's pixels.
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace picture_checks {

// The dark pixels of a picture (grey below 96), looked up without a call a pixel.
class dark_pixels {
public:
    explicit dark_pixels(const QImage& picture) : grey_(picture.convertToFormat(QImage::Format_Grayscale8))
    {
        bits_ = grey_.constBits();
        stride_ = grey_.bytesPerLine();
    }
    bool operator()(int x, int y) const { return bits_[static_cast<std::ptrdiff_t>(y) * stride_ + x] < 96; }
    int width() const { return grey_.width(); }
    int height() const { return grey_.height(); }

private:
    QImage grey_;
    const uchar* bits_ = nullptr;
    std::ptrdiff_t stride_ = 0;
};

// The bottom axis of a graph: the first row of the lowest line about as long as the longest, on it the
// longest dark run from the frame's left side to its right side, and the centres of the ticks
// below its line and of the groups of inked columns under them (the labels).
struct bottom_axis {
    int row = 0, left = 0, right = 0;
    int line_bottom = 0; // the last row of the axis line (a thick line takes several)
    std::vector<double> ticks, labels;
};

// The centres of the runs of columns from..to-1 for which `on` holds.
template <class F> std::vector<double> column_runs(int from, int to, F on, int shortest = 1)
{
    std::vector<double> centres;
    for (int x = from, start = -1; x <= to; ++x) {
        const bool in = x < to && on(x);
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
            if (x - start >= shortest) centres.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

inline bottom_axis find_bottom_axis(const dark_pixels& dark)
{
    const int w = dark.width(), h = dark.height();
    bottom_axis a;
    std::vector<int> counts(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) counts[static_cast<std::size_t>(y)] += dark(x, y);
    const int most = *std::max_element(counts.begin(), counts.end());
    const auto long_line = [&](int y) { return y >= 0 && y < h && counts[static_cast<std::size_t>(y)] * 10 >= most * 9; };
    a.row = h - 1;
    while (a.row > 0 && !long_line(a.row)) --a.row;
    while (long_line(a.row - 1)) --a.row;
    for (int x = 0, start = -1; x <= w; ++x) {
        const bool in = x < w && dark(x, a.row);
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
            if (x - 1 - start > a.right - a.left) a.left = start, a.right = x - 1;
            start = -1;
        }
    }
    const auto across = [&](int y) {
        int n = 0;
        for (int x = a.left; x <= a.right; ++x) n += dark(x, y);
        return n;
    };
    a.line_bottom = a.row;
    while (a.line_bottom + 1 < h && 2 * across(a.line_bottom + 1) > a.right - a.left) ++a.line_bottom;
    const int tick_row = std::min(h - 1, a.line_bottom + 1);
    a.ticks = column_runs(a.left, a.right + 1, [&](int x) { return dark(x, tick_row); });
    // the labels: inked columns below the ticks, each group wholly between the frame's sides
    const auto inked = [&](int x) {
        for (int y = a.row + 6; y < h; ++y)
            if (dark(x, y)) return true;
        return false;
    };
    for (int x = 0, start = -1; x <= w; ++x) {
        const bool in = x < w && inked(x);
        if (in && start < 0) start = x;
        if (!in && start >= 0) {
            if (start > a.left && x - 1 < a.right) a.labels.push_back((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return a;
}

inline double distance_to_nearest(double v, const std::vector<double>& among)
{
    double nearest = 1e9;
    for (double a : among) nearest = std::min(nearest, std::abs(a - v));
    return nearest;
}


// The tick labels under the bottom axis as a person reads them: the first band of inked rows
// between the frame's sides below the ticks, and in it the groups of inked columns that reach
// between the sides. A gap narrower than half the band's height lies between two characters of
// one label; labels run together when no wider gap parts them.
struct x_tick_labels {
    bottom_axis axis;
    int band_top = 0, band_bottom = 0;
    std::vector<std::pair<int, int>> labels; // first and last column of each

    std::string describe() const
    {
        std::string d = "ticks at";
        for (double t : axis.ticks) d += " " + std::to_string(static_cast<int>(t));
        d += "; labels (rows " + std::to_string(band_top) + ".." + std::to_string(band_bottom) + ") at";
        for (const auto& [from, to] : labels) d += " " + std::to_string(from) + "-" + std::to_string(to);
        return d;
    }
};

inline x_tick_labels find_x_tick_labels(const QImage& picture)
{
    const dark_pixels dark(picture);
    x_tick_labels t;
    t.axis = find_bottom_axis(dark);
    const bottom_axis& a = t.axis;
    const int w = picture.width(), h = picture.height();
    const auto row_inked = [&](int y) {
        for (int x = a.left; x <= a.right; ++x)
            if (dark(x, y)) return true;
        return false;
    };
    int y = a.line_bottom + 1;
    const int tick = a.ticks.empty() ? a.left : static_cast<int>(a.ticks[a.ticks.size() / 2]);
    while (y < h && dark(tick, y)) ++y;
    while (y < h && !row_inked(y)) ++y;
    t.band_top = y;
    while (y < h && row_inked(y)) ++y;
    t.band_bottom = y;
    const int parting = std::max(2, (t.band_bottom - t.band_top + 1) / 2);
    const auto inked = [&](int x) {
        for (int r = t.band_top; r < t.band_bottom; ++r)
            if (dark(x, r)) return true;
        return false;
    };
    int start = -1, end = -1;
    const auto close = [&] {
        if (start >= 0 && end >= a.left && start <= a.right) t.labels.emplace_back(start, end);
    };
    for (int x = 0; x < w; ++x) {
        if (!inked(x)) continue;
        if (start >= 0 && x - end - 1 >= parting) {
            close();
            start = -1;
        }
        if (start < 0) start = x;
        end = x;
    }
    close();
    return t;
}

// The x axis shows `count` labels apart from each other, each centred on a tick and none cut at
// the picture's sides.
inline void expect_x_labels_apart_on_their_ticks(const QImage& picture, std::size_t count)
{
    const x_tick_labels t = find_x_tick_labels(picture);
    ASSERT_EQ(t.labels.size(), count) << "labels run together or are missing: " << t.describe();
    const double near = std::max(3.0, 0.3 * (t.band_bottom - t.band_top));
    for (const auto& [from, to] : t.labels)
        EXPECT_LE(distance_to_nearest((from + to) / 2.0, t.axis.ticks), near)
            << "a label off its tick: " << t.describe();
    EXPECT_GT(t.labels.front().first, 0) << t.describe();
    EXPECT_LT(t.labels.back().second, picture.width() - 1) << t.describe();
}

} // namespace picture_checks
