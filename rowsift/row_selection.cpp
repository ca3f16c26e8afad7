#include "rowsift/row_selection.h"
#include "platform/rtl/System.h"

#include "rowsift/data_fields.h"

#include "common/runtime/outside_numbers.h"

#include "common/runtime/shared_routines.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Invariant.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr size_t kStreamBuffer = 1 << 16;

// Whether a field that is a number (is_number) lies beyond the range of a double. Only a number with
// an exponent, a hexadecimal one or one of hundreds of digits can: the others are not read here.
bool beyond_double_range(shared_variant variant, const char* field)
{
    size_t n = 0;
    bool may = false;
    for (; field[n]; ++n)
        if ((field[n] | 0x20) == 'e' || (field[n] | 0x20) == 'x') {
            may = true;
            break;
        }
    if (!may && n < 300)
        return false;
    double value = 0;
    return read_outside_number(variant, field, value) == NumberRead::OutOfRange;
}

mode_t current_umask()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

bool read_data_line(std::FILE* data, std::string& line, const std::string& skip_string,
                    const std::string& file_name)
{
    text_source source(file_name);
    while (read_text_line(data, line, source, line_form::bytes)) {
        if (line.empty())
            continue;
        if (!skip_string.empty() && line.compare(0, skip_string.size(), skip_string) == 0)
            continue;
        return true;
    }
    return false;
}

selection_condition make_condition(int column, const std::string& text, const std::string* text_utf8)
{
    // An operand is the text after its sign, which is ASCII: the UTF-8 field's rest is the same characters.
    auto operand_in_utf8 = [&](const selection_condition& c) {
        return text_utf8 ? text_utf8->substr(text.size() - c.operand.size()) : StringToUtf8(c.operand);
    };
    selection_condition c;
    c.column = column;
    c.text = text;
    if (column == 0) {
        c.kind = condition_kind::whole_line;
        c.operand = text;
        c.operand_utf8 = operand_in_utf8(c);
        return c;
    }
    auto number_after = [&text](size_t at) { return c_strtod(text.c_str() + at); };
    if (text.compare(0, 1, "\\") == 0) {
        c.kind = condition_kind::equals_text;
        c.operand = text.substr(1);
    } else if (text.compare(0, 1, "!") == 0) {
        c.kind = condition_kind::differs;
        c.operand = text.substr(1);
    } else if (text.compare(0, 1, "?") == 0) {
        c.kind = condition_kind::contains;
        c.operand = text.substr(1);
    } else if (text.compare(0, 2, "-=") == 0) {
        c.kind = condition_kind::less_equal;
        c.number = number_after(2);
    } else if (text.compare(0, 1, "-") == 0) {
        c.kind = condition_kind::less;
        c.number = number_after(1);
    } else if (text.compare(0, 2, "+=") == 0) {
        c.kind = condition_kind::greater_equal;
        c.number = number_after(2);
    } else if (text.compare(0, 1, "+") == 0) {
        c.kind = condition_kind::greater;
        c.number = number_after(1);
    } else if (text.compare(0, 1, "=") == 0) {
        c.kind = condition_kind::equal_number;
        c.number = number_after(1);
    } else if (text.compare(0, 1, "%") == 0) {
        c.divisor = c_atol(text.c_str() + 1);
        c.kind = c.divisor != 0 ? condition_kind::divisible : condition_kind::equals_zero_text;
    } else {
        c.kind = condition_kind::equals_whole_text;
        c.operand = text;
    }
    c.operand_utf8 = operand_in_utf8(c);
    return c;
}

bool test_condition(const selection_condition& c, const char* field, const std::string& raw_line,
                    shared_variant variant, TOutsideEncoding data_encoding, bool* out_of_range)
{
    QUELM_INVARIANT(field != nullptr, "a condition tests a field of the row");
    const std::string& operand = data_encoding == TOutsideEncoding::Utf8 ? c.operand_utf8 : c.operand;
    switch (c.kind) {
    case condition_kind::whole_line:
        return find_text(raw_line, operand) != std::string::npos;
    case condition_kind::equals_text:
    case condition_kind::equals_whole_text:
        return operand == field;
    case condition_kind::differs:
        return operand != field;
    case condition_kind::contains:
        return text_contains(field, operand);
    case condition_kind::equals_zero_text:
        return std::strcmp(field, "0") == 0;
    default:
        break;
    }
    if (!is_number(variant, field))
        return false;
    if (c.kind == condition_kind::divisible) {
        long value = 0;
        if (ReadWholeNumber<long>(field, value, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(),
                                  NumberText::Prefix) == NumberRead::OutOfRange) {
            if (out_of_range)
                *out_of_range = true;
            return false;
        }
        return c.divisor == -1 || value % c.divisor == 0;
    }
    double value = 0;
    if (read_leading_number(field, value) == NumberRead::OutOfRange) {
        if (out_of_range)
            *out_of_range = true;
        return false;
    }
    switch (c.kind) {
    case condition_kind::less: return value < c.number;
    case condition_kind::less_equal: return value <= c.number;
    case condition_kind::greater: return value > c.number;
    case condition_kind::greater_equal: return value >= c.number;
    default: return value == c.number;
    }
}

data_selection::data_selection(data_selection_setup setup)
    : setup_(std::move(setup)), variables_(setup_.variables ? *setup_.variables : own_variables_)
{
    if (setup_.temp_folder.empty())
        setup_.temp_folder = GetTempDir();
}

data_selection::~data_selection()
{
    if (setup_.settings)
        std::fclose(setup_.settings);
    close_temp_files();
    remove_temp_files();
    if (!output_part_.empty())
        DeleteFile(output_part_);
}

void data_selection::cannot_open(const std::string& name) const
{
    if (setup_.variant == selection_variant::plotwell)
        fatal_error("Cannot open %s\n", name.c_str());
    fatal_error("Cannot open %s!", name.c_str());
}

