#include "rowsift/expression_evaluator.h"

#include "common/runtime/shared_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

using token = column_expression::token;

constexpr double kPi = 3.141592653589793;

// The character that stands for a value in a working text: a data field of a column expression
// or the result of a MIN or MAX call. Which value it is, the text's slot table says (for each
// character its slot, -1 for none): a text without slots has no table, and a \x01 written in it
// is a character that starts no token, as any control character.
constexpr char kSlot = '\x01';

struct function_name {
    const char* name;
    unsigned char code;
};
constexpr function_name kFunctions[] = {
    {"SIN", 4},  {"ASIN", 5},  {"SINH", 6}, {"COS", 7},   {"ACOS", 8},  {"COSH", 9},
    {"TAN", 10}, {"ATAN", 11}, {"TANH", 12}, {"LOG", 13}, {"LOG10", 14}, {"SQRT", 15},
    {"EXP", 16}, {"ABS", 17},  {"DTR", 18}, {"RTD", 19},
};

bool is_letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters that end a name or a number token.
bool ends_token(char c)
{
    switch (c) {
    case 0: case ' ': case '\t': case '\r':
    case '+': case '-': case '*': case '/': case '^': case '=': case '(': case ')':
        return true;
    default:
        return false;
    }
}

bool is_operator_char(char c)
{
    return c != 0 && std::strchr("+-*/^=()", c) != nullptr;
}

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads the token at text[i]; returns its length (0 for the end token). slots (parallel to text,
// or null) marks the characters that stand for values: each is a token of its own (kind 4) and
// ends a name or a number before it.
size_t read_token(std::string_view text, size_t i, token& t, const int* slots)
{
    t = token{};
    t.at = static_cast<int>(i);
    if (i >= text.size())
        return 0;
    auto slot_at = [&](size_t k) { return slots && k < text.size() && slots[k] >= 0; };
    char c = text[i];
    if (slot_at(i)) {
        t.kind = 4;
        t.slot = slots[i];
        return 1;
    }
    if (is_operator_char(c)) {
        t.kind = 1;
        t.delimiter = c;
        return 1;
    }
    if (is_letter(c)) {
        size_t end = i + 1;
        while (end < text.size() && !ends_token(text[end]) && !slot_at(end))
            ++end;
        std::string_view name = text.substr(i, end - i);
        t.kind = 2;
        t.variable = static_cast<unsigned char>(upper(c) - 'A');
        for (const auto& f : kFunctions)
            if (name.size() == std::strlen(f.name)) {
                bool same = true;
                for (size_t k = 0; k < name.size() && same; ++k)
                    same = upper(name[k]) == f.name[k];
                if (same)
                    t.function = f.code;
            }
        return end - i;
    }
    if (is_digit(c) || c == '.') {
        size_t end = i;
        while (end < text.size() && (end == i || (!ends_token(text[end]) && !slot_at(end)))) {
            // an exponent letter takes its sign (or whatever follows but a value) into the number
            if (upper(text[end]) == 'E' && end + 1 < text.size() && !slot_at(end + 1))
                end += 2;
            else
                ++end;
        }
        std::string number(text.substr(i, end - i));
        t.kind = 3;
        t.number = c_strtod(number.c_str());
        return end - i;
    }
    return 0; // a character that starts no token
}

// The token list of a text up to its first character that starts no token.
void tokenize(std::string_view text, std::vector<token>& out, const int* slots)
{
    out.clear();
    size_t i = 0;
    for (;;) {
        token t;
        size_t n = read_token(text, i, t, slots);
        out.push_back(t);
        if (t.kind == 0)
            return;
        i += n;
    }
}

double apply_function(int code, double x, int& error)
{
    switch (code) {
    case 4: return std::sin(x);
    case 5:
        if (std::fabs(x) > 1) { error = expr_domain_error; return 0; }
        return std::asin(x);
    case 6: return std::sinh(x);
    case 7: return std::cos(x);
    case 8:
        if (std::fabs(x) > 1) { error = expr_domain_error; return 0; }
        return std::acos(x);
    case 9: return std::cosh(x);
    case 10: return std::tan(x);
    case 11: return std::atan(x);
    case 12: return std::tanh(x);
    case 13: return x <= 0 ? 0 : std::log(x);
    case 14: return x <= 0 ? 0 : std::log10(x);
    case 15: return x < 0 ? 0 : std::sqrt(x);
    case 16: return std::exp(x);
    case 17: return std::fabs(x);
    case 18: return degrees_to_radians(x);
    case 19: return radians_to_degrees(x);
    default: return x;
    }
}

// The grammar of expressions, by recursive descent over a token list; the current token is read
// before each level is entered. Actions makes what each rule gives: the evaluator's values, or
// the compiler's program steps. Once Actions has stopped (an error) no level descends further.
//
//   assignment := NAME "=" sum | sum
//   sum        := product (("+" | "-") product)*
//   product    := power (("*" | "/") power)*
//   power      := unary ["^" power]
//   unary      := ["+" | "-" | FUNCTION] parenthesis
//   parenthesis:= "(" assignment ")" | operand
//
// Actions provides: value; stopped(); fail(code, token); operand(token, value&) -> bool;
// assign(variable, value); binary(operator, left, right, token); negate(value);
// function(code, value, token).
template <class Actions>
class expression_grammar {
public:
    using value = typename Actions::value;

    expression_grammar(const token* tokens, Actions& actions) : tokens_(tokens), actions_(actions) {}

    // Reads the first token and walks the text; error 1 when the text has none.
    value run()
    {
        next();
        if (tok_->kind == 0) {
            actions_.fail(expr_no_expression, *tok_);
            return value{};
        }
        return assignment();
    }

private:
    void next()
    {
        tok_ = &tokens_[pos_];
        if (tok_->kind != 0)
            ++pos_;
    }
    void put_back()
    {
        if (tok_->kind != 0)
            --pos_;
    }
    bool is(char delimiter) const { return tok_->kind == 1 && tok_->delimiter == delimiter; }
    bool stopped() const { return actions_.stopped(); }

    value assignment()
    {
        if (stopped())
            return value{};
        if (tok_->kind == 2) {
            const token* name = tok_;
            next();
            if (is('=')) {
                next();
                value v = sum();
                if (!stopped())
                    actions_.assign(name->variable, v);
                return v;
            }
            put_back();
            tok_ = name;
        }
        return sum();
    }

    // Operands of the level below joined by its two operators, left to right.
    template <value (expression_grammar::*Operand)()>
    value chain(char first, char second)
    {
        value v = (this->*Operand)();
        while (!stopped() && (is(first) || is(second))) {
            const char op = tok_->delimiter;
            next();
            value r = (this->*Operand)();
            if (stopped())
                break;
            v = actions_.binary(op, v, r, *tok_);
        }
        return v;
    }
    value sum() { return chain<&expression_grammar::product>('+', '-'); }
    value product() { return chain<&expression_grammar::power>('*', '/'); }

    value power()
    {
        value v = unary();
        if (!stopped() && is('^')) {
            if (++depth_ > kMaxNesting) {
                actions_.fail(expr_nested_too_deep, *tok_);
                return value{};
            }
            next();
            value r = power();
            --depth_;
            if (!stopped())
                v = actions_.binary('^', v, r, *tok_);
        }
        return v;
    }

    value unary()
    {
        char op = 0;
        unsigned char function = 0;
        if (is('+') || is('-')) {
            op = tok_->delimiter;
            next();
        } else if (tok_->kind == 2 && tok_->function) {
            function = tok_->function;
            next();
        }
        value v = parenthesis();
        if (stopped())
            return v;
        if (op == '-')
            return actions_.negate(v);
        if (function)
            return actions_.function(function, v, *tok_);
        return v;
    }

    value parenthesis()
    {
        if (!is('('))
            return operand();
        if (++depth_ > kMaxNesting) {
            actions_.fail(expr_nested_too_deep, *tok_);
            return value{};
        }
        next();
        value v = assignment();
        --depth_;
        if (stopped())
            return v;
        if (!is(')')) {
            actions_.fail(expr_unbalanced_parenthesis, *tok_);
            return v;
        }
        next();
        return v;
    }

    value operand()
    {
        value v{};
        if (!actions_.operand(*tok_, v)) {
            actions_.fail(expr_syntax_error, *tok_);
            return value{};
        }
        next();
        return v;
    }

    const token* tokens_;
    const token* tok_ = nullptr;
    size_t pos_ = 0;
    Actions& actions_;
    int depth_ = 0;
};

// The evaluator's side of the grammar: every rule gives its value at once. Where an error was
// set is kept (the offset of the token it stood on) for the fatal message.
struct evaluation {
    using value = double;
    int& error;
    double* variables;
    const double* slot_values; // the values of the text's slots
    int error_at = 0;

    bool stopped() const { return error != 0; }
    void fail(int code, const token& at)
    {
        error = code;
        error_at = at.at;
    }
    bool operand(const token& t, double& v) const
    {
        if (t.kind == 2)
            v = variables[t.variable];
        else if (t.kind == 3)
            v = t.number;
        else if (t.kind == 4)
            v = slot_values[t.slot];
        else
            return false;
        return true;
    }
    void assign(unsigned char variable, double v) { variables[variable] = v; }
    double binary(char op, double left, double right, const token& at)
    {
        switch (op) {
        case '+': return left + right;
        case '-': return left - right;
        case '*': return left * right;
        case '/':
            if (right == 0 || std::isnan(right)) {
                fail(expr_division_by_zero, at); // the left operand stays
                return left;
            }
            return left / right;
        default: return std::pow(left, right);
        }
    }
    static double negate(double v) { return -v; }
    double function(unsigned char code, double v, const token& at)
    {
        v = apply_function(code, v, error);
        if (error)
            error_at = at.at;
        return v;
    }
};

// The values of a working text's slots and the slot of each of its characters (-1 for none),
// from a character on.
struct slot_table {
    const double* values = nullptr;
    const int* slots = nullptr;
    slot_table from(size_t at) const { return {values, slots ? slots + at : nullptr}; }
};

// Evaluates one sub-text (an IF condition side, a MIN/MAX argument): first token, error 1
// when there is none, then the assignment level. On an error, where (the offset in the
// sub-text) is set.
double evaluate_part(expression_variables& variables, std::string_view text, slot_table table, int& error,
                     size_t& where)
{
    std::vector<token> tokens;
    tokenize(text, tokens, table.slots);
    evaluation actions{error, variables.value, table.values};
    double v = expression_grammar<evaluation>(tokens.data(), actions).run();
    if (error)
        where = static_cast<size_t>(actions.error_at);
    return v;
}

// A character that may stand in a name or a number (a value's slot does not: it is a token of
// its own, so that MAX(1,2)MAX(3,4) holds two calls).
bool is_name_char(char c)
{
    return is_letter(c) || is_digit(c) || c == '.' || c == '_' || c == '$';
}

// Position of the next call "NAME(" at or after from whose name is not the tail of a
// longer name (XMAX(1) reads variable X, ADMIN is a variable); npos when none.
size_t find_function(std::string_view text, const char* name, size_t from)
{
    for (size_t p = text.find(name, from); p != std::string::npos; p = text.find(name, p + 1)) {
        if (p + 3 < text.size() && text[p + 3] == '(' && (p == 0 || !is_name_char(text[p - 1])))
            return p;
    }
    return std::string::npos;
}

// The arguments of a MIN or MAX call: the text inside its brackets split at commas into at most
// 32 (split_fields: consecutive commas count as one, a quoted argument runs to its quote), each
// with the slot of each of its characters. The k-th slot character of an argument is the k-th one
// after the argument's start in the call (unquoting drops only quotes).
struct call_arguments {
    std::string text;               // split in place
    std::vector<char*> fields;
    std::vector<std::vector<int>> slots; // per argument, parallel to it (empty without a slot table)
    std::vector<size_t> begins;     // where each argument begins in the text inside the brackets
};

void split_call_arguments(std::string_view inside, const int* slots, call_arguments& out)
{
    out.text.assign(inside);
    split_fields(out.text.data(), out.fields, ',', 32);
    out.slots.assign(out.fields.size(), {});
    out.begins.resize(out.fields.size());
    for (size_t i = 0; i < out.fields.size(); ++i) {
        const size_t begin = static_cast<size_t>(out.fields[i] - out.text.data());
        out.begins[i] = begin;
        if (!slots)
            continue;
        const std::string_view field(out.fields[i]);
        std::vector<int>& marks = out.slots[i];
        marks.assign(field.size(), -1);
        size_t from = begin;
        for (size_t k = 0; k < field.size(); ++k) {
            if (field[k] != kSlot)
                continue;
            while (from < inside.size() && inside[from] != kSlot)
                ++from;
            if (from < inside.size())
                marks[k] = slots[from++];
        }
    }
}

// For every opening bracket of the text, the index of the bracket that closes it (nested
// pairs counted), npos when the text ends first; one pass for the whole text. The bracket
// that closes one at i is the same whatever stands before i, so the table serves every
// stretch of the text that begins at or before i: a closing index at or past the stretch's
// end means that the stretch does not close it.
std::vector<size_t> closing_brackets(std::string_view text, char opening, char closing)
{
    std::vector<size_t> closes(text.size(), std::string::npos);
    std::vector<size_t> open;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == opening) {
            open.push_back(i);
        } else if (text[i] == closing && !open.empty()) {
            closes[open.back()] = i;
            open.pop_back();
        }
    }
    return closes;
}

