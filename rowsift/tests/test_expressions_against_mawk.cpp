// Expressions where rowsift's language and awk's agree (precedence, associativity, the functions
// both have, fields), judged by mawk on the same fields: the compiled form of a column expression
// and the evaluation of its text both give mawk's value.
#include "rowsift/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct agreed_case {
    const char* ours;
    const char* awk;
};

// One awk program printing every case's value for the line "fields", as %.17g.
std::vector<double> mawk_values(const std::vector<agreed_case>& cases, const std::string& fields)
{
    std::string program = "{";
    for (const agreed_case& c : cases)
        program += std::string(" printf \"%.17g\\n\", ") + c.awk + ";";
    program += " }";
    const std::string command = "printf '%s\\n' '" + fields + "' | mawk '" + program + "'";
    std::vector<double> values;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return values;
    char line[128];
    while (std::fgets(line, sizeof line, p))
        values.push_back(std::strtod(line, nullptr));
    ::pclose(p);
    return values;
}

TEST(ExpressionsAgainstMawk, CompiledAndTextEvaluationGiveMawksValue)
{
    const std::vector<agreed_case> cases = {
        {"2.5*3+1", "2.5*3+1"},
        {"1-2-3", "1-2-3"},
        {"2^3^2", "2^3^2"},
        {"10/4-3", "10/4-3"},
        {"7-2*3^2/4", "7-2*3^2/4"},
        {"2*(3+4)/7", "2*(3+4)/7"},
        {"100/3*3", "100/3*3"},
        {".5+.25", ".5+.25"},
        {"1E3/8", "1E3/8"},
        {"2^0.5", "2^0.5"},
        {"SQRT(16)+EXP(1)", "sqrt(16)+exp(1)"},
        {"SIN(0.5)*COS(0.25)", "sin(0.5)*cos(0.25)"},
        {"LOG(10)", "log(10)"},
        {"$1*2+$2", "$1*2+$2"},
        {"$1-$2-$3", "$1-$2-$3"},
        {"$1/$3^2", "$1/$3^2"},
        {"($1+$2)*($1-$2)", "($1+$2)*($1-$2)"},
        {"SQRT($1*$1+$2*$2)", "sqrt($1*$1+$2*$2)"},
        {"$3^$1", "$3^$1"},
        {"EXP($2)/$1", "exp($2)/$1"},
    };
    for (const char* line : {"3.5 -1.25 4", "1e-3 250 0.5", "-7 2 -3"}) {
        const std::vector<double> want = mawk_values(cases, line);
        ASSERT_EQ(want.size(), cases.size()) << "mawk did not run";
        std::vector<std::string> fields;
        for (const char* p = line; *p;) {
            const char* end = p;
            while (*end && *end != ' ')
                ++end;
            fields.emplace_back(p, end);
            p = *end ? end + 1 : end;
        }
        for (size_t k = 0; k < cases.size(); ++k) {
            const column_expression e(cases[k].ours);
            EXPECT_TRUE(e.compiled()) << cases[k].ours;
            std::vector<double> row;
            for (int column : e.references())
                row.push_back(std::strtod(fields[static_cast<size_t>(column - 1)].c_str(), nullptr));
            expression_variables compiled_variables, text_variables;
            double compiled = 0, from_text = 0;
            ASSERT_EQ(e.evaluate(compiled_variables, row.data(), compiled), expr_ok) << cases[k].ours;
            ASSERT_EQ(e.evaluate_text(text_variables, row.data(), from_text), expr_ok) << cases[k].ours;
            EXPECT_DOUBLE_EQ(compiled, want[k]) << cases[k].ours << " on " << line;
            EXPECT_DOUBLE_EQ(from_text, want[k]) << cases[k].ours << " on " << line;
        }
    }
}

// Assignments: the value is the assigned one and the variable keeps it for the next expression,
// as an awk variable does.
TEST(ExpressionsAgainstMawk, AssignmentsKeepTheirValue)
{
    const std::vector<double> want = mawk_values({{"", "(a=3*4)"}, {"", "a+1"}, {"", "(b=a/5)"}, {"", "b*a"}}, "x");
    ASSERT_EQ(want.size(), 4u);
    expression_variables v;
    const char* ours[] = {"A=3*4", "A+1", "B=A/5", "B*A"};
    for (size_t k = 0; k < 4; ++k) {
        std::string text = ours[k];
        double value = 0;
        ASSERT_EQ(evaluate_expression(v, text, value), expr_ok);
        EXPECT_DOUBLE_EQ(value, want[k]) << ours[k];
    }
}

} // namespace