void data_selection::prepare_output()
{
    if (!output_part_.empty() || output_direct_)
        return;
    // rowsift's output is the file its user named: a link to a file keeps its place and the file
    // it leads to is replaced (a link that leads nowhere is replaced by the new file). plotwell's
    // is a file of a fixed name in its folder, replaced whatever stands there.
    const bool named = setup_.variant != selection_variant::plotwell;
    output_target_ = setup_.output_path;
    struct stat info;
    if (named && ::lstat(FileNameToOs(output_target_).SystemChars(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::canonical(FileNameToOs(output_target_).SystemPath(), error);
        if (!error)
            output_target_ = FileNameFromOs(target.string());
    }
    // A device or pipe (/dev/stdout) is written as it stands; it cannot be renamed onto.
    const bool exists = ::stat(FileNameToOs(output_target_).SystemChars(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        output_direct_ = true;
        return;
    }
    // A file marked read-only, or one this user may not write, is not replaced.
    if (named && exists && FileIsReadOnly(output_target_))
        cannot_open(setup_.output_path);
    output_mode_ = named && exists ? static_cast<int>(info.st_mode & 0777) : -1;
    String folder = ExtractFilePath(output_target_);
    if (folder.empty())
        folder = "./";
    const String prefix = "." + ExtractFileName(output_target_) + ".";
    try {
        output_part_ = CreateUniqueFile(prefix, ".part", folder);
        return;
    } catch (const Exception&) {
        if (!named || !exists)
            cannot_open(setup_.output_path);
    }
    // A folder that takes no new file (one this user may not write) beside a file that may be
    // written: the whole output is made in the temp folder and then copied over the file.
    try {
        output_part_ = CreateUniqueFile(prefix, ".part", setup_.temp_folder);
        output_copied_ = true;
    } catch (const Exception&) {
        cannot_open(setup_.output_path);
    }
}

namespace {

// Copies the bytes of the file from over the file to (which keeps its place and permissions).
// The room for them is taken first, so that a full disk leaves the file as it was.
bool copy_output_bytes(const std::string& from, const std::string& to)
{
    const int in = ::open(FileNameToOs(from).SystemChars(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(FileNameToOs(to).SystemChars(), O_WRONLY | O_CLOEXEC);
    struct stat info {};
    bool ok = out >= 0 && ::fstat(in, &info) == 0;
    if (ok && info.st_size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, info.st_size) != 0)
        ok = errno == EOPNOTSUPP || errno == ENOSYS; // a file system that reserves no room
    std::vector<char> buffer(1 << 16);
    off_t written = 0;
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::pwrite(out, buffer.data() + done, static_cast<size_t>(n - done), written);
            ok = w > 0;
            if (ok) {
                done += w;
                written += w;
            }
        }
    }
    ok = ok && ::ftruncate(out, written) == 0;
    ::close(in);
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

} // namespace

int data_selection::read_settings_line(std::vector<char*>& fields)
{
    if (settings_source_.name.empty())
        settings_source_.name = setup_.settings_name.empty() ? "the settings file" : setup_.settings_name;
    for (;;) {
        if (!read_text_line(setup_.settings, settings_line_, settings_source_, line_form::bytes))
            return 0;
        // a UTF-8 (or UTF-16) file's line becomes code-page text here, where what it lost is noted
        if (settings_source_.utf16 || text_encoding(settings_source_) == TOutsideEncoding::Utf8) {
            const std::string_view bytes = settings_line_; // without its byte order mark
            String folded = line_folding_.Fold(bytes, settings_source_.line);
            // beyond ASCII: the line as it stood keeps the letters the fold lost
            if (bytes.size() != folded.size() || bytes != std::string_view(folded))
                settings_line_utf8_.assign(bytes);
            else
                settings_line_utf8_.clear();
            settings_line_ = std::move(folded);
        } else {
            settings_line_utf8_.clear();
        }
        const size_t length = settings_line_.size();
        char* text = settings_line_.data();
        if (setup_.variant == selection_variant::plotwell) {
            // plotwell's driver prepared the file: every line is a selection line.
            int count = split_settings_line(text, fields, 200);
            return count > 0 ? count : -1;
        }
        if (length == 0 || text[0] == '*')
            continue;
        if (setup_.xy_mode) {
            // Only DATA commands, in any letter case, followed by white space.
            if (length < 5 || !is_white(text[4]))
                continue;
            std::string command(text, 4);
            to_upper_string(command);
            if (command != "DATA")
                continue;
            text += 5;
        }
        int count = split_settings_line(text, fields, 15);
        if (count >= 3)
            return count;
    }
}

// Splits the code-page line from text on, and the UTF-8 line (when kept) from the same place:
// what comes before is ASCII ("DATA "), so the place is the same byte in both.
int data_selection::split_settings_line(char* text, std::vector<char*>& fields, int maximum)
{
    settings_fields_utf8_.clear();
    if (!settings_line_utf8_.empty()) {
        const size_t from = static_cast<size_t>(text - settings_line_.data());
        const int count = split_fields(settings_line_utf8_.data() + from, settings_fields_utf8_, ' ', maximum);
        QUELM_INVARIANT(count >= 0, "a line splits");
    }
    const int count = split_fields(text, fields, ' ', maximum);
    QUELM_INVARIANT(settings_fields_utf8_.empty() || settings_fields_utf8_.size() >= static_cast<size_t>(count),
                    "only ASCII separates fields, in the code page as in UTF-8");
    return count;
}

namespace {

// A column number of a settings line, read with its range checked: the field numbers of a row
// are ints, so a larger number (however many digits) is an error that names the line and the
// value, never a number cut to fit. Conditions read the number the field begins with.
int settings_column_number(const char* text, const std::string& what, int line_number, NumberText form)
{
    int number = 0;
    const NumberRead read = ReadWholeNumber<int>(text, number, 0, std::numeric_limits<int>::max(), form);
    if (read == NumberRead::OutOfRange) {
        // the number as far as a message shows it (it may have millions of digits)
        const std::string shown = std::strlen(text) > 40 ? std::string(text, 40) + "..." : std::string(text);
        fatal_error("%s in line %d of rowsift settings file is out of range: %s\n", what.c_str(), line_number,
                    shown.c_str());
    }
    QUELM_INVARIANT(read == NumberRead::Ok, "a column field was tested to be a number first");
    return number;
}

} // namespace

void data_selection::store_condition_column(selection_entry& entry, const char* column, const char* text,
                                            const char* text_utf8, int position, int line_number)
{
    if (!is_number(setup_.context, column) || c_atol(column) < 0)
        fatal_error("column %d in line %d of rowsift settings file must contain a number\n", position, line_number);
    const std::string what = format_text("column %d", position);
    // "+3", ".5", "-0" and "-.2" are numbers too (none below 0 is left here); what follows the
    // digits is not read.
    const char* digits = column;
    while (*digits == ' ' || *digits == '\t' || *digits == '+' || *digits == '-')
        ++digits;
    const int number = *digits == '.' ? 0 : settings_column_number(digits, what, line_number, NumberText::Prefix);
    if (number == 0)
        keep_raw_line_ = true;
    if (text && text[0] == '%') {
        long divisor = 0;
        if (ReadWholeNumber<long>(text + 1, divisor, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(),
                                  NumberText::Prefix) == NumberRead::OutOfRange)
            fatal_error("column %d in line %d of rowsift settings file is out of range: %s\n", position + 1,
                        line_number, text);
    }
    const std::string utf8 = text_utf8 ? text_utf8 : "";
    entry.conditions.push_back(make_condition(number, text ? text : "", text_utf8 ? &utf8 : nullptr));
    if (std::isinf(entry.conditions.back().number))
        fatal_error("column %d in line %d of rowsift settings file is out of range: %s\n", position + 1, line_number,
                    text ? text : "");
}

void data_selection::store_entry(std::vector<char*>& fields, int count, int line_number)
{
    selection_entry entry;
    std::string name = fields[0];
    // A data file named with letters beyond the code page opens by its whole name (and shows whole in
    // messages): the name folded alone is remembered with the letters it lost. The conditions keep
    // their letters too (make_condition); only an expression loses them, and the warning says so.
    const bool whole_texts = settings_fields_utf8_.size() >= static_cast<size_t>(count);
    if (whole_texts && name.find('?') != std::string::npos)
        line_folding_.Fold(settings_fields_utf8_[0], settings_source_.line);
    for (int i = 1; i < 3; ++i)
        if (whole_texts && !is_integer(fields[i]) && std::string_view(fields[i]) != settings_fields_utf8_[i])
            settings_folding_.Fold(settings_fields_utf8_[i], settings_source_.line);
    entry.data_file = setup_.variant == selection_variant::plotwell ? name : expand_environment_path(name);

    const std::string x = fields[1];
    if (x == "!") {
        entry.x_column = 0;
    } else if (is_integer(x.c_str())) {
        entry.x_column = settings_column_number(x.c_str(), "x column", line_number, NumberText::Whole);
    } else {
        entry.x_column = -1;
        entry.x_expression = std::make_unique<column_expression>(x);
    }
    const std::string y = fields[2];
    if (is_integer(y.c_str())) {
        entry.y_column = settings_column_number(y.c_str(), "y column", line_number, NumberText::Whole);
        if (entry.y_column == 0)
            fatal_error("y column in line %d of rowsift settings file must not be 0\n", line_number);
    } else {
        entry.y_column = -1;
        entry.y_expression = std::make_unique<column_expression>(y);
    }
    QUELM_INVARIANT(entry.x_column >= -1 && entry.y_column >= -1 && entry.y_column != 0,
                    "a settings line's columns are field numbers from 1, none (x only) or an expression");

    int pairs_limit = setup_.variant == selection_variant::plotwell ? 11 : 15;
    if (count > pairs_limit)
        count = pairs_limit;
    if (count == 3) {
        entry.no_conditions = true;
    } else if (count % 2 == 0) {
        fatal_error("number of columns in rowsift settings file must be uneven\n");
    } else {
        for (int i = 3; i + 1 < count; i += 2)
            store_condition_column(entry, fields[i], fields[i + 1], whole_texts ? settings_fields_utf8_[i + 1] : nullptr,
                                   i + 1, line_number);
    }
    entries_.push_back(std::move(entry));
}

void data_selection::read_selection_settings()
{
    std::vector<char*> fields;
    int line_number = 0;
    for (;;) {
        int count = read_settings_line(fields);
        if (count == 0)
            break;
        ++line_number;
        if (count < 3)
            fatal_error("too few columns in line %d of rowsift settings file\n", line_number);
        store_entry(fields, count, line_number);
    }
    std::fclose(setup_.settings);
    setup_.settings = nullptr;
    if (!settings_folding_.Empty()) {
        const std::string warning =
            settings_folding_.Describe(settings_source_.name + ": rowsift's texts hold the letters of the Western code page only; ");
        if (setup_.on_warning)
            setup_.on_warning(warning);
        else
            WriteStandardError(warning);
    }
    group_data_files();
}

void data_selection::group_data_files()
{
    std::unordered_map<std::string_view, int> group_of;
    groups_.clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const auto [at, added] = group_of.emplace(entries_[i].data_file, static_cast<int>(groups_.size()) + 1);
        if (added)
            groups_.emplace_back();
        entries_[i].group = at->second;
        groups_[static_cast<size_t>(at->second) - 1].push_back(i);
    }
}

std::vector<std::string> data_selection::data_file_names() const
{
    std::vector<std::string> names;
    int group = 0;
    for (const selection_entry& entry : entries_)
        if (entry.group > group) {
            group = entry.group;
            names.push_back(entry.data_file);
        }
    return names;
}

std::FILE* data_selection::open_group_file(int group)
{
    const std::vector<size_t>& members = groups_[static_cast<size_t>(group) - 1];
    const std::string& name = entries_[members.front()].data_file;
    std::FILE* data = nullptr;
    if (name == "stdin") {
        data = stdin;
    } else if (setup_.variant == selection_variant::plotwell) {
        data = open_file_or_fail(setup_.context, name, "r");
    } else {
        data = open_named_file(name, "r");
        if (!data)
            cannot_open(name);
    }
    for (size_t n : members) {
        entries_[n].rows = 0;
        entries_[n].pending.clear();
    }
    return data;
}

bool data_selection::read_data_line(data_line_reader& data, char*& line, size_t& length, std::string_view holding)
{
    const std::string& skip = setup_.skip_string;
    for (;;) {
        if (!(holding.empty() ? data.next(line, length) : data.next_holding(line, length, holding)))
            return false;
        bytes_read_ = data_bytes_before_ + data_source_.bytes;
        if (length == 0)
            continue;
        if (!skip.empty() && line[0] == skip[0] && length >= skip.size() &&
            std::memcmp(line, skip.data(), skip.size()) == 0)
            continue;
        return true;
    }
}

TOutsideEncoding data_selection::data_encoding() const
{
    // Rows read as bytes are compared with the settings texts in the data file's encoding.
    return setup_.variant == selection_variant::plotwell ? TOutsideEncoding::CodePage : text_encoding(data_source_);
}

bool data_selection::line_conditions_hold(const selection_entry& entry, const char* line) const
{
    const TOutsideEncoding encoding = data_encoding();
    for (const selection_condition& c : entry.conditions)
        if (c.column == 0 && !text_contains(line, encoding == TOutsideEncoding::Utf8 ? c.operand_utf8 : c.operand))
            return false;
    return true;
}

bool data_selection::row_matches(const selection_entry& entry)
{
    static const std::string no_line; // whole-line conditions are not tested here
    const TOutsideEncoding encoding = data_encoding();
    for (const selection_condition& c : entry.conditions) {
        if (c.column == 0)
            continue; // tested on the whole line before it was split (line_holds)
        if (static_cast<size_t>(c.column) > fields_.size())
            return false;
        bool out_of_range = false;
        const char* field = fields_[static_cast<size_t>(c.column) - 1];
        if (!test_condition(c, field, no_line, setup_.context.variant, encoding, &out_of_range)) {
            if (out_of_range)
                note_out_of_range(field);
            return false;
        }
    }
    return true;
}

void data_selection::evaluate_column_expression(const column_expression& expression, std::string& out,
                                                int output_column)
{
    // Each field enters the expression as its number (read_outside_number), never as its text.
    const std::vector<int>& columns = expression.references();
    reference_values_.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        int column = columns[i];
        if (column < 1 || static_cast<size_t>(column) > fields_.size()) {
            out += '-';
            return;
        }
        const char* field = fields_[static_cast<size_t>(column) - 1];
        double factor = 1;
        const char* number_text = field;
        if (setup_.detection_given && (field[0] == '<' || field[0] == '>')) {
            // A value below or above the detection limit: the number times its factor.
            factor = field[0] == '<' ? setup_.detection_below : setup_.detection_above;
            ++number_text;
        }
        double number = 0;
        const NumberRead read = read_outside_number(setup_.context.variant, number_text, number);
        if (read != NumberRead::Ok) {
            if (read == NumberRead::OutOfRange)
                note_out_of_range(field);
            out += '-';
            return;
        }
        reference_values_[i] = number_text == field ? number : number * factor;
    }
    double value = 0;
    column_expression::row_fault fault;
    if (const int code = expression.evaluate(variables_, reference_values_.data(), value, &fault); code != 0) {
        if (is_expression_fault(code)) [[unlikely]]
            note_expression_fault(output_column, fault);
        out += '-';
        return;
    }
    if (!std::isfinite(value)) [[unlikely]]
        note_beyond_computed(expression, output_column, value);
    char text[kFormatGSize];
    out.append(text, format_g(value, text));
}

void data_selection::put_column_text(std::string& out, int column, const column_expression* expression,
                                     int output_column)
{
    if (expression) {
        evaluate_column_expression(*expression, out, output_column);
        return;
    }
    const char* field = fields_[static_cast<size_t>(column) - 1];
    // plotwell draws the columns it takes as numbers: one it cannot read is said here, where its
    // line is known (the point is left out where it is drawn).
    if (setup_.variant == selection_variant::plotwell && is_number(setup_.context, field) &&
        beyond_double_range(setup_.context.variant, field))
        note_out_of_range(field);
    out.append(field, field_lengths_[static_cast<size_t>(column) - 1]);
}

void data_selection::note_out_of_range(const char* word)
{
    if (out_of_range_.count++ > 0)
        return;
    out_of_range_.file = data_source_.name;
    out_of_range_.line = data_source_.line;
    out_of_range_.word.assign(word, strnlen(word, 40));
    if (std::strlen(word) > 40)
        out_of_range_.word += "...";
}

void data_selection::note_beyond_computed(const column_expression& expression, int output_column, double value)
{
    if (beyond_computed_.count++ > 0)
        return;
    beyond_computed_.file = data_source_.name;
    beyond_computed_.line = data_source_.line;
    beyond_computed_.column = output_column;
    const std::string& text = expression.text();
    beyond_computed_.expression = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    beyond_computed_.written = format_double("%g", value);
}

void data_selection::note_expression_fault(int output_column, const column_expression::row_fault& fault)
{
    if (expression_fault_.count++ > 0)
        return;
    expression_fault_.file = data_source_.name;
    expression_fault_.line = data_source_.line;
    expression_fault_.column = output_column;
    expression_fault_.message = fault.message;
    while (!expression_fault_.message.empty() && expression_fault_.message.back() == '\n')
        expression_fault_.message.pop_back();
}

void data_selection::report_out_of_range()
{
    if (expression_fault_.count > 0) {
        const std::string more = expression_fault_.count > 1
                                     ? format_text(" (%ld such values in all)", expression_fault_.count)
                                     : std::string();
        const std::string text =
            format_text("line %ld of %s: column %d of the output cannot be evaluated (%s) and was written as \"-\"%s\n",
                        expression_fault_.line, expression_fault_.file.c_str(), expression_fault_.column,
                        expression_fault_.message.c_str(), more.c_str());
        expression_fault_.count = 0;
        if (setup_.on_warning)
            setup_.on_warning(text);
        else
            WriteStandardError(text);
    }
    if (beyond_computed_.count > 0) {
        const std::string more = beyond_computed_.count > 1
                                     ? format_text(" (%ld such values in all)", beyond_computed_.count)
                                     : std::string();
        const std::string text = format_text(
            "line %ld of %s: the value of %s in column %d of the output lies beyond the range of a double and was "
            "written as %s%s\n",
            beyond_computed_.line, beyond_computed_.file.c_str(), beyond_computed_.expression.c_str(),
            beyond_computed_.column, beyond_computed_.written.c_str(), more.c_str());
        beyond_computed_.count = 0;
        if (setup_.on_warning)
            setup_.on_warning(text);
        else
            WriteStandardError(text);
    }
    if (out_of_range_.count == 0)
        return;
    const std::string more =
        out_of_range_.count > 1 ? format_text(" (%ld such numbers in all)", out_of_range_.count) : std::string();
    const std::string text = format_text(
        "line %ld of %s: the number %s lies beyond the range of a double and was taken as no number%s\n",
        out_of_range_.line, out_of_range_.file.c_str(), out_of_range_.word.c_str(), more.c_str());
    out_of_range_.count = 0;
    if (setup_.on_warning)
        setup_.on_warning(text);
    else
        WriteStandardError(text);
}

void data_selection::write_selected_row(selection_entry& entry)
{
    const bool first = &entry == &entries_.front();
    std::string& out = direct_ ? direct_rows_text_ : entry.pending;
    const size_t before = out.size();
    if (direct_)
        part_begins_[static_cast<size_t>(&entry - entries_.data())] = before;
    if (entry.x_column != 0) {
        if (!first)
            out += '\t';
        put_column_text(out, entry.x_column, entry.x_expression.get(), entry.output_column);
    }
    if (!(first && entry.x_column == 0))
        out += '\t';
    put_column_text(out, entry.y_column, entry.y_expression.get(),
                    entry.output_column + (entry.x_column != 0 ? 1 : 0));
    // A carriage return that ends the row (a quoted last field) is no part of it: the row's line
    // end follows.
    if (out.size() > before && out.back() == '\r')
        out.pop_back();
    if (direct_) {
        ++direct_parts_; // the row's line end follows its last part
        return;
    }
    out += '\n';
    rows_in_memory_ += out.size() - before;
    if (rows_in_memory_ >= kRowsInMemory)
        keep_rows_within_memory();
}

void data_selection::write_output_rows(bool all)
{
    if (!direct_rows_text_.empty() &&
        std::fwrite(direct_rows_text_.data(), 1, direct_rows_text_.size(), output_rows_) != direct_rows_text_.size())
        cannot_open(setup_.output_path);
    direct_rows_text_.clear();
    if (all && std::fflush(output_rows_) != 0)
        cannot_open(setup_.output_path);
}

void data_selection::write_copied_row()
{
    std::string& out = direct_rows_text_;
    const selection_entry* const first = entries_.data();
    // A field of a row with room after it is copied a whole block at once, the bytes past the
    // field landing where the next part is written or in room made after the row (the plain way
    // copies its bytes alone). The field begins before the row's NUL, so the block ends within the
    // row's room.
    constexpr size_t kBlock = 32;
    static const bool plain = PlainPaths();
    const bool blocks = row_room_ >= kBlock && !plain;
    const auto copy = [blocks](char* to, const char* from, size_t n) {
        if (blocks && n <= kBlock)
            std::memcpy(to, from, kBlock);
        else
            std::memcpy(to, from, n);
        return to + n;
    };
    // The row's length is reckoned first, so that its fields are copied into room made once (a
    // row of short fields spends more on the checks of an append a field than on the bytes).
    size_t most = 1 + kBlock;
    for (const selection_entry& entry : entries_) {
        if (entry.x_column != 0)
            most += 1 + field_lengths_[static_cast<size_t>(entry.x_column) - 1];
        most += 1 + field_lengths_[static_cast<size_t>(entry.y_column) - 1];
    }
    const size_t row_begin = out.size();
    out.resize(row_begin + most);
    char* const room = out.data();
    char* w = room + row_begin;
    for (selection_entry& entry : entries_) {
        if (entry.x_column != 0) {
            if (&entry != first)
                *w++ = '\t';
            const size_t x = static_cast<size_t>(entry.x_column) - 1;
            w = copy(w, fields_[x], field_lengths_[x]);
        }
        if (!(&entry == first && entry.x_column == 0))
            *w++ = '\t';
        // A carriage return that ends a line's part is left out. Only the y field can end it (a tab
        // comes before that field wherever there is an x field), and it is looked for in the row,
        // not read back from the copy, which would wait for the copy's stores.
        const size_t y = static_cast<size_t>(entry.y_column) - 1;
        size_t n = field_lengths_[y];
        if (n > 0 && fields_[y][n - 1] == '\r')
            --n;
        w = copy(w, fields_[y], n);
        ++entry.rows;
    }
    *w++ = '\n';
    out.resize(static_cast<size_t>(w - room));
    ++direct_rows_;
    any_selected_ = true;
    largest_rows_ = first->rows; // every line has as many
    if (setup_.on_row_accepted) {
        selection_progress progress;
        progress.bytes_read = bytes_read_;
        progress.line_rows = largest_rows_;
        progress.largest_rows = largest_rows_;
        progress.largest_raised = true;
        setup_.on_row_accepted(progress);
    }
    if (out.size() >= kStreamBuffer)
        write_output_rows(false);
}

void data_selection::end_direct_row(size_t lines, size_t row_begin)
{
    if (direct_parts_ == lines) {
        direct_rows_text_ += '\n';
        ++direct_rows_;
        if (direct_rows_text_.size() >= kStreamBuffer)
            write_output_rows(false);
    } else if (direct_parts_ > 0) {
        // Some lines took the row and others did not: from here on each line keeps its own rows,
        // beginning with its part of this one.
        size_t end = direct_rows_text_.size();
        for (size_t n = entries_.size(); n-- > 0;) {
            const size_t begin = part_begins_[n];
            if (begin == kNoPart)
                continue;
            entries_[n].pending.assign(direct_rows_text_, begin, end - begin);
            entries_[n].pending += '\n';
            rows_in_memory_ += entries_[n].pending.size();
            end = begin;
        }
        direct_rows_text_.resize(row_begin);
        write_output_rows(false);
        std::string().swap(direct_rows_text_);
        direct_ = false;
    }
}

void data_selection::keep_rows_within_memory()
{
    // The lines that hold at least their share go to the file: the largest always does, and the
    // chunks of a line are at least kRowsInMemory / lines long.
    size_t holding = 0;
    for (const selection_entry& entry : entries_)
        holding += entry.pending.empty() ? 0 : 1;
    const size_t share = rows_in_memory_ / std::max<size_t>(holding, 1);
    for (selection_entry& entry : entries_) {
        if (entry.pending.empty() || entry.pending.size() < share)
            continue;
        put_chunk(entry);
        rows_in_memory_ -= entry.pending.size();
        std::string().swap(entry.pending);
    }
    write_links();
}

void data_selection::write_links()
{
    // The links into chunks already in the file, written a stretch at a time: read, changed in
    // place and written back (the chunks of one round lie side by side).
    std::sort(links_.begin(), links_.end());
    std::string stretch;
    for (size_t first = 0; first < links_.size();) {
        size_t last = first;
        while (last + 1 < links_.size() && links_[last + 1].first - links_[first].first < (1 << 20))
            ++last;
        const long long from = links_[first].first;
        stretch.resize(static_cast<size_t>(links_[last].first - from) + sizeof(std::int64_t));
        if (last > first)
            read_temp(from, stretch.data(), stretch.size());
        for (size_t i = first; i <= last; ++i)
            std::memcpy(stretch.data() + (links_[i].first - from), &links_[i].second, sizeof(std::int64_t));
        write_temp_at(from, stretch.data(), stretch.size());
        first = last + 1;
    }
    links_.clear();
    window_.clear(); // what it held of the file may have changed
}

namespace {

// A chunk of the temporary file: its length and the offset of the line's next chunk (-1: none),
// then its rows.
struct chunk_header {
    std::uint64_t length = 0;
    std::int64_t next = -1;
};

} // namespace

void data_selection::put_chunk(selection_entry& entry)
{
    if (temp_descriptor_ < 0) {
        try {
            temp_file_ = CreateUniqueFile("rowsift_tmp00.", String(), setup_.temp_folder);
        } catch (const Exception& e) {
            fatal_error("%s!", e.Message().c_str()); // names the folder and why
        }
        temp_descriptor_ = ::open(FileNameToOs(temp_file_).SystemChars(), O_RDWR | O_CLOEXEC);
        if (temp_descriptor_ < 0)
            cannot_open(temp_file_);
    }
    const long long at = temp_written_ + static_cast<long long>(temp_buffer_.size());
    if (entry.last_chunk >= 0) {
        // the line's chunk before this one leads here
        const std::int64_t next = at;
        const long long field = entry.last_chunk + static_cast<long long>(offsetof(chunk_header, next));
        if (field >= temp_written_)
            std::memcpy(temp_buffer_.data() + (field - temp_written_), &next, sizeof next);
        else
            links_.emplace_back(field, next);
    } else {
        entry.first_chunk = at;
    }
    entry.last_chunk = at;
    chunk_header header;
    header.length = entry.pending.size();
    write_temp(reinterpret_cast<const char*>(&header), sizeof header);
    write_temp(entry.pending.data(), entry.pending.size());
}

void data_selection::write_temp(const char* bytes, size_t n)
{
    if (temp_buffer_.size() + n > kStreamBuffer)
        flush_temp();
    if (n >= kStreamBuffer) {
        temp_buffer_.assign(bytes, n);
        flush_temp();
        std::string().swap(temp_buffer_);
        return;
    }
    temp_buffer_.append(bytes, n);
}

void data_selection::flush_temp()
{
    write_temp_at(temp_written_, temp_buffer_.data(), temp_buffer_.size());
    temp_written_ += static_cast<long long>(temp_buffer_.size());
    temp_buffer_.clear();
}

namespace {

// Moves length bytes with io(done), which reads or writes from byte `done` on and returns what it
// moved (as pread and pwrite do); false when the file ends or fails first.
template <class Io>
bool move_whole(size_t length, Io io)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t moved = io(done);
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        done += static_cast<size_t>(moved);
    }
    return true;
}

} // namespace

