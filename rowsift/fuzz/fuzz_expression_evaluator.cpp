// Fuzzes the expression evaluator. The input's first line is an expression text; the
// following words are field texts for a column expression made of the same text, each read as a
// number the way a data row's field is. Besides looking for crashes, it checks that a column
// expression's compiled evaluation gives exactly what evaluating its text on the same values
// gives, and that no input takes more than the work budget
// (expressions cost time in proportion to their length, however deep they nest).
#include "rowsift/fuzz/work_budget.h"
#include "rowsift/expression_evaluator.h"
#include "common/runtime/outside_numbers.h"
#include "common/runtime/shared_routines.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct outcome {
    int code = -100;
    double value = 0;
    std::string message;
    expression_variables variables;
};

template <class F>
outcome run(F&& evaluate)
{
    outcome o;
    try {
        o.code = evaluate(o.variables, o.value);
    } catch (const fatal_error_exception& e) {
        o.message = e.what();
    }
    return o;
}

bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const fuzz_work_budget budget;
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t end = input.find('\n');
    std::string text = input.substr(0, end);
    if (text.find('\0') != std::string::npos)
        return 0;

    std::string copy = text;
    run([&](expression_variables& variables, double& v) { return evaluate_expression(variables, copy, v); });

    std::vector<std::string> words;
    if (end != std::string::npos)
        words = split_fields(input.substr(end + 1), ' ', 0);
    column_expression expression(text);
    std::vector<double> fields;
    for (size_t i = 0; i < expression.references().size(); ++i) {
        double value = 0;
        if (read_outside_number(shared_variant::rowsift, words.empty() ? "1" : words[i % words.size()].c_str(),
                                value) != NumberRead::Ok)
            return 0;
        fields.push_back(value);
    }
    column_expression::row_fault compiled_fault, textual_fault;
    outcome compiled = run([&](expression_variables& variables, double& v) {
        return expression.evaluate(variables, fields.data(), v, &compiled_fault);
    });
    outcome textual = run([&](expression_variables& variables, double& v) {
        return expression.evaluate_text(variables, fields.data(), v, &textual_fault);
    });
    bool agree = compiled.code == textual.code && compiled.message == textual.message &&
                 compiled_fault.message == textual_fault.message &&
                 (compiled.code != 0 || same(compiled.value, textual.value));
    for (int k = 0; k < 26 && agree; ++k)
        agree = same(compiled.variables.value[k], textual.variables.value[k]);
    if (!agree)
        std::abort();
    return 0;
}
