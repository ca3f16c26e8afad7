// The expression evaluator: values, return codes, fatal messages, variables that persist
// between evaluations, and the compiled column expressions that must give exactly what the
// evaluation of their text gives, each field one value.
#include "rowsift/expression_evaluator.h"
#include "common/runtime/shared_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;

struct value_case {
    const char* setup; // evaluated first (variables), may be empty
    const char* text;
    double expected;
};

class EvaluatorValues : public ::testing::TestWithParam<value_case> {};

TEST_P(EvaluatorValues, GivesTheValue)
{
    expression_variables variables;
    const value_case& c = GetParam();
    double v = 0;
    if (*c.setup) {
        std::string setup = c.setup;
        ASSERT_EQ(evaluate_expression(variables, setup, v), 0);
    }
    std::string text = c.text;
    ASSERT_EQ(evaluate_expression(variables, text, v), 0) << c.text;
    EXPECT_NEAR(v, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluatorValues, ::testing::Values(
    value_case{"", "2+3*4", 14},
    value_case{"", "2^3^2", 512},
    value_case{"", "-2^2", 4},                      // unary minus binds tighter than ^
    value_case{"X=3", "-x^2", -9},                  // rewritten to -1*X^2
    value_case{"", "-PI", -kPi},
    value_case{"", "-pi", -kPi},                    // -1*PI
    value_case{"", "sin(pi/2)", 1},
    value_case{"", "DTR(180)", kPi},
    value_case{"", "RTD(PI)", 180},
    value_case{"", "LOG(0)", 0},
    value_case{"", "LOG10(-5)", 0},
    value_case{"", "SQRT(-4)", 0},
    value_case{"", "SQRT(16)+ABS(-2)+EXP(0)", 7},
    value_case{"", "COS(0)+COSH(0)+SINH(0)+TANH(0)+ATAN(0)+TAN(0)", 2},
    value_case{"", "ASIN(1)*2", kPi},
    value_case{"", "ACOS(1)", 0},
    value_case{"", "LOG10(1000)", 3},
    value_case{"", "MAX(1,5,3)", 5},
    value_case{"", "MIN(MAX(1,2),0.5)", 0.5},
    value_case{"", "MAX(2,MAX(3,4))", 4},
    value_case{"", "MAX(1,MIN(2,MAX(7,1)),0)", 2},
    value_case{"", "MAX(1.23456789,0)", 1.23456789}, // the full double goes on
    value_case{"", "MIN(1234567,0)*0+MAX(1234567,0)", 1234567},
    value_case{"", "MAX(1234567.891,2)-1234567.891", 0},
    value_case{"", "+MAX(-1,-2)", -1},              // one value: no "+-1" to stumble on
    value_case{"", "2*MIN(-3,1)^2", 18},            // (-3)^2, the call one operand
    value_case{"", "MAX(1,2)MAX(3,4)", 2},          // two values side by side: the parse ends
    value_case{"", "MAX(1,,4)", 4},                 // consecutive commas count as one
    value_case{"", "3-MIN(-1,0)", 4},
    value_case{"X=-4", "IF(X>=0){X}ELSE{0-X}", 4},
    value_case{"X=4", "IF(X>=0){X}ELSE{0-X}", 4},
    value_case{"X=0", "IF(X<0){1}", -9999},
    value_case{"X=0", "IF(X<0){1}ELSE{}", -9999},
    value_case{"X=0", "IF(X==0){}ELSE{1}", -9999},
    value_case{"A=2", "IF(A>1){2}ELSE{3}+5", 2},    // the rest after the construct is dropped
    value_case{"A=0", "IF(A>1){2}ELSE{3}+5", 3},
    value_case{"A=1", "IF(A!=1){1}ELSE{IF(A==1){7}ELSE{8}}", 7},
    value_case{"A=1", "IF(A<=1){5}", 5},
    value_case{"", "IF(1){5}ELSE{6}", 6},           // no comparison: false
    value_case{"", "2*IF(X>1){1}", 0},              // IF only at the start: I*... reads I
    value_case{"X=2", "XVALUE+1", 3},
    value_case{"X=5", "XMAX+ADMIN", 5},             // names holding MAX/MIN are variables
    value_case{"M=2", "MAX3+MIN", 4},               // so are MAX and MIN without a bracket
    value_case{"", "2)3", 2},                       // the rest is not checked
    value_case{"A=3", "A B", 3},                    // blanks removed: AB reads A
    value_case{"", "1E-5*1e5", 1},
    value_case{"", "2.5E+3", 2500},
    value_case{"", "1.2.3", 1.2},                   // longest numeric prefix
    value_case{"", "(1+2)*(3+4)", 21},
    value_case{"", "2*-3", -6},
    value_case{"X=2", "2*-x", -4},
    value_case{"", "8/2/2", 2},
    value_case{"", "3 $ 4", 3},                     // a character that starts no token ends it
    value_case{"", "SINX", 0},                      // variable S
    value_case{"", "B=(C=2)+1", 3},
    value_case{"", "MAX(A=3,1)+A", 6}               // assignments in arguments take effect
));

struct code_case {
    const char* text;
    int code;
};

class EvaluatorCodes : public ::testing::TestWithParam<code_case> {};

TEST_P(EvaluatorCodes, ReturnsTheCode)
{
    expression_variables variables;
    std::string text = GetParam().text;
    double v = 0;
    EXPECT_EQ(evaluate_expression(variables, text, v), GetParam().code) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluatorCodes, ::testing::Values(
    code_case{"ASIN(2)", expr_domain_error},
    code_case{"ACOS(-1.5)", expr_domain_error},
    code_case{"1/0", expr_division_by_zero},
    code_case{"1/(2-2)+5", expr_division_by_zero},
    code_case{"IF(1/0>0){1}ELSE{2}", expr_division_by_zero},
    code_case{"MAX(1/0,2)", 0},                     // an argument's error stays inside it
    code_case{"2*3", 0}));

struct fatal_case {
    const char* text;
    const char* message;
};

class EvaluatorFatal : public ::testing::TestWithParam<fatal_case> {};

TEST_P(EvaluatorFatal, EndsWithTheMessage)
{
    expression_variables variables;
    std::string text = GetParam().text;
    double v = 0;
    try {
        evaluate_expression(variables, text, v);
        FAIL() << "no fatal error for " << GetParam().text;
    } catch (const fatal_error_exception& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EvaluatorFatal, ::testing::Values(
    fatal_case{"", " is no expression\n"},
    fatal_case{"$", "$ is no expression\n"},
    fatal_case{"3*", "3*: syntax error\n"},
    fatal_case{"3 * x +", "3 * X +: syntax error\n"},   // quoted upper-cased, blanks kept
    fatal_case{"(3", "(3: unbalanced parenthesis\n"},
    fatal_case{"max(1,2", "MAX(1,2: unbalanced parenthesis\n"},
    fatal_case{"MAX()", "MAX(): unbalanced parenthesis\n"},  // an empty pair is unbalanced
    fatal_case{"MAX(1,*)", "MAX(1,*): syntax error\n"},
    fatal_case{"IF(X>0{1}", "IF(X>0{1}: unbalanced parenthesis\n"},
    fatal_case{"IF(>1){1}", "IF(>1){1} is no expression\n"},
    fatal_case{"SIN", "SIN: syntax error\n"}));

std::string deep_power(int n)
{
    std::string text = "1";
    for (int i = 0; i < n; ++i)
        text += "^1";
    return text;
}

std::string nested_calls(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "MAX(1,";
    return text + "2" + std::string(static_cast<size_t>(n), ')');
}

// Nesting up to the limit is evaluated (200 brackets were refused as a bare "syntax error"); one
// level more is refused with a message that names the limit, never a crash.
TEST(Evaluator, NestingUpToTheLimitIsEvaluatedAndBeyondItNamed)
{
    const std::string brackets = std::string(kMaxNesting, '(') + "2" + std::string(kMaxNesting, ')');
    const std::string functions = [] {
        std::string t;
        for (int i = 0; i < kMaxNesting; ++i)
            t += "ABS(";
        return t + "-2" + std::string(kMaxNesting, ')');
    }();
    for (const std::string& text : {brackets, functions, deep_power(kMaxNesting) + "*2", nested_calls(kMaxNesting)}) {
        double v = 0;
        std::string copy = text;
        expression_variables variables;
        ASSERT_EQ(evaluate_expression(variables, copy, v), 0) << text.substr(0, 20);
        EXPECT_EQ(v, 2) << text.substr(0, 20);
    }
    const std::string limit = " levels deep";
    for (std::string text : {"(" + brackets + ")", std::string(100000, '(') + "1", deep_power(kMaxNesting + 1),
                             nested_calls(kMaxNesting + 1)}) {
        double v = 0;
        expression_variables variables;
        try {
            evaluate_expression(variables, text, v);
            FAIL() << "no refusal";
        } catch (const fatal_error_exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("nested more than " + std::to_string(kMaxNesting) + limit), std::string::npos)
                << message;
        }
    }
    std::string signs = std::string(2000, '-') + "1"; // a sign before a sign: no nesting, an operand missing
    double v = 0;
    expression_variables variables;
    EXPECT_THROW(evaluate_expression(variables, signs, v), fatal_error_exception);
}

TEST(Evaluator, CallerTextIsUpperCasedInPlace)
{
    expression_variables variables;
    std::string text = "a = sqrt(x)";
    double v = 0;
    evaluate_expression(variables, text, v);
    EXPECT_EQ(text, "A = SQRT(X)");
}

TEST(Evaluator, VariablesPersistBetweenEvaluations)
{
    expression_variables variables;
    double v = 0;
    std::string a = "A=3";
    ASSERT_EQ(evaluate_expression(variables, a, v), 0);
    EXPECT_EQ(v, 3);
    std::string b = "A*2";
    ASSERT_EQ(evaluate_expression(variables, b, v), 0);
    EXPECT_EQ(v, 6);
    for (int i = 0; i < 3; ++i) {
        std::string s = "S=S+2";
        evaluate_expression(variables, s, v);
    }
    EXPECT_EQ(variables['S'], 6);
}

// Two callers evaluating in turn (two selections, two drawings) each see only their own variables,
// through the text and through a compiled column expression alike.
TEST(Evaluator, CallersKeepTheirOwnVariables)
{
    expression_variables first, second;
    double v = 0;
    std::string a = "A=2", b = "A=5";
    evaluate_expression(first, a, v);
    evaluate_expression(second, b, v);
    column_expression sum("S=S+A*$1");
    ASSERT_TRUE(sum.compiled());
    const double one[] = {1};
    for (int i = 0; i < 3; ++i) {
        std::string text = "T=T+A";
        ASSERT_EQ(evaluate_expression(first, text, v), 0);
        text = "T=T+A";
        ASSERT_EQ(evaluate_expression(second, text, v), 0);
        ASSERT_EQ(sum.evaluate(first, one, v), 0);
        ASSERT_EQ(sum.evaluate(second, one, v), 0);
    }
    EXPECT_EQ(first['T'], 6);
    EXPECT_EQ(second['T'], 15);
    EXPECT_EQ(first['S'], 6);
    EXPECT_EQ(second['S'], 15);
}

TEST(Evaluator, PiSetsVariablePAlsoInsideAWord)
{
    expression_variables variables;
    double v = 0;
    std::string t = "SPIN*0+P";
    ASSERT_EQ(evaluate_expression(variables, t, v), 0);
    EXPECT_DOUBLE_EQ(v, kPi);
}

TEST(Evaluator, FailedAssignmentKeepsTheVariable)
{
    expression_variables variables;
    double v = 0;
    std::string a = "S=5";
    evaluate_expression(variables, a, v);
    std::string b = "S=S+1/0";
    EXPECT_EQ(evaluate_expression(variables, b, v), expr_division_by_zero);
    EXPECT_EQ(variables['S'], 5);
}

TEST(Evaluator, ConditionsAndBrackets)
{
    expression_variables variables;
    EXPECT_TRUE(evaluate_condition(variables, "1==1"));
    EXPECT_TRUE(evaluate_condition(variables, "2>=2"));
    EXPECT_FALSE(evaluate_condition(variables, "2<2"));
    EXPECT_TRUE(evaluate_condition(variables, "2<3"));
    EXPECT_TRUE(evaluate_condition(variables, "3!=2"));
    EXPECT_FALSE(evaluate_condition(variables, "3"));
    EXPECT_EQ(find_closing_bracket("(a(b)c)d", '(', ')'), 5);
    EXPECT_EQ(find_closing_bracket("()", '(', ')'), 0);
    EXPECT_EQ(find_closing_bracket("(ab", '(', ')'), 0);
    EXPECT_DOUBLE_EQ(degrees_to_radians(90), kPi / 2);
    EXPECT_DOUBLE_EQ(radians_to_degrees(kPi), 180);
}

struct evaluation_outcome {
    int code = -100;
    double value = 0;
    std::string message;
    expression_variables variables;
};

evaluation_outcome run_column(const column_expression& e, const double* values, bool compiled,
                              column_expression::row_fault* fault = nullptr)
{
    evaluation_outcome o;
    try {
        o.code = compiled ? e.evaluate(o.variables, values, o.value, fault)
                          : e.evaluate_text(o.variables, values, o.value, fault);
    } catch (const fatal_error_exception& x) {
        o.message = x.what();
    }
    return o;
}

bool same_double(double a, double b)
{
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

// A column expression evaluated through its compiled form gives exactly what the evaluation of
// its text gives, including the variables it leaves behind.
TEST(ColumnExpression, CompiledFormMatchesTheText)
{
    const char* expressions[] = {
        "$1*0.001", "($2+$3)/2", "$1-$2", "-$1^2", "2^$1", "$1^$2", "S=S+$2", "$1*-$2", "-$1",
        "+$1", "A=$1", "$1/$2", "SQRT($1)*PI", "-X*$1", "$1--$2", "2*$1e5", "$1,$2", "ASIN($1)",
        "1.0*$4", "-1.0*$4", "($1)", "$2+IF(1)", "2$1", "2E-$1", "$1.5", "X$1", "$1X", "$1=3",
    };
    const double values[] = {1, -2, 3, 0, 2.5e3, -1e-2, .5, -.5, 5, HUGE_VAL, -HUGE_VAL, NAN,
                             12345678901234567890.0, -0.0, 1500, 1.5};
    std::mt19937 random(7);
    for (const char* e : expressions) {
        column_expression expression(e);
        for (int round = 0; round < 60; ++round) {
            double fields[8];
            for (size_t i = 0; i < expression.references().size(); ++i)
                fields[i] = values[random() % (sizeof values / sizeof *values)];
            const evaluation_outcome a = run_column(expression, fields, true);
            const evaluation_outcome b = run_column(expression, fields, false);
            ASSERT_EQ(a.code, b.code) << e;
            ASSERT_EQ(a.message, b.message) << e;
            if (a.code == 0)
                ASSERT_TRUE(same_double(a.value, b.value)) << e << ": " << a.value << " " << b.value;
            for (int k = 0; k < 26; ++k)
                ASSERT_TRUE(same_double(a.variables.value[k], b.variables.value[k])) << e << " " << char('A' + k);
        }
    }
}

// A field is one value wherever its reference stands: it never joins a sign, a number, an
// exponent or a name beside it into another token (the parse ends where a value stands after a
// value, as after "2)3").
TEST(ColumnExpression, AFieldIsOneValueWhereverItStands)
{
    const struct {
        const char* text;
        std::vector<double> fields;
        double expected;
    } cases[] = {
        {"$1-1", {1500}, 1499},            // "1500-" read as 1500: no "1500--1"
        {"$1+$2", {5, 20}, 25},            // "5e" read as 5: no "5e+20"
        {"$1/2", {-1500}, -750},
        {"-$1^2", {-3}, 9},                // unary minus binds tighter than ^: (3)^2
        {"$1^2", {-3}, 9},                 // the field's sign is part of its value: (-3)^2
        {"2*-$1", {-4}, 8},
        {"2$1", {5}, 2},                   // no "25"
        {"2E-$1", {2}, 2},                 // no "2E-2"
        {"$1.5", {3}, 3},                  // no "3.5"
        {"X$1", {7}, 0},                   // variable X (0), then a value: no name "X7"
        {"MAX($1,$2)-$3", {1234567.891, 3, 1234567.891}, 0},
        {"IF($1>1E5){$2}ELSE{0}", {1234567.891, 1234567.891}, 1234567.891},
    };
    for (const auto& c : cases) {
        const column_expression e(c.text);
        ASSERT_EQ(e.references().size(), c.fields.size()) << c.text;
        for (bool compiled : {true, false}) {
            const evaluation_outcome o = run_column(e, c.fields.data(), compiled);
            ASSERT_EQ(o.code, 0) << c.text << o.message;
            EXPECT_EQ(o.value, c.expected) << c.text << (compiled ? " compiled" : " from its text");
        }
    }
    column_expression e("a$1b$12");
    EXPECT_EQ(e.references(), (std::vector<int>{1, 12}));
    EXPECT_TRUE(e.begins_with_piece());
    EXPECT_FALSE(column_expression("$3+1").begins_with_piece());
    EXPECT_EQ(count_column_references("$1+$2*$"), 2);
}

// An error that only the branch a row's values chose meets is that row's (returned with its
// message); an error every row meets is fatal, its message quoting the expression as written.
TEST(ColumnExpression, AnErrorInAChosenBranchIsTheRowsAlone)
{
    const column_expression branch("IF($1>0){$1}ELSE{3*}");
    for (bool compiled : {true, false}) {
        expression_variables variables;
        column_expression::row_fault fault;
        double v = 0;
        const double positive[] = {2, 2}, negative[] = {-2, -2}; // one for each reference
        ASSERT_EQ(compiled ? branch.evaluate(variables, positive, v, &fault)
                           : branch.evaluate_text(variables, positive, v, &fault), 0);
        EXPECT_EQ(v, 2);
        EXPECT_EQ(compiled ? branch.evaluate(variables, negative, v, &fault)
                           : branch.evaluate_text(variables, negative, v, &fault), expr_syntax_error);
        EXPECT_EQ(fault.message, "IF($1>0){$1}ELSE{3*}: syntax error\n");
        EXPECT_THROW(branch.evaluate(variables, negative, v), fatal_error_exception); // no fault taken
    }
    for (const char* text : {"$1*", "MAX($1,*)", "IF($1>*){1}", "($1"}) {
        const column_expression always(text);
        const double one[] = {1};
        for (bool compiled : {true, false}) {
            column_expression::row_fault fault;
            const evaluation_outcome o = run_column(always, one, compiled, &fault);
            EXPECT_EQ(o.message.rfind(always.text(), 0), 0u) << text << ": " << o.message;
            EXPECT_EQ(fault.code, 0) << text;
        }
    }
}

} // namespace