void data_selection::write_temp_at(long long offset, const char* bytes, size_t length)
{
    if (!move_whole(length, [&](size_t done) {
            return ::pwrite(temp_descriptor_, bytes + done, length - done, offset + static_cast<long long>(done));
        }))
        cannot_open(temp_file_);
}

void data_selection::read_temp(long long offset, char* into, size_t length)
{
    // The chunks of the lines' rows are read in the order they were written as long as the lines
    // go on alike: a window of the file serves many small reads with one.
    const long long window_end = window_at_ + static_cast<long long>(window_.size());
    if (offset >= window_at_ && offset + static_cast<long long>(length) <= window_end) {
        std::memcpy(into, window_.data() + (offset - window_at_), length);
        return;
    }
    const bool through_window = length < kStreamBuffer;
    char* target = into;
    size_t wanted = length;
    if (through_window) {
        wanted =
            static_cast<size_t>(std::min<long long>(static_cast<long long>(kStreamBuffer), temp_written_ - offset));
        wanted = std::max(wanted, length);
        window_.resize(wanted);
        window_at_ = offset;
        target = window_.data();
    }
    if (!move_whole(wanted, [&](size_t done) {
            return ::pread(temp_descriptor_, target + done, wanted - done, offset + static_cast<long long>(done));
        })) {
        window_.clear();
        cannot_open(temp_file_);
    }
    if (through_window)
        std::memcpy(into, window_.data(), length);
}