// The comparison of an IF condition: its operator (1 ==, 2 !=, 3 <=, 4 <, 5 >=, 6 >; 0 none)
// and where it stands, searched in that order over the whole condition.
struct comparison {
    int op = 0;
    size_t at = 0;
    size_t length = 2;
};

comparison find_comparison(std::string_view condition)
{
    comparison c;
    if ((c.at = condition.find("==")) != std::string::npos) {
        c.op = 1;
    } else if ((c.at = condition.find("!=")) != std::string::npos) {
        c.op = 2;
    } else if ((c.at = condition.find('<')) != std::string::npos) {
        c.op = (c.at + 1 < condition.size() && condition[c.at + 1] == '=') ? 3 : 4;
        c.length = c.op == 3 ? 2 : 1;
    } else if ((c.at = condition.find('>')) != std::string::npos) {
        c.op = (c.at + 1 < condition.size() && condition[c.at + 1] == '=') ? 5 : 6;
        c.length = c.op == 5 ? 2 : 1;
    } else {
        c.op = 0;
    }
    return c;
}

bool compare(int op, double left, double right)
{
    switch (op) {
    case 1: return left == right;
    case 2: return left != right;
    case 3: return left <= right;
    case 4: return left < right;
    case 5: return left >= right;
    default: return left > right;
    }
}

