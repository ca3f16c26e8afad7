#pragma once
// Row selection engine: copies chosen columns of chosen rows of whitespace-separated ASCII
// data files into one tab-separated output table, as a settings file of column
// expressions and conditions says (one settings line per output column pair).
//
// Each data file is read once however many settings lines use it; selected rows are kept in
// memory up to a budget and beyond it go on, in chunks, into one temporary file; they are merged
// side by side at the end, so memory does not grow with the data nor with the number of settings
// lines beyond what they hold (the rows of the lines of a single data file are the table itself
// as long as each row is taken by all of them or none, and stream straight into the output's
// twin). The output file appears only when the merge is complete
// (written under a temporary name beside it and renamed); the temporary file has a unique name
// and is removed in every case.
//
// rowsift calls run_data_selection once; plotwell drives the same engine through
// data_selection with its own variant (selection_variant::plotwell) and hooks.
#include "common/runtime/shared_routines.h"
#include "common/runtime/text_lines.h"
#include "rowsift/data_lines.h"
#include "rowsift/expression_evaluator.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class selection_variant {
    // rowsift: settings lines of 3..15 fields, "*" and empty lines skipped, six conditions.
    rowsift,
    // plotwell: every line of the prepared file is a selection line (no skipping), at most
    // four condition pairs, optional "<"/">" value prefixes in column expressions.
    plotwell,
};

// Progress of the selection, passed to the hook after each accepted row.
struct selection_progress {
    long long bytes_read = 0;   // sum of (length + 1) of every data line read so far
    long line_rows = 0;         // rows accepted so far by the row's settings line
    long largest_rows = 0;      // the largest row count of any settings line
    bool largest_raised = false; // this row raised largest_rows
};

struct data_selection_setup {
    selection_variant variant = selection_variant::rowsift;
    // The caller's file lookup, messages and number test (plotwell: its drawing's).
    shared_context context;
    // The variables of the column expressions: the caller's (plotwell: its drawing's, shared with
    // the drawing's own expressions), or null for the selection's own, all 0 at the start.
    expression_variables* variables = nullptr;
    std::FILE* settings = nullptr;  // open for reading; closed by the engine
    std::string settings_name;      // its name, for messages
    std::string output_path;        // the output table; created only by the merge
    std::string skip_string = "*";  // data lines beginning with it are skipped ("" skips none)
    std::string temp_folder;        // for the temporary column files; "" = the temp folder
    bool xy_mode = false;           // rowsift "-xy": only the DATA lines of a plotwell file

    // plotwell DETECTION_VALUE: a field referenced by a column expression that begins with
    // '<' or '>' loses the prefix and is multiplied by the factor.
    bool detection_given = false;
    double detection_below = 0.0;
    double detection_above = 1.0;

    std::function<void(const selection_progress&)> on_row_accepted;
    // Whether on_row_accepted hears only of rows that raised the largest row count.
    bool progress_when_largest_grows = false;
    // A warning that does not stop the selection (the letters of a UTF-8 settings file that its
    // code-page texts could not keep, once for the file); null: written to standard error.
    std::function<void(const std::string&)> on_warning;
};

// Condition kinds of test_condition, decided once per settings line.
enum class condition_kind {
    whole_line, equals_text, differs, contains, less, less_equal, greater, greater_equal,
    equal_number, divisible, equals_zero_text, equals_whole_text,
};

struct selection_condition {
    int column = 0;          // 0 = the whole data line
    std::string text;        // as written (code-page text)
    condition_kind kind = condition_kind::equals_whole_text;
    std::string operand;     // text compared with (kinds of text), as code-page text
    std::string operand_utf8; // the same characters in UTF-8, compared with the rows of a UTF-8 data file
    double number = 0;       // numeric kinds
    long divisor = 0;        // divisible
};

// One accepted settings line.
struct selection_entry {
    std::string data_file;     // expanded name
    int group = 0;             // 1.. lines on the same data file share a group
    int x_column = 0;          // 0 none, n >= 1 a field number, -1 expression
    int y_column = 0;          // n >= 1 a field number, -1 expression
    std::unique_ptr<column_expression> x_expression;
    std::unique_ptr<column_expression> y_expression;
    bool no_conditions = false;
    std::vector<selection_condition> conditions;
    bool line_holds = true;    // the current row holds its whole-line conditions
    std::string pending;       // rows written, kept in memory (not yet in the temporary file)
    // Its rows in the temporary file: a chain of chunks from the first to the last (-1: none).
    long long first_chunk = -1;
    long long last_chunk = -1;
    long rows = 0;
    int output_column = 0;     // the 1-based column of the output table its first column is
};

