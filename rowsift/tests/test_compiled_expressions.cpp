// Column expressions with MIN, MAX and IF run compiled: they give exactly what evaluating their
// text on the same field values gives (value, code, fatal message, variables left behind), and
// deep or long expressions cost time in proportion to their length.
#include "rowsift/expression_evaluator.h"
#include "common/runtime/shared_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <random>

namespace {

// What one evaluation leaves behind. When it throws, code keeps -100, so a refusal is told apart
// from a returned code, and message holds its text.
struct compiled_outcome {
    int code = -100;
    double value = 0;
    std::string message;
    expression_variables variables;
};

// Both ways go through here, so they differ in the call alone. The variables are a copy of start
// that the evaluation changes in place, and what it had assigned before a throw stays in the
// outcome to be compared.
compiled_outcome run(const column_expression& e, const double* fields, const expression_variables& start,
                     bool compiled)
{
    compiled_outcome o;
    o.variables = start;
    try {
        o.code = compiled ? e.evaluate(o.variables, fields, o.value) : e.evaluate_text(o.variables, fields, o.value);
    } catch (const fatal_error_exception& x) {
        o.message = x.what();
    }
    return o;
}

// Equality alone would take 0 for -0 and would refuse NaN against NaN. The sign of a NaN is not
// compared.
bool same_value(double a, double b)
{
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

TEST(CompiledExpressions, MinMaxAndIfMatchTheText)
{
    const char* expressions[] = {
        "MAX($1,$2)", "MIN($1,$2,$3)", "MAX($1,MIN($2,$3))*2", "-MAX($1,$2)", "2^MAX($1,-1)",
        "MAX($1/$2,0)", "MAX(A=$1,B=$2)+A-B", "MIN(MAX($1,$2),MAX($2,$3))-MIN($1,$3)",
        "MAX(MAX(MAX($1,$2),$3),MIN($1,$3))", "MAX($1,SQRT($2))", "MAX(ASIN($1),5)", "MIN($1,,$2)",
        "S=S+MAX($1,$2)", "MAX($1*1E308*10,0)+1", "MAX($1,$2)=5", "+MAX($1,0)",
        "(MAX($1,$2))", "MAX(1.23456789*$1,0)", "MAX($1,$2)3", "MAX('1,2',$1)", "MIN($1)^MIN($2)",
        "IF($1>$2){$1}ELSE{$2}", "IF($1>0){IF($2>0){1}ELSE{2}}ELSE{3}", "IF($1==0){}ELSE{1/$1}",
        "IF(MAX($1,$2)>1){MIN($1,$2)}", "IF($1/$2>0){1}", "IF(X=$1<2){X}", "IF(1){2}ELSE{MAX($1,$2)}",
        "IF($1<$2){S=S+1}ELSE{S=S-1}", "IF($1>=0){$1}ELSE{0-$1}+5", "IF($1!=$2){+$1}ELSE{-$2}",
        "IF($1<=ASIN($2)){1}ELSE{2}", "IF($1>0){(}ELSE{1}", "IF($1>0{1}", "IF(){1}", "IF($1){2}ELSE{3}",
    };
    // Besides plain numbers these bring division by zero, infinities, NaN and a negative zero, and
    // numbers such as 12345678 with more digits than the six "%g" keeps.
    const double values[] = {1, -2, 3, 0, 2.5e3, -1e-2, .5, -.5, 5, HUGE_VAL, -HUGE_VAL, NAN,
                             12345678, -0.0, 1.23456789, 999999.5, 0.5};
    // The fixed seed draws the same rows in every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const char* e : expressions) {
        column_expression expression(e);
        expression_variables carried_a, carried_b; // the variables go on from row to row
        for (int round = 0; round < 200; ++round) {
            // Filled by position in references(), one value for each entry. No expression above
            // names fields more than six times; one with over eight entries would write past the
            // end.
            double fields[8];
            std::string text = e;
            for (size_t i = 0; i < expression.references().size(); ++i) {
                fields[i] = values[random() % (sizeof values / sizeof *values)];
                text += " " + format_double("%g", fields[i]);
            }
            const compiled_outcome a = run(expression, fields, carried_a, true);
            const compiled_outcome b = run(expression, fields, carried_b, false);
            ASSERT_EQ(a.code, b.code) << e << " -> " << text;
            ASSERT_EQ(a.message, b.message) << e << " -> " << text;
            // A value counts only with code 0, while the variables below must agree after a
            // refusal too.
            if (a.code == 0)
                ASSERT_TRUE(same_value(a.value, b.value)) << e << " -> " << text << ": " << a.value << " " << b.value;
            for (int k = 0; k < 26; ++k)
                ASSERT_TRUE(same_value(a.variables.value[k], b.variables.value[k])) << e << " -> " << text << " "
                                                                                    << char('A' + k);
            carried_a = a.variables;
            carried_b = b.variables;
        }
    }
}

// Compiled or not, the outcome is the same, so the test above would pass if nothing compiled; this
// one holds the usual forms to the compiled way. The two broken texts do not compile.
TEST(CompiledExpressions, EveryKindOfTheSettingsCompiles)
{
    for (const char* e : {"MAX($3,$4)", "MIN($3,$4)*2", "IF($3>50){$3}ELSE{$4}", "IF($3>$4){MAX($3,$5)}",
                          "$3*2+$4", "S=S+$2", "MAX(MIN($1,$2),MIN($3,$4))"})
        EXPECT_TRUE(column_expression(e).compiled()) << e;
    for (const char* e : {"IF($1>0{1}", "MAX($1,$2"})
        EXPECT_FALSE(column_expression(e).compiled()) << e;
}

// The else numbers count from the innermost level outwards: depth 2 gives
// IF(X>0){IF(X>1){X}ELSE{0}}ELSE{1}.
std::string nested_if(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "IF(X>" + std::to_string(i % 7) + "){";
    text += "X";
    for (int i = 0; i < depth; ++i)
        text += "}ELSE{" + std::to_string(i) + "}";
    return text;
}

// Counts the processor time of this process, so waiting for a busy machine does not add to it.
double processor_seconds(const std::function<void()>& work)
{
    const std::clock_t start = std::clock();
    work();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// An IF nested 20,000 deep took half a minute (each level copied the rest of the text), and so
// did 50,000 MAX calls in a row (each value moved the rest of the text).
TEST(CompiledExpressions, DeepOrLongExpressionsCostInProportionToTheirLength)
{
    const std::string deep = nested_if(20000);
    // A failed ASSERT in here leaves only the lambda; the time limit after it is still checked.
    const double seconds = processor_seconds([&] {
        expression_variables variables;
        // The conditions compare X with 0 to 6, so 9 passes every level and reaches the innermost
        // X.
        variables['X'] = 9;
        std::string text = deep;
        double v = 0;
        ASSERT_EQ(evaluate_expression(variables, text, v), 0);
        EXPECT_EQ(v, 9);
        // X>3 is the first condition to fail, at i = 3 from the outside; its else is written at i
        // = 20000 - 1 - 3 = 19996.
        variables['X'] = 3; // the else branch of the fourth level, closed 19,996th
        text = deep;
        ASSERT_EQ(evaluate_expression(variables, text, v), 0);
        EXPECT_EQ(v, 19996);
        column_expression compiled(nested_if(20000) + "+$1");
        ASSERT_TRUE(compiled.compiled());
        const double fields[] = {1};
        for (int row = 0; row < 1000; ++row)
            ASSERT_EQ(compiled.evaluate(variables, fields, v), 0);
        // Not 19997: what follows the closing brace of an IF with its ELSE is dropped, here the
        // "+$1".
        EXPECT_EQ(v, 19996);
        std::string calls;
        for (int i = 0; i < 50000; ++i)
            calls += "MAX(" + std::to_string(i % 10) + ",MIN(4,5))+";
        calls += "0";
        text = calls;
        ASSERT_EQ(evaluate_expression(variables, text, v), 0);
        // MIN(4,5) is 4, so the digits 0 to 4 give 4 and 5 to 9 give themselves: 20 + 35 = 55 for
        // ten calls, 275000 for all 50000.
        EXPECT_EQ(v, 50000 * 4 + 5000 * (5 + 6 + 7 + 8 + 9) - 5000 * 4 * 5);
        column_expression many(calls + "+$1");
        ASSERT_EQ(many.evaluate(variables, fields, v), 0);
    });
    EXPECT_LT(seconds, 10.0); // the work budget of an input; it took over half a minute
}

// A refusal quotes a short stretch of a long expression around the place, not all of it.
TEST(CompiledExpressions, MessageQuotesAShortStretchOfALongExpression)
{
    struct long_case {
        std::string text;
        // Empty for a text that must evaluate without a refusal.
        std::string message_end;
        std::string near; // what the stretch holds
    };
    const long_case cases[] = {
        {std::string(100000, '(') + "1" + std::string(100000, ')'), " levels deep\n", "((((("},
        {"1+" + std::string(5000, '2') + "*", ": syntax error\n", "222*"},
        {"MAX(1," + std::string(3000, '3') + ",*)", ": syntax error\n", "333,*)"},
        {"(" + std::string(3000, '4'), ": unbalanced parenthesis\n", "444"},
        {"IF(X>1){" + std::string(3000, '5') + "}ELSE{2}+(", "", ""}, // no error: the rest is dropped
    };
    for (const long_case& c : cases) {
        expression_variables variables;
        std::string text = c.text;
        double v = 0;
        if (c.message_end.empty()) {
            EXPECT_EQ(evaluate_expression(variables, text, v), 0);
            continue;
        }
        try {
            evaluate_expression(variables, text, v);
            FAIL() << "no refusal";
        } catch (const fatal_error_exception& e) {
            const std::string message = e.what();
            // The bound is on the whole message, place and reason included, against texts of
            // thousands of characters.
            EXPECT_LT(message.size(), 110u) << message;
            EXPECT_TRUE(message.ends_with(c.message_end)) << message;
            EXPECT_NE(message.find(c.near), std::string::npos) << message;
            // The dots show that the quoted text was cut.
            EXPECT_NE(message.find("..."), std::string::npos) << message;
        }
    }
    // A short one is quoted whole, as before.
    std::string text = "3 * x +";
    expression_variables variables;
    double v = 0;
    EXPECT_THROW(
        {
            try {
                evaluate_expression(variables, text, v);
            } catch (const fatal_error_exception& e) {
                // The text is checked here and the exception thrown on, because EXPECT_THROW sees
                // only what leaves its block. The x comes back as a capital in the quoted text.
                EXPECT_STREQ(e.what(), "3 * X +: syntax error\n");
                throw;
            }
        },
        fatal_error_exception);
}


} // namespace