bool condition_value(expression_variables& variables, std::string_view condition, slot_table table, int& error,
                     size_t& where)
{
    const comparison c = find_comparison(condition);
    if (c.op == 0)
        return false;
    double left = evaluate_part(variables, condition.substr(0, c.at), table, error, where);
    if (error)
        return false;
    double right =
        evaluate_part(variables, condition.substr(c.at + c.length), table.from(c.at + c.length), error, where);
    if (error) {
        where += c.at + c.length;
        return false;
    }
    return compare(c.op, left, right);
}

// The branches of an IF construct that begins at `begin` of the stretch [begin, end) of a
// text, found with the text's bracket tables. Empty or missing branches are empty stretches.
struct if_construct {
    bool closed = false;          // the condition's bracket closes within the stretch (and is not empty)
    size_t condition = 0, condition_end = 0;
    size_t then_begin = 0, then_end = 0;
    size_t else_begin = 0, else_end = 0;
};

if_construct read_if(std::string_view text, size_t begin, size_t end, const std::vector<size_t>& brackets,
                     const std::vector<size_t>& braces)
{
    if_construct c;
    const size_t open = begin + 2;
    const size_t close = brackets[open];
    if (close == std::string::npos || close >= end || close == open + 1)
        return c;
    c.closed = true;
    c.condition = open + 1;
    c.condition_end = close;
    const size_t then_open = close + 1;
    if (then_open >= end || text[then_open] != '{')
        return c;
    const size_t then_close = braces[then_open];
    if (then_close == std::string::npos || then_close >= end)
        return c;
    c.then_begin = then_open + 1;
    c.then_end = then_close;
    const size_t else_open = then_close + 5;
    if (else_open >= end || text.substr(then_close + 1, 5) != "ELSE{")
        return c;
    const size_t else_close = braces[else_open];
    if (else_close == std::string::npos || else_close >= end)
        return c;
    c.else_begin = else_open + 1;
    c.else_end = else_close;
    return c;
}

bool begins_with_if(std::string_view text, size_t begin, size_t end)
{
    return end - begin >= 3 && text.substr(begin, 3) == "IF(";
}

// The working text of an evaluation, with for each of its characters the place in the
// caller's text it came from (a MIN/MAX value: the place of its call), so that a message can
// quote the caller's text around the place of an error, and the slot it stands for (-1: none).
struct rewriting {
    expression_variables& variables;
    std::vector<double>& values; // of the slots: the fields', then each MIN/MAX call's in turn
    std::string work;
    std::vector<int> origin;
    std::vector<int> slots;
    int error = 0;
    size_t where = 0; // in work
    int depth = 0;
};

