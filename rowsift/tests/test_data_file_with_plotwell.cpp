// A data file reads the same in rowsift and in plotwell: the graph-data export (rowsift -xy) of a
// settings file holds the points that plotwell draws from the same DATA lines. The judge is the
// other program: both real programs run on each odd file (a byte order mark, CRLF line ends, tabs,
// no last line end, Fortran exponents "1.5D+03", which read as the number they begin with, and as
// an expression's text "1.5D+03*1" reads), and the markers plotwell draws are held against the
// numbers of rowsift's table.
#include "common/runtime/outside_numbers.h"
#include "platform/testing/quelm_test_locations.h"

#include "platform/testing/quelm_test_support.h"

#include "rowsift/tests/program_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

// The axes are fixed, so that a marker's place (0..1 across the plot) gives back its value.
constexpr double kAxisEnd = 20;
const char* const kSettings = "X_AXIS 0 20\n"
                              "Y_AXIS 0 20\n"
                              "DATA d.dat 1 2\n"
                              "DATA d.dat $1*1 $2 1 +4\n"
                              "DATA d.dat 1 $2+0 2 -=8\n";
constexpr int kSeries = 3;

using points = std::vector<std::pair<double, double>>;

std::vector<std::string> tab_fields(const std::string& row)
{
    std::vector<std::string> fields;
    std::stringstream in(row);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The points of each series of rowsift's table: the rows where both its columns hold numbers, read
// as plotwell reads a number.
std::vector<points> table_points(const std::string& table)
{
    std::vector<points> series(kSeries);
    std::stringstream in(table);
    for (std::string row; std::getline(in, row);) {
        const std::vector<std::string> fields = tab_fields(row);
        for (int s = 0; s < kSeries && static_cast<size_t>(2 * s + 1) < fields.size(); ++s) {
            double x = 0, y = 0;
            if (read_outside_number(shared_variant::plotwell, fields[2 * s].c_str(), x) == NumberRead::Ok &&
                read_outside_number(shared_variant::plotwell, fields[2 * s + 1].c_str(), y) == NumberRead::Ok)
                series[static_cast<size_t>(s)].emplace_back(x, y);
        }
    }
    return series;
}

// The markers plotwell drew inside the plot (the window 0..1), by series, as data values.
std::vector<points> drawn_points(const std::string& log)
{
    std::vector<points> series(kSeries);
    std::stringstream in(log);
    bool plot = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("gr_set_window "))
            plot = line == "gr_set_window 0 0 1 1";
        double x = 0, y = 0;
        int number = 0;
        if (plot && std::sscanf(line.c_str(), "gr_marker %lf %lf %d", &x, &y, &number) == 3 && number >= 1 &&
            number <= kSeries)
            series[static_cast<size_t>(number - 1)].emplace_back(x * kAxisEnd, y * kAxisEnd);
    }
    return series;
}

std::string describe(const points& p)
{
    std::string text;
    for (const auto& [x, y] : p)
        text += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    return text;
}

struct odd_file {
    const char* name;
    std::string bytes;
    const char* first_row; // rowsift's first row of the table
};

TEST(DataFileWithPlotwell, EveryOddFileGivesThePointsPlotwellDraws)
{
    const std::vector<odd_file> files = {
        {"byte order mark", "\xEF\xBB\xBF" "5 7\n6 8\n7 9\n", "5\t7\t5\t7\t5\t7"},
        {"mark and CRLF", "\xEF\xBB\xBF" "5 7\r\n6 8\r\n7 9\r\n", "5\t7\t5\t7\t5\t7"},
        {"CRLF", "5 7\r\n6 8\r\n", "5\t7\t5\t7\t5\t7"},
        {"tabs", "5\t7\n\t6\t8\t\n7 \t 9\n", "5\t7\t5\t7\t5\t7"},
        {"no last line end", "5 7\n6 8\n7 9", "5\t7\t5\t7\t5\t7"},
        {"mark, one row, no line end", "\xEF\xBB\xBF" "5 7", "5\t7\t5\t7\t5\t7"},
        // "1.5D+03" is the number 1.5, in an expression too (its text once read 1.5+03 there)
        {"Fortran exponents", "1.5D+03 2\n8 1.5D+03\n6 8\n", "1.5D+03\t2\t8\t1.5\t1.5D+03\t2"},
        // fields that end as an operator or an exponent are their numbers in an expression too
        // ("6-" once made $1*1 read 6-*1, a syntax error that ended both programs)
        {"fields ending as operators", "6- 7\n5e 8\n4 1.5e\n", "6-\t7\t6\t7\t6-\t7"},
    };
    const std::string rowsift = ROWSIFT_EXE;
    const std::string plotwell = PLOTWELL_RENDER_EXE;
    for (const odd_file& file : files) {
        SCOPED_TRACE(file.name);
        quelmtest::TempDir dir;
        quelmtest::WriteFileBytes(dir.file("d.dat"), file.bytes);
        quelmtest::WriteFileBytes(dir.file("s.set"), kSettings);
        const rowsift_test::program_run exported_run =
            rowsift_test::run_program(rowsift, {"s.set", "-o", "out.txt", "-xy"}, dir.str());
        ASSERT_EQ(exported_run.status, 0) << exported_run.standard_error;
        const std::string table = quelmtest::ReadFileBytes(dir.file("out.txt"));
        EXPECT_EQ(table.substr(0, table.find('\n')), file.first_row) << table;
        const rowsift_test::program_run drawn_run =
            rowsift_test::run_program(plotwell, {"--log", "log.txt", "xy", "-c", "s.set", "-m"}, dir.str());
        ASSERT_EQ(drawn_run.status, 0) << drawn_run.standard_error;
        const std::vector<points> exported = table_points(table);
        const std::vector<points> drawn = drawn_points(quelmtest::ReadFileBytes(dir.file("log.txt")));
        for (int s = 0; s < kSeries; ++s) {
            const points& e = exported[static_cast<size_t>(s)];
            const points& d = drawn[static_cast<size_t>(s)];
            bool same = e.size() == d.size() && !e.empty();
            for (size_t i = 0; same && i < e.size(); ++i)
                same = std::abs(e[i].first - d[i].first) < 1e-4 && std::abs(e[i].second - d[i].second) < 1e-4;
            EXPECT_TRUE(same) << "series " << s + 1 << ": rowsift " << describe(e) << "; plotwell " << describe(d);
        }
    }
}

} // namespace