void data_selection::accept_row(selection_entry& entry)
{
    size_t count = fields_.size();
    if (entry.x_column > 0 && static_cast<size_t>(entry.x_column) > count)
        return;
    if (entry.y_column > 0 && static_cast<size_t>(entry.y_column) > count)
        return;
    write_selected_row(entry);
    any_selected_ = true;
    ++entry.rows;
    selection_progress progress;
    progress.bytes_read = bytes_read_;
    progress.line_rows = entry.rows;
    if (entry.rows > largest_rows_) {
        largest_rows_ = entry.rows;
        progress.largest_raised = true;
    }
    progress.largest_rows = largest_rows_;
    if (setup_.on_row_accepted && (progress.largest_raised || !setup_.progress_when_largest_grows))
        setup_.on_row_accepted(progress);
}

namespace {

// The fields of a row that the settings lines read: the largest field number that a line takes,
// tests or refers to (a row with fewer fields has them all split).
size_t fields_read(const std::vector<selection_entry*>& lines)
{
    size_t wanted = 1;
    auto take = [&wanted](int column) {
        if (column > 0)
            wanted = std::max(wanted, static_cast<size_t>(column));
    };
    for (const selection_entry* entry : lines) {
        take(entry->x_column);
        take(entry->y_column);
        for (const column_expression* expression : {entry->x_expression.get(), entry->y_expression.get()})
            if (expression)
                for (int column : expression->references())
                    take(column);
        for (const selection_condition& condition : entry->conditions)
            take(condition.column);
    }
    return wanted;
}

} // namespace

