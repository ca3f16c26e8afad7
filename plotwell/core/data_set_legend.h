#pragma once
// What belongs to the data sets once their points are known: the buffered points as polylines
// and markers, the DRAW_LABELS texts, and the legend naming every data set with a sample of its style.
#include "plotwell/core/plot_settings.h"

#include <string>

namespace plotwell {

// Draws the point buffers of every data set; with `carry`, a data set with more than one point keeps
// its last point as the first point of the next chunk, so that lines stay joined across chunks.
void flush_data_set_points(plot_settings& ps, bool carry = false);

// The most labels the DRAW_LABELS items of one drawing draw together, of labels of up to
// max_label_letters letters and up to 12 pixels high (a million take a few seconds); fewer longer
// or larger ones. More are refused rather than drawn for minutes.
constexpr long long max_drawn_labels = 1000000;
constexpr int max_label_letters = 16;
void draw_data_label(plot_settings& ps, double x, double y, const std::string& text, const label_item& item);
void draw_legend(plot_settings& ps);

struct legend_geometry {
    std::vector<int> entries; // data set index, or -1 - n for the n-th extra-data item
    std::vector<double> column_widths;
    double total_width = 0, sample_width = 0, width = 0, height = 0, text_height = 0;
    int columns = 1, rows = 0;
    bool bar_only = false, marker_only = false;
};
// The legend's entries, columns and size; `text_scale` makes its text smaller than the usual 0.85
// of the text height.
legend_geometry measure_legend_columns(plot_settings& ps, double text_scale = 1.0);
// The legend's corner (x, top) in layout units.
void place_legend(plot_settings& ps, const legend_geometry& g, double& x, double& top);
void draw_legend_sample(plot_settings& ps, const legend_geometry& g, double x, double y, int entry);

} // namespace plotwell
