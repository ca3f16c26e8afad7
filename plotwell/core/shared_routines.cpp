#include "plotwell/core/shared_routines.h"
#include "platform/rtl/System.h"

#include "common/runtime/outside_numbers.h"
#include "common/runtime/text_lines.h"

#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace plotwell {

void refresh_shared_context(plot_settings& ps)
{
    ps.shared.variant = shared_variant::plotwell;
    ps.shared.settings_folder = ps.app.settings_folder;
    ps.shared.message_handler = ps.app.show_message;
}


namespace {
thread_local const std::string* current_settings_line = nullptr;
} // namespace

settings_line_scope::settings_line_scope(const std::string& line) : previous_(current_settings_line)
{
    current_settings_line = &line;
}

settings_line_scope::~settings_line_scope() { current_settings_line = previous_; }

const std::string* settings_line_being_read() { return current_settings_line; }

double to_double(const std::string& text)
{
    double value = 0;
    read_outside_number(shared_variant::plotwell, text.c_str(), value);
    return value;
}

int to_int(const std::string& text)
{
    int value = 0;
    const NumberRead read = ReadWholeNumber<int>(text, value, INT_MIN / 2, INT_MAX / 2, NumberText::Prefix);
    if (read == NumberRead::OutOfRange) {
        if (current_settings_line)
            fatal_error("the number %s in the settings line \"%s\" is out of range\n", text.c_str(),
                        current_settings_line->c_str());
        fatal_error("the number %s is out of range\n", text.c_str());
    }
    return read == NumberRead::Ok ? value : 0;
}

double finite_number(const std::string& word, const char* what)
{
    double v = to_double(word);
    if (!std::isfinite(v)) fatal_error("%s: the value %s is not a finite number\n", what, word.c_str());
    return v;
}

long file_size(const plot_settings& ps, const std::string& name)
{
    std::FILE* f = open_file_if_present(ps.shared, name, "r");
    if (!f) return 0;
    const long size = file_size(f);
    std::fclose(f);
    return size;
}

long file_size(std::FILE* f)
{
    struct stat st {};
    return f && fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

namespace {

// What read_text_line knows of each file it reads: the name, the lines read and the encoding the
// file has shown. A file is known by its stream, its descriptor and the file behind it; a stream
// read from its start again (or a new file in a stream's old place) starts afresh.
struct open_text_file {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    text_source source;
};

std::unordered_map<std::FILE*, open_text_file>& text_files()
{
    static thread_local std::unordered_map<std::FILE*, open_text_file> files;
    return files;
}

text_source& source_of(std::FILE* file)
{
    auto& files = text_files();
    const int descriptor = fileno(file);
    struct stat st {};
    const bool known = descriptor >= 0 && ::fstat(descriptor, &st) == 0;
    open_text_file& entry = files[file];
    const bool same = entry.descriptor == descriptor && (!known || (entry.device == st.st_dev && entry.inode == st.st_ino));
    if (!same || std::ftell(file) == 0) {
        // A file read from its start: the entries of streams closed since go. A stream's
        // descriptor is its own while it is open, so an entry whose descriptor is now this
        // stream's, is closed or reads another file was left by a closed stream (every stream
        // closed left one behind: a program reading file after file kept them all).
        std::erase_if(files, [&](const auto& kept) {
            const open_text_file& e = kept.second;
            struct stat now {};
            return kept.first != file && e.descriptor >= 0 &&
                   (e.descriptor == descriptor || ::fstat(e.descriptor, &now) != 0 || now.st_dev != e.device ||
                    now.st_ino != e.inode);
        });
        entry = open_text_file{};
        entry.descriptor = descriptor;
        if (known) {
            entry.device = st.st_dev;
            entry.inode = st.st_ino;
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
            char path[4096];
            const ssize_t n = ::readlink(link, path, sizeof path - 1);
            if (n > 0) entry.source.name = Utf8ToString(std::string(path, static_cast<size_t>(n)));
        }
    }
    return entry.source;
}

} // namespace

bool read_text_line(std::FILE* file, std::string& line)
{
    return ::read_text_line(file, line, source_of(file), line_form::code_page);
}

bool line_reader_decoder(std::FILE* file, TOutsideTextDecoder& decoder)
{
    const text_source& source = source_of(file);
    if (!source.start_checked || source.utf16 || text_encoding(source) == TOutsideEncoding::Undecided) return false;
    decoder = source.decoder;
    return true;
}

namespace {

// Says once for a file which of its letters its texts could not keep, and what shows instead.
void report_folded(const plot_settings& ps, const std::string& file, const TCodePageFolding& folded)
{
    if (folded.Empty()) return;
    const std::string text = folded.Describe((file.empty() ? std::string("A settings file") : file) +
                                             ": plotwell's texts hold the letters of the Western code page only; ");
    if (ps.app.show_warning)
        ps.app.show_warning(text);
    else
        WriteStandardError(text);
}

} // namespace

bool take_text_lines(std::FILE* file, std::size_t longest, const plot_settings& ps,
                     const std::function<bool(std::string&)>& take)
{
    text_source& source = source_of(file);
    std::string line;
    // a letter the code page lacks shows as its base letter ("\u0141" as "L"), '?' where it has none
    TCodePageFolding folded(CodePageBaseLetter);
    while (::read_text_line(file, line, source, line_form::bytes)) {
        // a UTF-8 (or UTF-16) file's line becomes code-page text here, where what it cannot
        // keep is known
        if (source.utf16 || text_encoding(source) == TOutsideEncoding::Utf8)
            line = folded.Fold(source.line == 1 && line.starts_with("\xEF\xBB\xBF") ? std::string_view(line).substr(3)
                                                                                   : std::string_view(line),
                               source.line);
        if (line.size() > longest) line.resize(longest);
        if (!take(line)) return false;
    }
    report_folded(ps, source.name, folded);
    return true;
}

std::vector<std::string> read_text_lines(std::FILE* file, std::size_t longest, const plot_settings& ps)
{
    std::vector<std::string> lines;
    take_text_lines(file, longest, ps, [&lines](std::string& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::string stream_file_name(std::FILE* file) { return source_of(file).name; }

bool stream_is_utf16(std::FILE* file) { return source_of(file).utf16; }

std::size_t streams_known_to_line_reader() { return text_files().size(); }

std::string make_temp_file(plot_settings& ps)
{
    const std::string folder = ps.app.temp_folder.empty() ? GetTempDir() : ps.app.temp_folder;
    std::string name;
    try {
        name = CreateUniqueFile("XYT", String(), folder);
    } catch (const Exception&) {
        fatal_error("Cannot open %s\n", PathJoin(folder, "XYTXXXXXX").c_str());
    }
    ps.temp_files.push_back(name);
    return name;
}

void remove_temp_files(plot_settings& ps)
{
    for (const std::string& name : ps.temp_files) std::remove(FileNameToOs(name).SystemChars());
    ps.temp_files.clear();
}

} // namespace plotwell
