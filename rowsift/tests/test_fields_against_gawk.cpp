// A data field enters a column expression as one value, the number it begins with: a table of
// fields by expressions, judged by gawk on the same rows. rowsift (the program) and plotwell's
// selection (the same engine in plotwell's variant) must each write gawk's "%g" of every
// expression, where the field's text pasted into the expression once made another one ("1500-"
// in $2-1 read 1500--1, "5e" in $2+$3 read 5e+20).
//
// Where the system's own rules read a field otherwise than gawk, the table says so and gives
// gawk the number the rules read in its place, or expects "-" where the rules read no number:
//   - the standard text-to-double conversion reads a hexadecimal number: "0x10" is 16 (gawk: 0);
//   - a number starts with a digit, or a sign or point before a digit: "inf", "nan", "-" and
//     "abc" are no number and give "-" (gawk: 0); rowsift passes over no blank before it, so the
//     quoted field " 7" gives "-" there, while plotwell passes over leading blanks and reads 7;
//   - a number beyond the range of a double has no value: "1e99999" gives "-" and one message
//     with its file and line (gawk: inf).
#include "platform/testing/quelm_test_locations.h"
#include "rowsift/row_selection.h"
#include "rowsift/tests/program_run.h"
#include "common/runtime/shared_routines.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// How the system's rules read a field: as gawk reads it, as this number (given to gawk in its
// place), or as no number ("-").
constexpr const char* kAsGawk = "=";
constexpr const char* kNoNumber = nullptr;

struct field_case {
    const char* field;   // $2 as written
    const char* partner; // $3
    const char* rowsift_reads;
    const char* plotwell_reads;
};

const std::vector<field_case>& field_cases()
{
    static const std::vector<field_case> cases = {
        {"1500-", "20", kAsGawk, kAsGawk},
        {"5e", "20", kAsGawk, kAsGawk},
        {"1.5e", "230", kAsGawk, kAsGawk},
        {"-1.5D+03", "2", kAsGawk, kAsGawk},
        {"1e5", "20", kAsGawk, kAsGawk},
        {"+3", "20", kAsGawk, kAsGawk},
        {"12abc", "20", kAsGawk, kAsGawk},
        {".5e-1x", "20", kAsGawk, kAsGawk},
        {"-0", "20", kAsGawk, kAsGawk},
        {"010", "20", kAsGawk, kAsGawk},
        {"1234567.891", "3", kAsGawk, kAsGawk},
        {"1e-99999", "20", kAsGawk, kAsGawk},
        {"0x10", "20", "16", "16"},             // hexadecimal, as the standard conversion reads it
        {" 7", "20", kNoNumber, kAsGawk},        // a blank first: plotwell passes over it
        {"inf", "20", kNoNumber, kNoNumber},
        {"nan", "20", kNoNumber, kNoNumber},
        {"-", "20", kNoNumber, kNoNumber},
        {"1e99999", "20", kNoNumber, kNoNumber}, // beyond the range of a double: said with its line
        {".5.", "20", kAsGawk, kAsGawk},
        {"1e+", "20", kAsGawk, kAsGawk},
        {"1e5e3", "20", kAsGawk, kAsGawk},
        {"7*2", "20", kAsGawk, kAsGawk},
        {"1e-5-1", "20", kAsGawk, kAsGawk},
        {"4.9e-324", "20", kAsGawk, kAsGawk},
        {"12\xB0", "20", kAsGawk, kAsGawk},       // a degree sign in the code page
        {"12\xC2\xB0" "C", "20", kAsGawk, kAsGawk}, // and in UTF-8
        {"0x1p3", "20", "8", "8"},                // a hexadecimal exponent
        {"--1", "20", kNoNumber, kNoNumber},
        {"+inf", "20", kNoNumber, kNoNumber},
        {"\xD9\xA1\xD9\xA2", "20", kNoNumber, kNoNumber}, // Arabic-Indic digits
    };
    return cases;
}

struct expression_case {
    const char* ours;
    const char* awk;
};

const std::vector<expression_case>& expression_cases()
{
    static const std::vector<expression_case> cases = {
        {"$2-1", "$2-1"},
        {"$2+$3", "$2+$3"},
        {"$2/2", "$2/2"},
        {"$2*$3", "$2*$3"},
        {"-$2", "-$2"},
        {"2*-$2", "2*-$2"},
        {"$2^2", "$2^2"},
        {"($2+1)*$3", "($2+1)*$3"},
        {"$3-$2*2", "$3-$2*2"},
        // awk compares a field that is no whole number as text: +0 makes both numbers
        {"MAX($2,$3)-$2", "($2+0>$3+0?$2:$3)-$2"},
        {"MIN($2,$3)*2", "($2+0<$3+0?$2:$3)*2"},
        {"IF($2>$3){$2}ELSE{$3-$2}", "($2+0>$3+0?$2+0:$3-$2)"},
        {"-$2^2", "(-$2)^2"}, // unary minus binds tighter than "^"
        {"MIN($2,MAX($3,1))", "($2+0<($3+0>1?$3:1)?$2:($3+0>1?$3:1))"},
        {"MAX($2,$2+1)-MAX($2,$2)", "($2+0>$2+1?$2:$2+1)-$2"}, // both at the full double
        {"IF($2>=1500){IF($3>5){$2+$3}ELSE{0}}ELSE{-1}", "($2+0>=1500?($3+0>5?$2+$3:0):-1)"},
    };
    return cases;
}