// Reads the next data row into line without its line end (a CR before the LF is dropped
// too), passing over empty rows and rows that begin with skip_string ("" skips none).
// Returns false at the end of the file. A row longer than kLongestTextLine is fatal.
bool read_data_line(std::FILE* data, std::string& line, const std::string& skip_string,
                    const std::string& file_name = std::string());

// Whether a data field (or, for column 0, the whole row) meets the condition. The texts compared
// are the same characters whichever encoding the settings and the data file have: data_encoding
// is what the data file has shown (Undecided while its rows were ASCII).
// A numeric test of a field whose number lies beyond the range of a double (or, for "%", beyond
// the whole numbers) fails, and sets *out_of_range when given.
bool test_condition(const selection_condition& condition, const char* field, const std::string& raw_line,
                    shared_variant variant = shared_variant::rowsift,
                    TOutsideEncoding data_encoding = TOutsideEncoding::Undecided, bool* out_of_range = nullptr);
// text_utf8: the same field as it stood in a UTF-8 settings file (nullptr: text is all there is),
// which keeps the letters that text lost on its way into the code page.
selection_condition make_condition(int column, const std::string& text, const std::string* text_utf8 = nullptr);

class data_selection {
public:
    explicit data_selection(data_selection_setup setup);
    ~data_selection(); // closes and removes the temporary file
    data_selection(const data_selection&) = delete;
    data_selection& operator=(const data_selection&) = delete;

    // Creates the output's temporary twin beside it, so that an output that cannot be
    // written fails before the selection starts.
    void prepare_output();
    // Reads the settings, builds the tables and groups the data files (closes the settings
    // stream).
    void read_selection_settings();
    // Selects the rows of every group (into memory and, beyond its budget, the temporary file).
    void select_rows();
    // Writes the output table and removes the temporary file.
    void merge_output_columns();

    const std::vector<selection_entry>& entries() const { return entries_; }
    // The distinct data file names in group order (plotwell adds up their sizes).
    std::vector<std::string> data_file_names() const;
    long largest_rows() const { return largest_rows_; }
    bool any_selected() const { return any_selected_; }

    // Fields of the next usable settings line (0 at the end; plotwell: -1 for an empty line).
    int read_settings_line(std::vector<char*>& fields);

private:
    void store_entry(std::vector<char*>& fields, int count, int line_number);
    void store_condition_column(selection_entry& entry, const char* column, const char* text,
                                const char* text_utf8, int position, int line_number);
    int split_settings_line(char* text, std::vector<char*>& fields, int maximum);
    void group_data_files();
    std::FILE* open_group_file(int group);
    bool read_data_line(data_line_reader& data, char*& line, size_t& length, std::string_view holding = {});
    bool row_matches(const selection_entry& entry); // notes a number beyond the range
    bool line_conditions_hold(const selection_entry& entry, const char* line) const;
    TOutsideEncoding data_encoding() const;
    void accept_row(selection_entry& entry);
    void write_selected_row(selection_entry& entry);
    void put_column_text(std::string& out, int column, const column_expression* expression, int output_column);
    void evaluate_column_expression(const column_expression& expression, std::string& out, int output_column);
    // The rows of every settings line are kept in memory up to kRowsInMemory bytes in all; beyond
    // that the largest of them go on as chunks of one temporary file, so that memory stays in
    // proportion to what the lines hold, with one open file however many lines there are.
    void keep_rows_within_memory();
    void put_chunk(selection_entry& entry);
    void write_temp(const char* bytes, size_t n);
    void write_temp_at(long long offset, const char* bytes, size_t length);
    void write_links();
    void flush_temp();
    // Rows taken by every line of the one data file go straight into the output's twin.
    void write_output_rows(bool all);
    // Ends a data row in that way: the row is written when every line took it; when some did and
    // some did not, each line keeps its own rows from here on.
    void end_direct_row(size_t lines, size_t row_begin);
    // A row taken whole by lines that only copy fields (each has them all): their parts, as
    // write_selected_row writes them, and the row's line end.
    void write_copied_row();
    // Reads length bytes at offset of the temporary file (what is written of it).
    void read_temp(long long offset, char* into, size_t length);
    // A number of the current row beyond the range of a double, taken as no number: the first one
    // is said with its file and line once the data is read, with how many there were.
    void note_out_of_range(const char* word);
    void report_out_of_range();
    // A value computed beyond the range of a double is written as "%g" writes it ("inf", "-inf",
    // "nan"): the first one is said with its file, line and output column once the data is read,
    // with how many there were.
    void note_beyond_computed(const column_expression& expression, int output_column, double value);
    // A row whose expression cannot be evaluated (an error in the branch its values chose) is
    // written as "-": the first one is said with its file, line, output column and the error
    // once the data is read, with how many there were.
    void note_expression_fault(int output_column, const column_expression::row_fault& fault);
    [[noreturn]] void cannot_open(const std::string& name) const;
    void close_temp_files();
    void remove_temp_files();
    // How many bytes of rows all settings lines keep in memory before chunks go to the file.
    static constexpr size_t kRowsInMemory = size_t{1} << 20;
    struct merge_cursor;
    bool next_merged_row(selection_entry& entry, merge_cursor& cursor, const char*& text, size_t& length);