// Replaces the MIN or MAX call at pos by a slot that holds its value. 0 when replaced; -1 / -2
// when its arguments hold a further MIN / MAX call; 3 when the bracket is not closed (or empty);
// 1, 2 or 6 when an argument is no expression, has a syntax error or is nested too deep.
int expand_min_max(size_t pos, rewriting& r, bool is_max)
{
    std::string& work = r.work;
    size_t open = pos + 3;
    int inner = find_closing_bracket(work.c_str() + open, '(', ')');
    r.where = pos;
    if (inner == 0)
        return expr_unbalanced_parenthesis;
    const std::string_view inside = std::string_view(work).substr(open + 1, static_cast<size_t>(inner));
    if (find_function(inside, "MIN", 0) != std::string::npos)
        return -1;
    if (find_function(inside, "MAX", 0) != std::string::npos)
        return -2;
    call_arguments args;
    split_call_arguments(inside, r.slots.data() + open + 1, args);
    if (args.fields.empty())
        return expr_no_expression;
    double result = 0;
    for (size_t i = 0; i < args.fields.size(); ++i) {
        // Errors 4 and 5 of an argument stay inside it; its value is what the parser left.
        int error = 0;
        size_t where = 0;
        double v = evaluate_part(r.variables, args.fields[i], slot_table{r.values.data(), args.slots[i].data()}, error,
                                 where);
        if (is_expression_fault(error)) {
            r.where = open + 1 + args.begins[i] + where;
            return error;
        }
        if (i == 0 || (is_max ? v > result : v < result))
            result = v;
    }
    const int slot = static_cast<int>(r.values.size());
    r.values.push_back(result);
    const size_t after = open + static_cast<size_t>(inner) + 2;
    work.replace(pos, after - pos, 1, kSlot);
    const auto from = static_cast<std::ptrdiff_t>(pos);
    r.origin.erase(r.origin.begin() + from + 1, r.origin.begin() + static_cast<std::ptrdiff_t>(after));
    r.slots.erase(r.slots.begin() + from + 1, r.slots.begin() + static_cast<std::ptrdiff_t>(after));
    r.slots[pos] = slot;
    return 0;
}

// Expands the call at pos, its inner calls first.
int expand_call(size_t pos, rewriting& r, bool is_max)
{
    if (++r.depth > kMaxNesting) {
        r.where = pos;
        return expr_nested_too_deep;
    }
    int result;
    for (;;) {
        result = expand_min_max(pos, r, is_max);
        if (result >= 0)
            break;
        bool inner_max = result == -2;
        size_t inner = find_function(r.work, inner_max ? "MAX" : "MIN", pos + 4);
        int code = inner == std::string::npos ? expr_syntax_error : expand_call(inner, r, inner_max);
        if (code > 0) {
            result = code;
            break;
        }
    }
    --r.depth;
    return result;
}

// Expands every call of the name (MAX or MIN) from the first to the last, each with its inner
// calls first. Each call is expanded on its own text and the text is written out once, so that
// many calls in a row cost time in proportion to the text (a call expanded in place moved the rest
// of the text each time). A call's value stands where the call stood, as one slot.
void expand_calls(rewriting& r, const char* name)
{
    const bool is_max = name[1] == 'A';
    const std::string& work = r.work;
    std::string out;
    std::vector<int> out_origin, out_slots;
    size_t done = 0; // work[0, done) is in out
    auto copy = [&](const rewriting& from, size_t begin, size_t end) {
        out.append(from.work, begin, end - begin);
        out_origin.insert(out_origin.end(), from.origin.begin() + static_cast<std::ptrdiff_t>(begin),
                          from.origin.begin() + static_cast<std::ptrdiff_t>(end));
        out_slots.insert(out_slots.end(), from.slots.begin() + static_cast<std::ptrdiff_t>(begin),
                         from.slots.begin() + static_cast<std::ptrdiff_t>(end));
    };
    for (size_t p = work.find(name); p != std::string::npos; p = work.find(name, p + 1)) {
        if (p + 3 >= work.size() || work[p + 3] != '(')
            continue;
        const char before = p > done ? work[p - 1] : (out.empty() ? '\0' : out.back());
        if ((p > 0 || !out.empty()) && is_name_char(before))
            continue;
        const int inner = find_closing_bracket(work.c_str() + p + 3, '(', ')');
        const size_t end = inner == 0 ? work.size() : p + 3 + static_cast<size_t>(inner) + 2;
        rewriting call{r.variables, r.values, work.substr(p, end - p),
                       std::vector<int>(r.origin.begin() + static_cast<std::ptrdiff_t>(p),
                                        r.origin.begin() + static_cast<std::ptrdiff_t>(end)),
                       std::vector<int>(r.slots.begin() + static_cast<std::ptrdiff_t>(p),
                                        r.slots.begin() + static_cast<std::ptrdiff_t>(end))};
        const int code = expand_call(0, call, is_max);
        copy(r, done, p);
        if (code > 0) {
            r.error = code;
            r.where = out.size() + call.where;
        }
        copy(call, 0, call.work.size());
        done = end;
        if (code > 0)
            break;
        p = end - 1;
    }
    if (done == 0)
        return;
    copy(r, done, work.size());
    r.work = std::move(out);
    r.origin = std::move(out_origin);
    r.slots = std::move(out_slots);
}