// gawk's "%g" of every expression on every row of the tab-separated file, one line per row.
std::vector<std::string> gawk_rows(const std::string& tsv)
{
    std::string program = "{ printf \"%d\", $1";
    for (const expression_case& e : expression_cases())
        program += std::string("; printf \"\\t%g\", ") + e.awk;
    program += "; printf \"\\n\" }";
    const std::string command = "LC_ALL=C gawk -F'\\t' '" + program + "' '" + tsv + "'";
    std::vector<std::string> rows;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return rows;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string row = line;
        if (!row.empty() && row.back() == '\n')
            row.pop_back();
        rows.push_back(row);
    }
    ::pclose(p);
    return rows;
}

std::vector<std::string> split_tabs(const std::string& row)
{
    std::vector<std::string> cells;
    size_t from = 0;
    for (size_t tab; (tab = row.find('\t', from)) != std::string::npos; from = tab + 1)
        cells.push_back(row.substr(from, tab - from));
    cells.push_back(row.substr(from));
    return cells;
}

class FieldsAgainstGawk : public ::testing::Test {
protected:
    // The data file (each field quoted, so that a blank may stand in one), the settings lines
    // (one per expression, x the row number) and what each row must give: gawk's values on the
    // fields as the variant's rules read them, "-" where they read no number.
    void prepare(bool plotwell)
    {
        std::string data, tsv, settings;
        int row = 0;
        for (const field_case& c : field_cases()) {
            ++row;
            data += std::to_string(row) + " \"" + c.field + "\" " + c.partner + "\n";
            const char* reads = plotwell ? c.plotwell_reads : c.rowsift_reads;
            tsv += std::to_string(row) + "\t" + (reads == kNoNumber ? "0" : reads == kAsGawk ? c.field : reads) + "\t" +
                   c.partner + "\n";
        }
        for (const expression_case& e : expression_cases())
            settings += dir.file("data.txt") + " 1 " + e.ours + "\n";
        quelmtest::WriteFileBytes(dir.file("data.txt"), data);
        quelmtest::WriteFileBytes(dir.file("judge.tsv"), tsv);
        quelmtest::WriteFileBytes(dir.file("set.txt"), settings);
        const std::vector<std::string> judged = gawk_rows(dir.file("judge.tsv"));
        ASSERT_EQ(judged.size(), field_cases().size()) << "gawk did not run";
        expected.clear();
        for (size_t r = 0; r < judged.size(); ++r) {
            std::vector<std::string> cells = split_tabs(judged[r]);
            ASSERT_EQ(cells.size(), expression_cases().size() + 1) << judged[r];
            const field_case& c = field_cases()[r];
            if ((plotwell ? c.plotwell_reads : c.rowsift_reads) == kNoNumber)
                for (size_t k = 1; k < cells.size(); ++k)
                    cells[k] = "-";
            expected.push_back(cells);
        }
    }

    // Every cell of the output table (x: the row number, y: the value) against the expected.
    void check(const std::string& table)
    {
        std::vector<std::string> lines;
        size_t from = 0;
        for (size_t end; (end = table.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(table.substr(from, end - from));
        ASSERT_EQ(lines.size(), field_cases().size()) << table;
        for (size_t r = 0; r < lines.size(); ++r) {
            const std::vector<std::string> cells = split_tabs(lines[r]);
            ASSERT_EQ(cells.size(), 2 * expression_cases().size()) << lines[r];
            for (size_t k = 0; k < expression_cases().size(); ++k)
                EXPECT_EQ(cells[2 * k + 1], expected[r][k + 1])
                    << expression_cases()[k].ours << " over \"" << field_cases()[r].field << "\" and "
                    << field_cases()[r].partner;
        }
    }

    quelmtest::TempDir dir;
    std::vector<std::vector<std::string>> expected;
};

TEST_F(FieldsAgainstGawk, RowsiftWritesGawksValues)
{
    prepare(false);
    // an earlier output is replaced by the whole new one
    quelmtest::WriteFileBytes(dir.file("out.txt"), "an earlier run's table\n");
    const rowsift_test::program_run run =
        rowsift_test::run_program(ROWSIFT_EXE, {"set.txt", "-o", "out.txt"}, dir.str());
    ASSERT_EQ(run.status, 0) << run.standard_error;
    check(quelmtest::ReadFileBytes(dir.file("out.txt")));
    // the one number beyond the range is said, with its file and line, once for all its uses
    EXPECT_NE(run.standard_error.find("line 18 of " + dir.file("data.txt") + ": the number 1e99999 lies beyond"),
              std::string::npos)
        << run.standard_error;
    EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << run.standard_error;
}

TEST_F(FieldsAgainstGawk, PlotwellsSelectionWritesGawksValues)
{
    prepare(true);
    data_selection_setup s;
    s.variant = selection_variant::plotwell;
    s.context.variant = shared_variant::plotwell;
    s.settings = std::fopen(dir.file("set.txt").c_str(), "r");
    s.output_path = dir.file("plot.txt");
    s.temp_folder = dir.str();
    std::vector<std::string> warnings;
    s.on_warning = [&warnings](const std::string& text) { warnings.push_back(text); };
    ASSERT_EQ(run_data_selection(std::move(s)), 1);
    check(quelmtest::ReadFileBytes(dir.file("plot.txt")));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("line 18 of "), std::string::npos) << warnings[0];
}

} // namespace