void data_selection::select_rows()
{
    // The lines of one data file take their rows straight into the output's twin (made by
    // prepare_output) as long as every row is taken by all of them or by none.
    // (The plain way, the reference of this one, merges the rows of several lines as it merges
    // those of several data files.)
    direct_ = groups_.size() == 1 && !output_part_.empty() && (entries_.size() == 1 || !PlainPaths());
    if (direct_) {
        output_rows_ = std::fopen(FileNameToOs(output_part_).SystemChars(), "w");
        if (!output_rows_)
            cannot_open(setup_.output_path);
        // The rows are gathered into blocks here and written a block at a time: the stream's own
        // buffer would only split each block into two writes. The block takes its memory once, as
        // fresh pages cost more than the copying of their bytes (a block grown by doubling would
        // take in about twice the pages it ends with).
        std::setvbuf(output_rows_, nullptr, _IONBF, 0);
        direct_rows_text_.reserve(kStreamBuffer + kStreamBuffer / 16);
        part_begins_.assign(entries_.size(), kNoPart);
    }
    int output_column = 1;
    for (selection_entry& entry : entries_) {
        entry.output_column = output_column;
        output_column += entry.x_column != 0 ? 2 : 1;
    }
    for (int group = 1; group <= static_cast<int>(groups_.size()); ++group) {
        std::FILE* data = open_group_file(group);
        std::vector<selection_entry*> lines;
        for (size_t n : groups_[static_cast<size_t>(group) - 1])
            lines.push_back(&entries_[n]);
        const size_t wanted = fields_read(lines);
        data_bytes_before_ = bytes_read_;
        data_source_ = text_source(lines.front()->data_file);
        // rowsift passes the data's bytes through; plotwell draws their texts, as code-page text.
        const line_form form = setup_.variant == selection_variant::plotwell ? line_form::code_page : line_form::bytes;
        data_line_reader reader(data, data_source_, form);
        const bool same_texts = std::all_of(lines.begin(), lines.end(), [](const selection_entry* entry) {
            return std::all_of(entry->conditions.begin(), entry->conditions.end(),
                               [](const selection_condition& c) { return c.operand == c.operand_utf8; });
        });
        if (form == line_form::bytes && same_texts)
            reader.leave_encoding_undecided(); // the texts compared are the same in either encoding
        // One line whose rows must hold a text in the whole line passes over the lines without it
        // a block at a time (the longest such text: the fewest lines hold it).
        std::string_view holding;
        if (form == line_form::bytes && same_texts && lines.size() == 1 && !PlainPaths())
            for (const selection_condition& c : lines.front()->conditions)
                if (c.column == 0 && c.operand.size() > holding.size())
                    holding = c.operand;
        // Lines that copy fields without conditions into the table itself take a row that holds
        // all their fields in one step.
        bool copies_only = direct_ && (!setup_.on_row_accepted || setup_.progress_when_largest_grows);
        for (const selection_entry* entry : lines)
            copies_only = copies_only && entry->no_conditions && entry->x_column >= 0 && entry->y_column >= 1;
        char* line = nullptr;
        size_t length = 0;
        const row_splitter split = chosen_row_splitter();
        while (read_data_line(reader, line, length, holding)) {
            if (keep_raw_line_) {
                // Whole-line conditions are tested on the line before it is split: a row that no
                // settings line can take is not split at all.
                bool any = false;
                for (selection_entry* entry : lines) {
                    entry->line_holds = entry->no_conditions || line_conditions_hold(*entry, line);
                    any = any || entry->line_holds;
                }
                if (!any)
                    continue;
            }
            row_room_ = reader.room();
            split(data_row{line, length, row_room_}, fields_, wanted, &field_lengths_);
            if (copies_only && direct_ && fields_.size() >= wanted) {
                write_copied_row();
                continue;
            }
            const size_t row_begin = direct_rows_text_.size();
            direct_parts_ = 0;
            for (selection_entry* entry : lines) {
                if (direct_)
                    part_begins_[static_cast<size_t>(entry - entries_.data())] = kNoPart;
                if (entry->no_conditions || (entry->line_holds && row_matches(*entry)))
                    accept_row(*entry);
            }
            if (direct_)
                end_direct_row(lines.size(), row_begin);
        }
        if (data != stdin)
            std::fclose(data);
        report_out_of_range();
    }
    if (direct_)
        write_output_rows(true);
}