// Step 1 of the rewriting: blanks dropped, upper case, and "1*" after a minus that stands
// right before a letter other than an upper-case P as written (so -SIN(X) is -1*SIN(X),
// -x^2 is -(X^2), and -PI stays). origin gets the place in text of each character written.
std::string rewrite_text(std::string_view text, std::vector<int>& origin)
{
    std::string work;
    work.reserve(text.size() + 8);
    origin.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        work += upper(c);
        const bool times = c == '-' && i + 1 < text.size() && is_letter(text[i + 1]) && text[i + 1] != 'P';
        if (times)
            work += "1*";
        origin.insert(origin.end(), times ? 3 : 1, static_cast<int>(i));
    }
    return work;
}

// The caller's text as a message quotes it: whole when it is short, else a short stretch
// around the place of the error, with "..." where text is left out.
std::string quoted_text(const std::string& text, size_t place)
{
    constexpr size_t kWhole = 80;
    constexpr size_t kSide = 30;
    if (text.size() <= kWhole)
        return text;
    place = std::min(place, text.size());
    const size_t from = place > kSide ? place - kSide : 0;
    const size_t to = std::min(text.size(), place + kSide);
    std::string quoted = from > 0 ? "..." : "";
    quoted.append(text, from, to - from);
    if (to < text.size())
        quoted += "...";
    return quoted;
}

std::string expression_error_message(int error, const std::string& text, size_t place)
{
    const std::string quoted = quoted_text(text, place);
    switch (error) {
    case expr_no_expression: return format_text("%s is no expression\n", quoted.c_str());
    case expr_syntax_error: return format_text("%s: syntax error\n", quoted.c_str());
    case expr_nested_too_deep:
        return format_text("%s: nested more than %d levels deep\n", quoted.c_str(), kMaxNesting);
    default: return format_text("%s: unbalanced parenthesis\n", quoted.c_str());
    }
}

[[noreturn]] void report_expression_error(int error, const std::string& text, size_t place)
{
    fatal_error("%s", expression_error_message(error, text, place).c_str());
}

// Evaluates a working text after step 1 of the rewriting (r.work, with its origins in the
// caller's text and its slots): the PI variable, the MIN/MAX calls, the IF constructs at the
// start and the parse. An error of codes 1 to 3 or 6 is fatal, quoting message_text (the caller's
// text as the message shows it), unless it lies in a branch that the values chose and the caller
// takes such a fault (fault given): then it is returned, with its message in *fault.
int evaluate_working_text(rewriting& r, const std::string& message_text, double& value,
                          column_expression::row_fault* fault)
{
    expression_variables& variables = r.variables;
    if (r.work.find("PI") != std::string::npos)
        variables['P'] = kPi;
    for (const char* name : {"MAX", "MIN"})
        if (!r.error)
            expand_calls(r, name);
    // IF constructs at the start: each reduces the text to the stretch of its branch.
    std::string_view work = r.work;
    const slot_table table{r.values.data(), r.slots.data()};
    size_t begin = 0, end = work.size();
    bool in_branch = false; // where the stretch lies depends on the values
    const bool dash_9999 = [&] {
        if (r.error || !begins_with_if(work, begin, end))
            return false;
        const std::vector<size_t> brackets = closing_brackets(work, '(', ')');
        const std::vector<size_t> braces = closing_brackets(work, '{', '}');
        while (begins_with_if(work, begin, end)) {
            const if_construct c = read_if(work, begin, end, brackets, braces);
            if (!c.closed) {
                r.error = expr_unbalanced_parenthesis;
                r.where = begin;
                return false;
            }
            size_t where = 0;
            const bool truth = condition_value(variables, work.substr(c.condition, c.condition_end - c.condition),
                                               table.from(c.condition), r.error, where);
            if (r.error) {
                r.where = c.condition + where;
                return false;
            }
            begin = truth ? c.then_begin : c.else_begin;
            end = truth ? c.then_end : c.else_end;
            in_branch = true;
            if (begin == end)
                return true; // a missing or empty branch
        }
        return false;
    }();
    if (!r.error) {
        size_t where = 0;
        double v = evaluate_part(variables,
                                 dash_9999 ? std::string_view("-9999") : work.substr(begin, end - begin),
                                 dash_9999 ? slot_table{} : table.from(begin), r.error, where);
        if (!r.error)
            value = v;
        r.where = dash_9999 ? begin : begin + where;
    }
    if (is_expression_fault(r.error)) {
        const size_t place = r.where < r.origin.size() ? static_cast<size_t>(r.origin[r.where]) : message_text.size();
        if (in_branch && fault) {
            fault->code = r.error;
            fault->message = expression_error_message(r.error, message_text, place);
            return r.error;
        }
        report_expression_error(r.error, message_text, place);
    }
    return r.error;
}

// Evaluates an already upper-cased caller text (message text) from its original spelling.
int evaluate_rewritten(expression_variables& variables, const std::string& original, const std::string& message_text,
                       double& value)
{
    std::vector<double> values;
    rewriting r{variables, values, {}, {}, {}};
    r.work = rewrite_text(original, r.origin);
    r.slots.assign(r.work.size(), -1);
    return evaluate_working_text(r, message_text, value, nullptr);
}

} // namespace

// ------------------------------------------------------------------ compiled column expressions

// The programs of compiled column expressions (named, as the compiled form holds them).
namespace expression_programs {

// One instruction of a compiled program, which works on a stack of values.
struct step {
    enum : unsigned char { push_number, push_slot, push_variable, assign, add, subtract, multiply, divide, raise, negate, function };
    unsigned char kind = push_number;
    unsigned char index = 0; // the variable, or the function's code
    int slot = 0;
    double number = 0;
};

// The program of one text to parse.
struct program {
    bool ok = false; // false: the parser stops on an error of its own (1 to 3, 6) in this text
    int stack = 0;   // the most values it keeps at once
    std::vector<step> steps;
};

// The compiler's side of the grammar: every rule appends its steps to a program (the same
// levels, the same order of operations and assignments as the evaluator's); it fails where the
// evaluator would set error 1, 2, 3 or 6 whatever the values.
struct program_emitter {
    struct value {};
    program& out;
    int height = 0;
    bool failed = false;