    data_selection_setup setup_;
    expression_variables own_variables_;
    expression_variables& variables_;
    std::vector<selection_entry> entries_;
    std::vector<std::vector<size_t>> groups_; // the entries of each group (group n at n - 1)
    std::string settings_line_;
    // A line of a UTF-8 settings file that held letters beyond ASCII, as it stood, and its fields
    // (the same fields as the code-page line's: only ASCII separates them); empty otherwise.
    std::string settings_line_utf8_;
    std::vector<char*> settings_fields_utf8_;
    text_source settings_source_;
    TCodePageFolding settings_folding_; // the letters of the settings file that its lines lost
    TCodePageFolding line_folding_;     // folds whole lines; a field that keeps its letters is no loss
    std::string output_part_;
    bool output_direct_ = false;
    std::FILE* output_rows_ = nullptr; // the output's twin while rows stream into it
    size_t rows_in_memory_ = 0;        // the pending bytes of every settings line
    std::string temp_file_;            // made at the first chunk
    int temp_descriptor_ = -1;
    long long temp_written_ = 0;       // bytes of the file written out; temp_buffer_ follows them
    std::string temp_buffer_;
    std::vector<std::pair<long long, std::int64_t>> links_; // chunk links to write into the file
    std::string window_;     // bytes of the file read ahead for the merge, from window_at_
    long long window_at_ = 0;
    // The rows of the lines of one data file are the output table as they stand, as long as each
    // row is taken by every line or by none: they go straight into it.
    bool direct_ = false;
    long direct_rows_ = 0;          // the output rows written that way
    std::string direct_rows_text_;  // rows (and the current row's parts) not yet written
    size_t direct_parts_ = 0;       // the lines that took the current row
    static constexpr size_t kNoPart = static_cast<size_t>(-1);
    std::vector<size_t> part_begins_; // where each line's part of the current row begins
    bool keep_raw_line_ = false; // some condition tests the whole line
    long largest_rows_ = 0;
    bool any_selected_ = false;
    long long bytes_read_ = 0;
    long long data_bytes_before_ = 0; // bytes_read_ of the groups before the current one
    // the current data row
    text_source data_source_;
    std::vector<char*> fields_;
    std::vector<size_t> field_lengths_;
    size_t row_room_ = 0; // the bytes that may be read past the row's NUL
    std::vector<double> reference_values_;
    struct {
        long count = 0;
        std::string file, word;
        long line = 0;
    } out_of_range_;
    struct {
        long count = 0;
        std::string file, expression, written;
        long line = 0;
        int column = 0;
    } beyond_computed_;
    struct {
        long count = 0;
        std::string file, message;
        long line = 0;
        int column = 0;
    } expression_fault_;
};

// Runs the whole selection once: settings, tables, every group, merge. Returns 1 when any
// row was selected, else 0. Every failure is fatal (fatal_error_exception).
int run_data_selection(data_selection_setup setup);
