#pragma once
// plotwell's side of the routines it shares with rowsift. The shared routines themselves (fatal
// errors and messages, file opening, the word splitter, option taking, is_number, upper-casing,
// C-locale formatting) live once in common/runtime/shared_routines.h; plotwell's drawing hands them
// its shared context (plot_settings::shared). What stays here is plotwell's own: numbers read from
// words, file sizes, the line reader and the drawing's temporary files.
#include "plotwell/core/plot_settings.h"
#include "common/runtime/shared_routines.h"
#include "platform/rtl/System.h"

#include <cstdio>
#include <functional>
#include <string>

namespace plotwell {

// Takes the application part's settings folder and message handler into the drawing's shared
// context. Called when a drawing starts and whenever the settings folder changes (DEFAULT_DIR).
void refresh_shared_context(plot_settings& ps);

// plotwell's number test: leading blanks are allowed.
inline bool is_number(const char* text) { return ::is_number(shared_variant::plotwell, text); }
inline bool is_number(const std::string& text) { return ::is_number(shared_variant::plotwell, text); }

// Reads a word as a number the one way rowsift and plotwell read numbers from outside
// (read_outside_number: plotwell's rule, leading blanks passed over; hexadecimal as the C library
// reads it, with '.' whatever the user's locale); 0 when the word is no number. A number beyond the
// range of a double is the signed infinity, which the settings refuse (finite_number) naming the
// keyword and the word.
double to_double(const std::string& text);
// A whole number of a settings line (the whole number the text begins with, 0 when it begins with
// none). Settings numbers are kept within half the int range, so that the arithmetic done on them
// (a number plus or minus one, a small offset) cannot overflow: a number outside it is fatal,
// "the number %s in the settings line \"%s\" is out of range\n", naming the line being read.
int to_int(const std::string& text);

// Names the settings line being read for the messages of to_int, while the scope lasts.
class settings_line_scope {
public:
    explicit settings_line_scope(const std::string& line);
    ~settings_line_scope();
    settings_line_scope(const settings_line_scope&) = delete;
    settings_line_scope& operator=(const settings_line_scope&) = delete;

private:
    const std::string* previous_;
};
// The settings line a settings_line_scope names now (null outside every scope).
const std::string* settings_line_being_read();
// A number that must be finite ("1e999" is refused with a message naming `what`).
double finite_number(const std::string& word, const char* what);

// Size in bytes of a file found as open_file_if_present finds it; 0 when absent.
long file_size(const plot_settings& ps, const std::string& name);
// The size of the file behind an open stream (0 where it has none, or for none): a file opened to be
// read is measured through the stream, not opened a second time.
long file_size(std::FILE* f);

// Reads one line of a text file into `line` without its CR LF or LF; false at the end of the file.
// The line is code-page text (a UTF-8 file decoded, decided once per file); a line longer than
// kLongestTextLine is fatal, naming the file and the line.
bool read_text_line(std::FILE* file, std::string& line);
// The decoder with which the line reader decodes the stream's lines, once they have shown their
// encoding (a copy, to decode more lines as the reader would); false where they have not yet, or
// where the reader reads the stream as UTF-16.
bool line_reader_decoder(std::FILE* file, TOutsideTextDecoder& decoder);
// Every line left in the stream, read as read_text_line reads them one by one (the stream is looked
// at once, not again at every line), each cut to its first `longest` bytes. A letter of a UTF-8
// file that the code page lacks becomes its base letter ('?' where it has none), and one warning
// through `ps` names each such letter with the first line it is on.
std::vector<std::string> read_text_lines(std::FILE* file, std::size_t longest, const plot_settings& ps);
// The same lines handed to `take` one by one as they are read (in one buffer that `take` may
// change), without keeping them. `take` returns false to stop the reading; the warning of lost
// letters is then not given. Returns whether every line was taken.
bool take_text_lines(std::FILE* file, std::size_t longest, const plot_settings& ps,
                     const std::function<bool(std::string&)>& take);
// The name of the file a stream reads, as the line reader's messages name it (empty when unknown).
std::string stream_file_name(std::FILE* file);
// Whether the line reader reads the stream's file as UTF-16 (it began with a UTF-16 byte order mark).
bool stream_is_utf16(std::FILE* file);
// How many streams the line reader keeps what it knows of (those read and not closed, at most).
std::size_t streams_known_to_line_reader();

// A new unique temporary file (prefix "XYT") in the temporary folder, registered with the drawing so
// that it is removed when the drawing ends, whatever way it ends.
std::string make_temp_file(plot_settings& ps);
void remove_temp_files(plot_settings& ps);

} // namespace plotwell