    bool stopped() const { return failed; }
    void fail(int, const token&) { failed = true; }
    void emit(unsigned char kind, unsigned char index = 0, int slot = 0, double number = 0)
    {
        step s;
        s.kind = kind;
        s.index = index;
        s.slot = slot;
        s.number = number;
        out.steps.push_back(s);
        if (kind == step::push_number || kind == step::push_slot || kind == step::push_variable)
            out.stack = std::max(out.stack, ++height);
        else if (kind >= step::add && kind <= step::raise)
            --height;
    }
    bool operand(const token& t, value&)
    {
        if (t.kind == 2)
            emit(step::push_variable, t.variable);
        else if (t.kind == 3)
            emit(step::push_number, 0, 0, t.number);
        else if (t.kind == 4)
            emit(step::push_slot, 0, t.slot);
        else
            return false;
        return true;
    }
    void assign(unsigned char variable, value) { emit(step::assign, variable); }
    value binary(char op, value, value, const token&)
    {
        switch (op) {
        case '+': emit(step::add); break;
        case '-': emit(step::subtract); break;
        case '*': emit(step::multiply); break;
        case '/': emit(step::divide); break;
        default: emit(step::raise); break;
        }
        return {};
    }
    value negate(value)
    {
        emit(step::negate);
        return {};
    }
    value function(unsigned char code, value, const token&)
    {
        emit(step::function, code);
        return {};
    }
};

// Builds the program of a token list; false where the evaluator would stop on an error of its own.
bool build_program(const token* tokens, program& out)
{
    program_emitter emitter{out};
    expression_grammar<program_emitter>(tokens, emitter).run();
    return !emitter.failed;
}

} // namespace expression_programs

namespace {

using expression_programs::program;
using expression_programs::build_program;
using expression_programs::step;

// Runs a program. On error 4 or 5 it stops where the parser stops and gives what the parser
// gives there: the left operand of the outermost operation whose right side failed (the first
// value still on the stack), else the failed part's own value (a division's left operand, 0
// for a function).
double run_program(const program& p, const double* slots, double* variables, double* stack, int& error)
{
    int sp = 0;
    for (const step& s : p.steps) {
        switch (s.kind) {
        case step::push_number: stack[sp++] = s.number; break;
        case step::push_slot: stack[sp++] = slots[s.slot]; break;
        case step::push_variable: stack[sp++] = variables[s.index]; break;
        case step::assign: variables[s.index] = stack[sp - 1]; break;
        case step::add: --sp; stack[sp - 1] = stack[sp - 1] + stack[sp]; break;
        case step::subtract: --sp; stack[sp - 1] = stack[sp - 1] - stack[sp]; break;
        case step::multiply: --sp; stack[sp - 1] = stack[sp - 1] * stack[sp]; break;
        case step::divide: {
            const double r = stack[--sp];
            if (r == 0 || std::isnan(r)) {
                error = expr_division_by_zero;
                return stack[0];
            }
            stack[sp - 1] = stack[sp - 1] / r;
            break;
        }
        case step::raise: --sp; stack[sp - 1] = std::pow(stack[sp - 1], stack[sp]); break;
        case step::negate: stack[sp - 1] = -stack[sp - 1]; break;
        default: {
            int e = 0;
            const double v = apply_function(s.index, stack[sp - 1], e);
            if (e) {
                error = e;
                return sp > 1 ? stack[0] : v;
            }
            stack[sp - 1] = v;
        }
        }
    }
    return stack[0];
}

} // namespace

struct column_expression::compiled_form {
    // A text to parse, with value slots, and its program.
    struct part {
        program code;
    };
    // A MIN or MAX call: its arguments (parts) and the slot its value goes to.
    struct call {
        bool is_max = false;
        std::vector<int> arguments;
        int slot = 0;
    };
    // An IF construct: the comparison of two parts (op 0: false, nothing evaluated) and what
    // follows each answer: a further construct (>= 0) or the text left to parse (~part).
    struct choice {
        int op = 0;
        int left = -1, right = -1;
        int then_next = 0, else_next = 0;
    };

    std::vector<part> parts;
    std::vector<call> calls; // in the order the rewriting expands them
    std::vector<choice> choices;
    int start = 0;
    int field_count = 0;
    int slot_count = 0;
    bool sets_pi = false;
    std::uint32_t assigned = 0; // the variables a row's evaluation may assign

    mutable std::vector<double> values; // the slots': the fields', then the calls'
    mutable std::vector<double> stack;

    // Adds the part of text (a stretch of the working text; slots: the slot of each of its
    // characters, or null) with its program.
    int add_part(std::string_view text, const int* slots)
    {
        std::vector<token> tokens;
        tokenize(text, tokens, slots);
        for (size_t j = 0; j + 1 < tokens.size(); ++j)
            if (tokens[j].kind == 2 && tokens[j + 1].kind == 1 && tokens[j + 1].delimiter == '=')
                assigned |= 1u << tokens[j].variable;
        part p;
        p.code.ok = build_program(tokens.data(), p.code);
        if (stack.size() < static_cast<size_t>(p.code.stack) + 1)
            stack.resize(static_cast<size_t>(p.code.stack) + 1);
        parts.push_back(std::move(p));
        return static_cast<int>(parts.size()) - 1;
    }

    // The program of a part; null when the parser stops there with an error of its own.
    const program* program_of(int part) const
    {
        const program& code = parts[static_cast<size_t>(part)].code;
        return code.ok ? &code : nullptr;
    }
};

