// The words of a data file are read as numbers the one way rowsift reads them: "0x10" is drawn at
// 16 (it was drawn at 0), a number beyond the range of a double is left out and said with its line
// (it was drawn at 0, or ended the drawing), a word that is no number is left out, and the drawing
// goes on.
#include "plotwell/core/data_file_readers.h"
#include "plotwell/core/data_stage.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using plotwell_test::drawing;
using plotwell_test::log_lines;
using plotwell_test::work_folder;

TEST(OutsideNumbers, DataWordsAreDrawnOrLeftOutAndSaid)
{
    work_folder folder;
    folder.write("s.set", "X_AXIS 0 10\nY_AXIS 0 20\nDATA d.dat 1 2\n");
    folder.write("d.dat", "1 0x10\n2 0x1p99999\n3 1e99999\n4 5\n5 -1e400\n6 abc\n7 1e-99999\n");
    drawing d("xy -c s.set");
    std::vector<std::string> messages;
    d.ps.app.show_message = [&messages](const std::string& m) { messages.push_back(m); };
    ASSERT_TRUE(d.run()) << d.error;
    const std::vector<std::string> lines = log_lines(d.log(), "gr_polyline");
    ASSERT_EQ(lines.size(), 1u) << d.log();
    std::istringstream in(lines[0]);
    std::string call;
    int count = 0;
    in >> call >> count;
    ASSERT_EQ(count, 3) << lines[0]; // (1, 16), (4, 5) and (7, 0)
    double x[3], y[3];
    for (int i = 0; i < count; ++i)
        in >> x[i] >> y[i];
    EXPECT_NEAR(x[0], 0.1, 1e-6);
    EXPECT_NEAR(y[0], 0.8, 1e-6);
    EXPECT_NEAR(x[1], 0.4, 1e-6);
    EXPECT_NEAR(y[1], 0.25, 1e-6);
    EXPECT_NEAR(y[2], 0, 1e-6);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("line 2 of"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("d.dat"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("0x1p99999"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("3 such numbers"), std::string::npos) << messages[0];
}

// The cells of a text map: a number beyond the range of a cell (a float) is a missing cell, never an
// infinity, and the first row that holds one is named; "0x10" is 16.
TEST(OutsideNumbers, MapCellsBeyondTheRangeAreMissing)
{
    work_folder folder;
    folder.write("t.asc", "ncols 4\r\nnrows 2\r\nxllcorner 0\r\nyllcorner 0\r\ncellsize 1\r\n0x10 1e39 2 1e99999\r\n"
                          "1e300 -1e300 -1e400 5\r\n");
    std::FILE* f = nullptr;
    plotwell::grid_header h =
        plotwell::read_grid_header_for_drawing(shared_context{shared_variant::plotwell}, "t.asc", f, false);
    plotwell::grid_row_reader reader(f, h, "*");
    std::vector<std::string> said;
    reader.say_numbers_beyond_range("t.asc", [&said](const std::string& text) { said.push_back(text); });
    std::vector<std::vector<float>> rows;
    std::vector<float> cells;
    while (reader.next_row(cells, true))
        rows.push_back(cells);
    std::fclose(f);
    EXPECT_EQ(rows, (std::vector<std::vector<float>>{{16, -9999, 2, -9999}, {-9999, -9999, -9999, 5}}));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "row 1 of t.asc holds a number beyond the range of a map cell; the cell is missing\n");
}