// Where the merge stands in one settings line's rows: its chunks in the temporary file, then the
// rows it kept in memory.
struct data_selection::merge_cursor {
    long long chunk = -1;  // the next chunk to read (its header)
    long long at = 0;      // the next byte of the chunk being read
    std::uint64_t left = 0; // its bytes not yet read
    bool memory_taken = false;
    std::string rows;      // read and not yet merged: rows[from, end)
    size_t from = 0;
};

bool data_selection::next_merged_row(selection_entry& entry, merge_cursor& cursor, const char*& text, size_t& length)
{
    // A line's read-ahead from the file is its share of the memory the rows may take.
    const size_t piece = std::clamp(kRowsInMemory / std::max<size_t>(entries_.size(), 1), size_t{512}, kStreamBuffer);
    for (;;) {
        const char* begin = cursor.rows.data() + cursor.from;
        const size_t available = cursor.rows.size() - cursor.from;
        if (const void* feed = available ? std::memchr(begin, '\n', available) : nullptr) {
            text = begin;
            length = static_cast<size_t>(static_cast<const char*>(feed) - begin);
            cursor.from += length + 1;
            return true;
        }
        cursor.rows.erase(0, cursor.from);
        cursor.from = 0;
        if (cursor.left > 0) {
            const size_t n = static_cast<size_t>(std::min<std::uint64_t>(cursor.left, piece));
            const size_t had = cursor.rows.size();
            cursor.rows.resize(had + n);
            read_temp(cursor.at, cursor.rows.data() + had, n);
            cursor.at += static_cast<long long>(n);
            cursor.left -= n;
        } else if (cursor.chunk >= 0) {
            chunk_header header;
            read_temp(cursor.chunk, reinterpret_cast<char*>(&header), sizeof header);
            cursor.at = cursor.chunk + static_cast<long long>(sizeof header);
            cursor.left = header.length;
            cursor.chunk = header.next;
        } else if (!cursor.memory_taken) {
            cursor.memory_taken = true;
            if (cursor.rows.empty())
                cursor.rows.swap(entry.pending);
            else
                cursor.rows += entry.pending;
            std::string().swap(entry.pending);
        } else {
            std::string().swap(cursor.rows);
            return false;
        }
    }
}