namespace {

using compiled_form = column_expression::compiled_form;

// Follows the rewriting of a working text: every MIN and MAX call becomes a call of the compiled
// form (its arguments parts) and a slot in the text, in the order the rewriting expands them.
// False where the rewriting would stop with an error.
class call_expansion {
public:
    call_expansion(std::string& work, std::vector<int>& slots, compiled_form& form)
        : work_(work), slots_(slots), form_(form)
    {
    }

    bool run()
    {
        for (const char* name : {"MAX", "MIN"}) {
            const bool is_max = name[1] == 'A';
            size_t pos;
            size_t from = 0;
            while ((pos = find_function(work_, name, from)) != std::string::npos) {
                from = pos;
                if (expand_call(pos, is_max) != 0)
                    return false;
            }
        }
        return true;
    }

private:
    int expand_call(size_t pos, bool is_max)
    {
        if (++depth_ > kMaxNesting)
            return expr_nested_too_deep;
        int result;
        for (;;) {
            result = expand(pos, is_max);
            if (result >= 0)
                break;
            const bool inner_max = result == -2;
            const size_t inner = find_function(work_, inner_max ? "MAX" : "MIN", pos + 4);
            const int code = inner == std::string::npos ? expr_syntax_error : expand_call(inner, inner_max);
            if (code > 0) {
                result = code;
                break;
            }
        }
        --depth_;
        return result;
    }

    int expand(size_t pos, bool is_max)
    {
        const size_t open = pos + 3;
        const int inner = find_closing_bracket(work_.c_str() + open, '(', ')');
        if (inner == 0)
            return expr_unbalanced_parenthesis;
        const std::string_view inside = std::string_view(work_).substr(open + 1, static_cast<size_t>(inner));
        if (find_function(inside, "MIN", 0) != std::string::npos)
            return -1;
        if (find_function(inside, "MAX", 0) != std::string::npos)
            return -2;
        call_arguments args;
        split_call_arguments(inside, slots_.data() + open + 1, args);
        if (args.fields.empty())
            return expr_no_expression;
        compiled_form::call call;
        call.is_max = is_max;
        for (size_t i = 0; i < args.fields.size(); ++i)
            call.arguments.push_back(form_.add_part(args.fields[i], args.slots[i].data()));
        call.slot = form_.slot_count++;
        form_.calls.push_back(std::move(call));
        const size_t after = open + static_cast<size_t>(inner) + 2;
        work_.replace(pos, after - pos, 1, kSlot);
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(pos) + 1,
                     slots_.begin() + static_cast<std::ptrdiff_t>(after));
        slots_[pos] = form_.calls.back().slot;
        return 0;
    }

    std::string& work_;
    std::vector<int>& slots_;
    compiled_form& form_;
    int depth_ = 0;
};

// Compiles a working text (after step 1 of the rewriting) whose fields are slots 0..fields-1.
bool compile_expression(std::string work, std::vector<int> slots, int fields, compiled_form& form)
{
    // Each call is followed through the text as it stands; an expression of more calls than a
    // person writes is left to the text's evaluation, whose cost stays in proportion to its length.
    constexpr int kMostCalls = 1000;
    int calls = 0;
    for (const char* name : {"MAX(", "MIN("})
        for (size_t p = work.find(name); p != std::string::npos && calls <= kMostCalls; p = work.find(name, p + 1))
            ++calls;
    if (calls > kMostCalls)
        return false;
    form.field_count = fields;
    form.slot_count = fields;
    form.sets_pi = work.find("PI") != std::string::npos;
    if (!call_expansion(work, slots, form).run())
        return false;

    // The IF constructs at the start, each branch followed to the text left to parse.
    const std::string_view text = work;
    auto part_of = [&](size_t begin, size_t end) {
        return form.add_part(text.substr(begin, end - begin), slots.data() + begin);
    };
    std::vector<size_t> brackets, braces;
    if (begins_with_if(text, 0, text.size())) {
        brackets = closing_brackets(text, '(', ')');
        braces = closing_brackets(text, '{', '}');
    }
    int dash_9999 = -1;
    struct pending {
        size_t begin, end;
        int choice; // -1: the start
        bool is_else;
    };
    std::vector<pending> stack{{0, text.size(), -1, false}};
    while (!stack.empty()) {
        const pending item = stack.back();
        stack.pop_back();
        int target;
        if (item.choice >= 0 && item.begin == item.end) {
            if (dash_9999 < 0)
                dash_9999 = form.add_part("-9999", nullptr);
            target = ~dash_9999;
        } else if (begins_with_if(text, item.begin, item.end)) {
            const if_construct c = read_if(text, item.begin, item.end, brackets, braces);
            if (!c.closed)
                return false;
            compiled_form::choice choice;
            const comparison cmp = find_comparison(text.substr(c.condition, c.condition_end - c.condition));
            choice.op = cmp.op;
            if (cmp.op) {
                choice.left = part_of(c.condition, c.condition + cmp.at);
                choice.right = part_of(c.condition + cmp.at + cmp.length, c.condition_end);
            }
            target = static_cast<int>(form.choices.size());
            form.choices.push_back(choice);
            stack.push_back({c.then_begin, c.then_end, target, false});
            stack.push_back({c.else_begin, c.else_end, target, true});
        } else {
            target = ~part_of(item.begin, item.end);
        }
        if (item.choice < 0)
            form.start = target;
        else if (item.is_else)
            form.choices[static_cast<size_t>(item.choice)].else_next = target;
        else
            form.choices[static_cast<size_t>(item.choice)].then_next = target;
    }
    form.values.assign(static_cast<size_t>(form.slot_count), 0.0);
    return true;
}

} // namespace

double degrees_to_radians(double x)
{
    return x * std::atan(1.0) / 45;
}

double radians_to_degrees(double x)
{
    return x * 45 / std::atan(1.0);
}

