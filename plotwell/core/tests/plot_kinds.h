#pragma once
// Plots of every drawing kind and of the shapes of data that are hard to draw: lines, steps,
// markers, bars, areas, logarithmic axes, many series, and the edges (flat lines, repeated last
// points, many points per pixel, a single point, points on the frame). Each is a settings text and
// a data text for the call "xy -c s.set d.dat", with fixed axes, so that where each series begins
// and ends on the frame is known. The cross-format test of the application draws them to every
// output; the drawing fuzzer's seeds are the same plots made small (kind-*.txt in its seeds).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace plotwell_kinds {

struct series_ink {
    int colour;                   // the colour index of the series' ink (lines, markers, bars or area)
    double first_x, first_y;      // the first and last point drawn
    double last_x, last_y;
    int reach = 1;                // how many cells of a coarse grid the ink may lie from these points
};

struct plot_kind {
    std::string name;
    std::string settings, data;
    double x_min, x_max, y_min, y_max;
    bool log_y = false;
    int dpi = 100;                // of the pictures, landscape (9.65 x 6.25 inches)
    std::vector<series_ink> series;
    std::string note;             // what the kind stands for
    bool on_frame = false;        // lines run along the frame's sides, where the frame covers them
};

namespace detail {
inline std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Data rows of one x column and a y column for each series.
inline std::string rows(const std::vector<double>& xs, const std::vector<std::vector<double>>& ys)
{
    std::string out;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        out += number(xs[i]);
        for (const auto& y : ys) out += " " + number(y[i]);
        out += '\n';
    }
    return out;
}

inline std::string columns(std::size_t series)
{
    std::string out = "XY_COLUMNS";
    for (std::size_t s = 0; s < series; ++s) out += " 1," + std::to_string(s + 2);
    return out + "\n";
}

inline std::string axes(double x0, double x1, double y0, double y1, bool log_y = false)
{
    return "X_AXIS " + number(x0) + " " + number(x1) + " 4\nY_AXIS " + number(y0) + " " + number(y1) +
           (log_y ? " 4 0 %G 1\n" : " 4\n");
}

// The common part: fixed axes, no legend, and the series' ink from the data.
inline plot_kind make(std::string name, std::string note, const std::vector<double>& xs,
                      const std::vector<std::vector<double>>& ys, double x0, double x1, double y0, double y1,
                      const std::string& extra, bool log_y = false)
{
    plot_kind k;
    k.name = std::move(name);
    k.note = std::move(note);
    k.settings = columns(ys.size()) + axes(x0, x1, y0, y1, log_y) + "NO_LEGEND\n" + extra;
    k.data = rows(xs, ys);
    k.x_min = x0;
    k.x_max = x1;
    k.y_min = y0;
    k.y_max = y1;
    k.log_y = log_y;
    for (std::size_t s = 0; s < ys.size(); ++s)
        k.series.push_back(series_ink{static_cast<int>(s) + 2, xs.front(), ys[s].front(), xs.back(), ys[s].back()});
    return k;
}

inline int count(int n, double scale) { return std::max(2, static_cast<int>(n * scale)); }
} // namespace detail

