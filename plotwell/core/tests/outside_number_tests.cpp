// The words of a data file are read as numbers the one way rowsift reads them: "0x10" is drawn at
// 16 (it was drawn at 0), a number beyond the range of a double is left out and said with its line
// (it was drawn at 0, or ended the drawing), a word that is no number is left out, and the drawing
// goes on.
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