int find_closing_bracket(const char* text, char opening, char closing)
{
    if (!text || *text != opening)
        return 0;
    int level = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == opening) {
            ++level;
        } else if (*p == closing && --level == 0) {
            return static_cast<int>(p - text - 1);
        }
    }
    return 0;
}

bool evaluate_condition(expression_variables& variables, const std::string& condition)
{
    int error = 0;
    size_t where = 0;
    bool truth = condition_value(variables, condition, slot_table{}, error, where);
    if (is_expression_fault(error))
        report_expression_error(error, condition, where);
    return truth;
}

int evaluate_expression(expression_variables& variables, std::string& text, double& value)
{
    std::string original = text;
    to_upper_string(text);
    return evaluate_rewritten(variables, original, text, value);
}

int evaluate_expression(expression_variables& variables, char* text, double& value)
{
    std::string original = text ? text : "";
    to_upper_string(text);
    return evaluate_rewritten(variables, original, text ? std::string(text) : std::string(), value);
}

int count_column_references(const std::string& text)
{
    int count = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '$' && is_digit(text[i + 1]))
            ++count;
    return count;
}

column_expression::column_expression(const std::string& text) : text_(text)
{
    // Pieces and references: text = pieces[0] field(0) pieces[1] ... field(n-1) pieces[n]. The
    // marked text has one slot character for each reference (a \x01 written in the text becomes
    // \x02, which reads the same: a character that starts no token).
    std::string piece, marked;
    std::vector<int> marked_place, marked_slot;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '$' && i + 1 < text.size() && is_digit(text[i + 1])) {
            size_t end = i + 1;
            long column = 0;
            while (end < text.size() && is_digit(text[end])) {
                if (column < 100000000)
                    column = column * 10 + (text[end] - '0');
                ++end;
            }
            pieces_.push_back(piece);
            piece.clear();
            marked_slot.push_back(static_cast<int>(columns_.size()));
            columns_.push_back(static_cast<int>(column));
            marked += kSlot;
            marked_place.push_back(static_cast<int>(i));
            i = end;
            continue;
        }
        piece += text[i];
        marked += text[i] == kSlot ? '\x02' : text[i];
        marked_place.push_back(static_cast<int>(i));
        marked_slot.push_back(-1);
        ++i;
    }
    pieces_.push_back(piece);
    begins_with_piece_ = !pieces_.front().empty();

    // Step 1 of the rewriting, once: the working text with each character's place in the text
    // as written and its slot.
    std::vector<int> in_marked;
    marked_ = rewrite_text(marked, in_marked);
    marked_origin_.resize(in_marked.size());
    marked_slots_.resize(in_marked.size());
    for (size_t k = 0; k < in_marked.size(); ++k) {
        const auto from = static_cast<size_t>(in_marked[k]);
        marked_origin_[k] = marked_place[from];
        marked_slots_[k] = marked_[k] == kSlot ? marked_slot[from] : -1;
    }
    auto form = std::make_unique<compiled_form>();
    if (compile_expression(marked_, marked_slots_, static_cast<int>(columns_.size()), *form))
        form_ = std::move(form);
}

column_expression::~column_expression() = default;

int column_expression::evaluate_text(expression_variables& variables, const double* values, double& value,
                                     row_fault* fault) const
{
    std::vector<double> slot_values(values, values + columns_.size());
    rewriting r{variables, slot_values, marked_, marked_origin_, marked_slots_};
    std::string shown = text_;
    to_upper_string(shown);
    return evaluate_working_text(r, shown, value, fault);
}

int column_expression::evaluate(expression_variables& variables, const double* values, double& value,
                                row_fault* fault) const
{
    if (!form_)
        return evaluate_text(variables, values, value, fault);
    const compiled_form& f = *form_;
    std::copy(values, values + f.field_count, f.values.begin());
    // Where a part has no program (the parser stops there with an error of its own), the row is
    // evaluated from its text, with the variables as they were, for the message and its place.
    double saved[26];
    for (std::uint32_t bits = f.assigned; bits; bits &= bits - 1)
        saved[__builtin_ctz(bits)] = variables.value[__builtin_ctz(bits)];
    auto from_text = [&] {
        for (std::uint32_t bits = f.assigned; bits; bits &= bits - 1)
            variables.value[__builtin_ctz(bits)] = saved[__builtin_ctz(bits)];
        return evaluate_text(variables, values, value, fault);
    };
    if (f.sets_pi)
        variables['P'] = kPi;
    for (const compiled_form::call& call : f.calls) {
        double result = 0;
        for (size_t i = 0; i < call.arguments.size(); ++i) {
            const program* p = f.program_of(call.arguments[i]);
            if (!p)
                return from_text();
            int error = 0; // errors 4 and 5 stay inside the argument
            const double v = run_program(*p, f.values.data(), variables.value, f.stack.data(), error);
            if (i == 0 || (call.is_max ? v > result : v < result))
                result = v;
        }
        f.values[static_cast<size_t>(call.slot)] = result;
    }
    int at = f.start;
    while (at >= 0) {
        const compiled_form::choice& choice = f.choices[static_cast<size_t>(at)];
        bool truth = false;
        if (choice.op) {
            double sides[2];
            for (int side = 0; side < 2; ++side) {
                const program* p = f.program_of(side ? choice.right : choice.left);
                if (!p)
                    return from_text();
                int error = 0;
                sides[side] = run_program(*p, f.values.data(), variables.value, f.stack.data(), error);
                if (error)
                    return error;
            }
            truth = compare(choice.op, sides[0], sides[1]);
        }
        at = truth ? choice.then_next : choice.else_next;
    }
    const program* p = f.program_of(~at);
    if (!p)
        return from_text();
    int error = 0;
    const double v = run_program(*p, f.values.data(), variables.value, f.stack.data(), error);
    if (!error)
        value = v;
    return error;
}