void data_selection::merge_output_columns()
{
    prepare_output();
    // The rows taken straight into the output's twin are followed there by the merged ones.
    std::FILE* out = output_rows_;
    output_rows_ = nullptr;
    if (!out)
        out = std::fopen(FileNameToOs(output_direct_ ? setup_.output_path : output_part_).SystemChars(), "w");
    if (!out)
        cannot_open(setup_.output_path);
    if (temp_descriptor_ >= 0)
        flush_temp();
    std::vector<merge_cursor> cursors(entries_.size());
    for (size_t n = 0; n < entries_.size(); ++n)
        cursors[n].chunk = entries_[n].first_chunk;
    std::string table;
    bool failed = false;
    for (long row = direct_rows_; row < largest_rows_; ++row) {
        for (size_t n = 0; n < entries_.size(); ++n) {
            selection_entry& entry = entries_[n];
            const char* text = nullptr;
            size_t length = 0;
            if (row < entry.rows && next_merged_row(entry, cursors[n], text, length)) {
                table.append(text, length);
                continue;
            }
            // The line has no more rows: "-" for each of its columns.
            if (entry.x_column != 0)
                table += n == 0 ? "-" : "\t-";
            table += n == 0 && entry.x_column == 0 ? "-" : "\t-";
        }
        table += '\n';
        if (table.size() >= kStreamBuffer) {
            failed = std::fwrite(table.data(), 1, table.size(), out) != table.size() || failed;
            table.clear();
        }
    }
    failed = std::fwrite(table.data(), 1, table.size(), out) != table.size() || failed;
    failed = std::ferror(out) != 0 || failed;
    failed = std::fclose(out) != 0 || failed;
    if (failed)
        cannot_open(setup_.output_path);
    if (output_copied_) {
        if (!copy_output_bytes(output_part_, output_target_))
            cannot_open(setup_.output_path);
        DeleteFile(output_part_);
        output_part_.clear();
    } else if (!output_direct_) {
        ::chmod(FileNameToOs(output_part_).SystemChars(),
                output_mode_ >= 0 ? static_cast<mode_t>(output_mode_) : 0666 & ~current_umask());
        if (!RenameFile(output_part_, output_target_))
            cannot_open(setup_.output_path);
        output_part_.clear();
    }
    close_temp_files();
    remove_temp_files();
}

void data_selection::close_temp_files()
{
    if (output_rows_) {
        std::fclose(output_rows_);
        output_rows_ = nullptr;
    }
    if (temp_descriptor_ >= 0) {
        ::close(temp_descriptor_);
        temp_descriptor_ = -1;
    }
}

void data_selection::remove_temp_files()
{
    if (!temp_file_.empty()) {
        DeleteFile(temp_file_);
        temp_file_.clear();
    }
}

int run_data_selection(data_selection_setup setup)
{
    data_selection selection(std::move(setup));
    selection.prepare_output();
    selection.read_selection_settings();
    selection.select_rows();
    selection.merge_output_columns();
    return selection.any_selected() ? 1 : 0;
}