// The plots; `scale` shrinks the long series (the fuzz seeds take them at a hundredth).
inline std::vector<plot_kind> plot_kinds(double scale = 1.0)
{
    using detail::count;
    using detail::make;
    std::vector<plot_kind> out;
    const double pi = 3.14159265358979;
    auto wave = [&](int n, int series, double amplitude, double cycles) {
        std::vector<std::vector<double>> ys(static_cast<std::size_t>(series));
        for (int s = 0; s < series; ++s)
            for (int i = 0; i < n; ++i)
                ys[static_cast<std::size_t>(s)].push_back(5 + s * 0.4 +
                                                          amplitude * std::sin(2 * pi * cycles * i / (n - 1) + s));
        return ys;
    };
    auto ramp = [](int n, double x0, double x1) {
        std::vector<double> xs;
        for (int i = 0; i < n; ++i) xs.push_back(x0 + (x1 - x0) * i / (n - 1));
        return xs;
    };

    {
        const int n = count(200, std::min(1.0, scale * 10));
        out.push_back(make("lines", "three curves of 200 points", ramp(n, 0, 10), wave(n, 3, 3, 1.5), 0, 10, 0, 10, ""));
    }
    {
        // stairs: each x twice, the level changing at the second
        std::vector<double> xs;
        std::vector<std::vector<double>> ys(2);
        for (int i = 0; i < 12; ++i)
            for (int half = 0; half < 2; ++half) {
                xs.push_back(i + half);
                ys[0].push_back(2 + (i * 7 % 5));
                ys[1].push_back(8 - (i * 3 % 4));
            }
        out.push_back(make("steps", "two stair lines of 12 steps", xs, ys, 0, 12, 0, 10, ""));
    }
    {
        const int n = 25;
        auto k = make("markers", "markers 1, 7 and 3 (crosses, discs and circles) without lines", ramp(n, 0.5, 9.5),
                      wave(n, 3, 3, 1), 0, 10, 0, 10, "DRAW_LINES 0 0 0\nDRAW_MARKERS 1 7 3\n");
        out.push_back(k);
    }
    {
        std::vector<double> xs;
        std::vector<std::vector<double>> ys(2);
        for (int i = 1; i <= 10; ++i) {
            xs.push_back(i);
            ys[0].push_back(1 + (i * 7 % 8));
            ys[1].push_back(1 + (i * 3 % 7));
        }
        auto k = make("bars", "two bar series side by side", xs, ys, 0, 11, 0, 10, "DRAW_BARS ALL\nDRAW_LINES 0 0\n");
        // a bar stands beside its x, from the axis to its value
        for (auto& s : k.series) {
            s.first_y /= 2;
            s.last_y /= 2;
            s.reach = 2;
        }
        out.push_back(k);
    }
    {
        const int n = 60;
        auto ys = wave(n, 2, 2, 1);
        for (double& y : ys[1]) y += 2;
        out.push_back(make("areas", "an area under a curve and one between two curves", ramp(n, 0, 10), ys, 0, 10, 0, 10,
                           "DRAW_AREA 0 1\nDRAW_AREA 1 2\n"));
    }
    {
        const int n = 100;
        std::vector<std::vector<double>> ys(2);
        const std::vector<double> xs = ramp(n, 0, 10);
        for (int i = 0; i < n; ++i) {
            ys[0].push_back(std::pow(10.0, 0.1 + 3.8 * i / (n - 1)));
            ys[1].push_back(std::pow(10.0, 3.5 - 2 * std::sin(3.0 * i / (n - 1))));
        }
        out.push_back(make("log-axis", "a logarithmic y axis over four decades", xs, ys, 0, 10, 1, 10000, "", true));
    }
    {
        const int n = count(500, std::min(1.0, scale * 10));
        out.push_back(make("many-series", "eight series of 500 points", ramp(n, 0, 10), wave(n, 8, 1.5, 2), 0, 10, 0, 10, ""));
    }
    {
        // a flat line of 1,001 points on a picture 482 pixels wide
        const int n = count(1001, scale);
        auto k = make("flat-line", "a flat line of 1,001 points on a 482-pixel-wide picture", ramp(n, 0, 10),
                      {std::vector<double>(static_cast<std::size_t>(n), 5.0)}, 0, 10, 0, 10, "");
        k.dpi = 50;
        out.push_back(k);
    }
    {
        // 30 years of daily values ending in 40 days of zeros
        const int n = count(30 * 365 + 7, scale), zeros = std::min(n - 1, count(40, scale));
        std::vector<double> xs, y;
        for (int i = 0; i < n; ++i) {
            xs.push_back(i);
            y.push_back(i >= n - zeros ? 0 : 4 + 3 * std::sin(2 * pi * i / 365.25) + (i * 7919 % 13) * 0.1);
        }
        out.push_back(make("daily-30-years", "30 years of daily values ending in 40 days of zeros", xs, {y}, 0, n, -1, 10, ""));
    }
    for (const int rows : {5000, 8193}) {
        // many points per pixel: eight series each ending on the pixel of the point before
        const int n = count(rows, scale);
        const std::vector<double> xs = ramp(n, 0, 100);
        auto ys = wave(n, 8, 1.5, 40);
        for (auto& y : ys) y.back() = y[y.size() - 2];
        out.push_back(make("eight-series-" + std::to_string(rows), "eight series of " + std::to_string(rows) + " rows",
                           xs, ys, 0, 100, 0, 10, ""));
    }
    {
        // dashed lines of many points per pixel, each ending on the pixel of the point before
        const int n = count(3000, scale);
        const std::vector<double> xs = ramp(n, 0, 10);
        auto ys = wave(n, 3, 2, 3);
        for (auto& y : ys) y.back() = y[y.size() - 2];
        out.push_back(make("dashed-lines", "three dashed lines (types 2, 5 and 10) of 3,000 points", xs, ys, 0, 10, 0, 10,
                           "DRAW_LINES 2 5 10\n"));
    }
    {
        // every point of the second series equal: its last point repeats the one before
        const std::vector<double> xs = ramp(50, 0, 10);
        std::vector<std::vector<double>> ys(2);
        for (int i = 0; i < 50; ++i) {
            ys[0].push_back(i < 45 ? 2 + i * 0.15 : 8.6);
            ys[1].push_back(3);
        }
        out.push_back(make("repeated-last-points", "a line whose last five points are one and a flat line", xs, ys, 0, 10,
                           0, 10, ""));
    }
    {
        out.push_back(make("single-point", "one row, drawn with a marker", {5}, {{5}}, 0, 10, 0, 10, "DRAW_MARKERS 1\n"));
    }
    {
        // a line from inside round the frame along its sides, and one through its corners, both
        // ending inside
        const std::vector<double> xs = {2, 5, 10, 10, 10, 5, 0, 0, 3};
        std::vector<std::vector<double>> ys = {{3, 0, 0, 5, 10, 10, 10, 5, 6}, {5, 2, 10, 0, 10, 2, 0, 10, 7}};
        auto k = make("points-on-the-frame", "lines whose points lie on the frame's sides and corners", xs, ys, 0, 10, 0,
                      10, "");
        k.on_frame = true;
        out.push_back(k);
    }
    return out;
}

// A fuzz input of the drawing fuzzer: the settings, a line "---", the data.
inline std::string fuzz_seed(const plot_kind& k) { return k.settings + "---\n" + k.data; }

} // namespace plotwell_kinds
