#pragma once
// Expression evaluator shared by rowsift and plotwell: turns a text such as 2.5*X+1,
// A=SQRT(X^2+Y^2) or IF(X>0){LOG10(X)}ELSE{-9999} into one double.
//
// The text is first rewritten (upper case, blanks removed, "1*" after a minus before a
// name, every MIN(...)/MAX(...) replaced by its value, a leading IF construct reduced to its
// branch) and then parsed by recursive descent. A MIN or MAX value, like a data field of a
// column expression, stands in the text as one value with its full precision: it never joins the
// characters around it into another token. The 26 one-letter variables belong to the caller
// (expression_variables): they keep their values from one evaluation to the next for as long as
// the caller keeps them, and two callers with their own variables never see each other's values.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Return codes of evaluate_expression. Codes 1 to 3 and 6 never reach the caller: they end in
// fatal_error ("%s is no expression\n", "%s: syntax error\n", "%s: unbalanced parenthesis\n",
// "%s: nested more than 500 levels deep\n").
enum expression_error : int {
    expr_ok = 0,
    expr_no_expression = 1,
    expr_syntax_error = 2,
    expr_unbalanced_parenthesis = 3,
    expr_domain_error = 4,      // ASIN or ACOS outside -1..1
    expr_division_by_zero = 5,
    expr_nested_too_deep = 6,   // brackets, powers after "^" or MIN/MAX calls beyond kMaxNesting
};

// The deepest nesting an expression may have: brackets (a function's included), powers chained by
// "^" and MIN/MAX calls inside one another, each counting one level. Deeper is refused with a
// message that names this limit (the parser descends once for each level).
constexpr int kMaxNesting = 500;

// Whether an evaluation error ends in a message (1 to 3 and 6) rather than a "-" (4 and 5).
inline bool is_expression_fault(int error)
{
    return (error >= expr_no_expression && error <= expr_unbalanced_parenthesis) || error == expr_nested_too_deep;
}

// The variables A..Z of one evaluating caller (a rowsift selection, a plotwell drawing): all 0
// when made, never reset by the evaluator.
struct expression_variables {
    double value[26] = {};
    double& operator[](char letter) { return value[letter - 'A']; }
};

// Computes the value of text with the caller's variables. Returns 0 with value set, or 4 or 5
// (value not to be used). The caller's text is upper-cased in place; fatal messages quote it in
// that form.
int evaluate_expression(expression_variables& variables, std::string& text, double& value);
int evaluate_expression(expression_variables& variables, char* text, double& value);

double degrees_to_radians(double x);
double radians_to_degrees(double x);

// Number of characters strictly between the opening bracket at text[0] and its closing
// bracket, nested pairs counted; 0 when the text ends first (an empty pair also gives 0).
int find_closing_bracket(const char* text, char opening, char closing);

// The comparison inside IF(...): ==, !=, <=, <, >=, > searched in that order over the whole
// condition. A condition without an operator is false.
bool evaluate_condition(expression_variables& variables, const std::string& condition);

// A column expression whose $n references stand for the numbers of a data row's fields. Each
// reference enters the expression as one value (the field's number as the caller read it), never
// as text: "$2-1" over the field "1500-" is 1500 - 1, and "$2+$3" over "5e" and "20" is 25.
//
// Compiled once: its MIN and MAX calls (in the order the rewriting expands them), the IF
// constructs at its start and every text left to parse become small programs, run for each row
// on the fields' values. What the compiled form cannot follow (an error of the text's own, more
// calls than a person writes) is evaluated from the text with the same values; either way the
// result, the return code, the message and the variables left behind are the same.
class column_expression {
public:
    // text: the expression as written, with $n references (n >= 1).
    explicit column_expression(const std::string& text);
    ~column_expression();
    column_expression(const column_expression&) = delete;
    column_expression& operator=(const column_expression&) = delete;

    const std::string& text() const { return text_; }
    // The referenced column numbers in order of appearance (0 for "$0").
    const std::vector<int>& references() const { return columns_; }
    // Whether the text begins with a text piece (false when it begins with a reference).
    bool begins_with_piece() const { return begins_with_piece_; }
    const std::vector<std::string>& pieces() const { return pieces_; }
    bool compiled() const { return form_ != nullptr; }

    // What keeps one row's expression from a value when only some rows meet it: an error in a
    // branch of an IF construct that the row's values chose (the error of the expression's
    // own text, the same whatever the values, is fatal as in evaluate_expression).
    struct row_fault {
        int code = 0;
        std::string message; // as the fatal message would read ("IF($2>0){3*}: syntax error\n")
    };

    // values[i] is the number of the field for references()[i]. Returns the code of
    // evaluate_expression (0, 4 or 5). An error of codes 1 to 3 or 6 in a branch that only the
    // row's values lead to returns its code and fills *fault when fault is given; every other
    // one ends in fatal_error.
    int evaluate(expression_variables& variables, const double* values, double& value, row_fault* fault = nullptr) const;
    // The same, always from the text (what the compiled form must equal).
    int evaluate_text(expression_variables& variables, const double* values, double& value,
                      row_fault* fault = nullptr) const;

    struct token {
        unsigned char kind = 0;  // 0 end, 1 delimiter, 2 name, 3 number, 4 value slot
        char delimiter = 0;
        unsigned char function = 0; // 4..19 for a function name
        unsigned char variable = 0; // 0..25: the name's first letter
        int slot = 0;
        int at = 0;                 // where the token starts in the text it was read from
        double number = 0;
    };
    struct compiled_form;

private:
    std::string text_;
    std::string marked_;       // the text after step 1 of the rewriting, each reference one slot character
    std::vector<int> marked_origin_; // for each character of marked_, its place in text_
    std::vector<int> marked_slots_;  // for each character of marked_, the reference it stands for (-1: none)
    std::vector<std::string> pieces_;
    std::vector<int> columns_;
    bool begins_with_piece_ = true;
    std::unique_ptr<compiled_form> form_;
};

// Count and split of a column expression's $n references (rowsift's settings lines).
int count_column_references(const std::string& text);
