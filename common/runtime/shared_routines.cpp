/*
 * Gives two program variants, rowsift and plotwell, one set of helpers for messages, files,
 * memory, word splitting and number text. A shared_context passed in tells the file and memory
 * routines which variant's paths and wording apply, and carries the message handler and settings
 * folder. Failures go through fatal_error, which formats its text and throws, so callers further
 * up decide how to show it. Opening a file runs from path conversion through a choice of name
 * encodings to the actual open. Number reading and formatting are tied to one C locale object,
 * whatever locale the process has set.
 */
#include "common/runtime/shared_routines.h"

#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/System.h"

#include <algorithm>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

locale_t c_locale()
{
    // Made once, on first use, and kept for the life of the process, since every later conversion
    // shares it.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Switches the calling thread to the C locale for the lifetime of the object.
class c_locale_scope {
public:
    // uselocale changes only the calling thread, so other threads keep their locale while this one
    // formats. The previous locale must be put back on every way out, exceptions included, hence
    // the destructor.
    c_locale_scope() : previous_(uselocale(c_locale())) {}
    ~c_locale_scope() { uselocale(previous_); }

private:
    locale_t previous_;
};

bool is_plotwell(const shared_context& context)
{
    return context.variant == shared_variant::plotwell;
}

} // namespace

std::string vformat_text(const char* format, va_list args)
{
    c_locale_scope scope;
    // The first vsnprintf uses up the list it is given; working on a copy leaves args fresh for
    // the second pass at 256 characters or more.
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (n < static_cast<int>(sizeof small))
        return std::string(small, static_cast<size_t>(n));
    // One byte more than the text needs, because vsnprintf also writes the closing zero; the
    // resize then drops it.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string format_text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    return text;
}

void fatal_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    throw fatal_error_exception(text);
}

void show_message(const shared_context& context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat_text(format, args);
    va_end(args);
    const auto& handler = context.message_handler;
    if (handler)
        handler(text);
    else
        WriteStandardError(text);
}

// A text of up to 34 characters fits the exit box whole. A longer one goes out through
// show_message first, and the box then carries only a short title. The "%s" keeps percent signs in
// the text from being taken as conversions.
void report_fatal_error(const shared_context& context, const std::string& text,
                        const std::function<void(const std::string&)>& exit_box)
{
    if (text.size() > 34) {
        show_message(context, "%s", text.c_str());
        exit_box("Fatal error!");
    } else {
        exit_box(text);
    }
}

std::string expand_environment_path(const std::string& name)
{
    std::string path;
    path.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char c = name[i];
        if (c == '$') {
            // A variable's name runs up to the next slash of either kind, so "$DATA\a.txt" looks
            // up DATA, while "$DATA.txt" looks up "DATA.txt". The value is inserted as it is: a
            // '$' or backslash inside it is not treated again.
            size_t end = i + 1;
            while (end < name.size() && name[end] != '/' && name[end] != '\\')
                ++end;
            std::string variable = name.substr(i + 1, end - i - 1);
            const char* value = std::getenv(FileNameToOs(variable).SystemChars());
            if (!value)
                fatal_error("Environment setting '%s' is not set!", variable.c_str());
            path += FileNameFromOs(value);
            i = end;
            continue;
        }
        path += (c == '\\') ? '/' : c;
        ++i;
    }
    return path;
}

namespace {

// The name as the variant opens it: rowsift expands "$NAME" parts, plotwell only converts separators.
std::string file_path(const shared_context& context, const std::string& name)
{
    if (!is_plotwell(context))
        return expand_environment_path(name);
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace

namespace {

// Opens a file to read without waiting for a FIFO's writer at the open: a FIFO is read once a
// writer has come, within the deadline; one that nobody writes is not opened (errno ETIMEDOUT).
std::FILE* open_to_read(const TOsName& os_name, const char* mode)
{
    struct stat info {};
    const int fd = OpenToReadWithoutWaiting(os_name, info);
    if (fd < 0)
        return nullptr;
    if (S_ISFIFO(info.st_mode)) {
        pollfd wait{fd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + fifo_writer_deadline;
        int ready = 0;
        for (;;) {
            // The time left is worked out anew on each turn, so signals that interrupt poll cannot
            // stretch the deadline. It is held at 0 or above because poll takes a negative timeout
            // as waiting for ever.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            ready = ::poll(&wait, 1, int(std::max<long long>(0, left.count())));
            if (ready >= 0 || errno != EINTR)
                break;
        }
        if (ready <= 0) {
            ::close(fd);
            // Set after the close, which may itself change errno.
            errno = ETIMEDOUT;
            return nullptr;
        }
    }
    ReadBlocking(fd);
    std::FILE* file = ::fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds; after a failure it still has to be
    // closed here.
    if (!file)
        ::close(fd);
    return file;
}

std::FILE* open_os_name(const TOsName& os_name, const char* mode)
{
    // Only plain reading takes the route that guards against a silent FIFO; "r+" and the writing
    // modes go straight to fopen.
    if (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0)
        return open_to_read(os_name, mode);
    return std::fopen(os_name.SystemChars(), mode);
}

} // namespace

std::FILE* open_named_file(const std::string& name, const char* mode)
{
    // a name that lost letters on its way into the code page ("?ód?.txt") opens by its whole name
    const TOsName os_name = FileNameToOs(name);
    if (std::FILE* f = open_os_name(os_name, mode))
        return f;
    const TOsName as_stored = FileNameToOsUnconverted(name);
    // A second try makes sense only when the unconverted name differs; otherwise it would repeat
    // the same failed open.
    return os_name == as_stored ? nullptr : open_os_name(as_stored, mode);
}

// Returns null for an empty name or a file that does not open, yet can still throw: for rowsift,
// file_path fails on an unset environment variable. Plotwell tries a reading mode again below the
// settings folder, so "a\b.dat" with folder "/set" is sought as "a/b.dat", then "/set/a/b.dat".
std::FILE* open_file_if_present(const shared_context& context, const std::string& name, const char* mode)
{
    if (name.empty())
        return nullptr;
    std::string path = file_path(context, name);
    std::FILE* f = open_named_file(path, mode);
    const std::string& folder = context.settings_folder;
    if (!f && is_plotwell(context) && mode[0] == 'r' && !folder.empty()) {
        std::string retry = folder;
        if (retry.back() != '/')
            retry += '/';
        retry += path;
        f = open_named_file(retry, mode);
    }
    return f;
}

// Never returns null: fatal_error throws, so no return is needed after it. The message shows the
// converted path rather than the name as given.
std::FILE* open_file_or_fail(const shared_context& context, const std::string& name, const char* mode)
{
    if (std::FILE* f = open_file_if_present(context, name, mode))
        return f;
    if (is_plotwell(context))
        fatal_error("Cannot open %s\n", file_path(context, name).c_str());
    fatal_error("Cannot open %s!", file_path(context, name).c_str());
}

void* checked_calloc(const shared_context& context, long count, long size)
{
    void* block = nullptr;
    // A zero count or size is raised to 1, so that a null block can only mean failure. Negative
    // values skip calloc and end in the same error; calloc itself refuses a product that
    // overflows.
    if (count >= 0 && size >= 0)
        block = std::calloc(static_cast<size_t>(count) + (count == 0 ? 1 : 0), static_cast<size_t>(size) + (size == 0 ? 1 : 0));
    if (!block) {
        if (is_plotwell(context))
            fatal_error("Can't allocate %ld times %ld bytes memory\n", count, size);
        fatal_error("Can't allocate %ld times %ld bytes of memory", count, size);
    }
    return block;
}

void checked_free(void* block)
{
    std::free(block);
}

// Cuts the text up in place: zeros are written over separators and the fields point into the
// caller's buffer, which must outlive them. Runs of separators count as one, so "a,,b" split at
// ',' gives two fields, and a newline always separates. With a maximum above 0, splitting stops
// after that many fields and the rest is dropped: "a b c" with 2 gives "a" and "b".
int split_fields(char* text, std::vector<char*>& fields, char separator, int maximum)
{
    fields.clear();
    if (!text)
        return 0;
    auto is_separator = [separator](char c) {
        if (c == '\n')
            return true;
        return separator == ' ' ? is_white(c) : c == separator;
    };
    char* p = text;
    while (*p) {
        while (*p && is_separator(*p))
            ++p;
        if (!*p)
            break;
        bool last = maximum > 0 && static_cast<int>(fields.size()) + 1 == maximum;
        char quote = (*p == '\'' || *p == '"' || *p == '`') ? *p : 0;
        if (quote) {
            char* start = nullptr;
            const bool more = unquote_field_in_place(p, start);
            fields.push_back(start);
            if (last || !more)
                break;
            continue;
        }
        char* start = p;
        while (*p && !is_separator(*p))
            ++p;
        fields.push_back(start);
        // At the closing zero the loop must stop here, as the step below would move past the end
        // of the text.
        if (!*p)
            break;
        *p++ = 0;
        if (last)
            break;
    }
    return static_cast<int>(fields.size());
}

std::vector<std::string> split_fields(std::string_view text, char separator, int maximum)
{
    // The in-place version writes into its text, so it works on a copy, and the words are copied
    // out before that goes away.
    std::string copy(text);
    std::vector<char*> fields;
    split_fields(copy.data(), fields, separator, maximum);
    std::vector<std::string> words;
    words.reserve(fields.size());
    for (char* f : fields)
        words.emplace_back(f);
    return words;
}

// Takes out the first match of the option together with the word after it, whatever that word
// looks like: "-o x y" leaves "y", sets the value to "x" and returns 1. An option standing last is
// removed with an empty value.
int take_option_argument(std::string& value, std::vector<std::string>& words, const std::string& option)
{
    value.clear();
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] != option)
            continue;
        size_t end = i + 1;
        if (end < words.size()) {
            value = words[end];
            ++end;
        }
        words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(end));
        break;
    }
    return static_cast<int>(words.size());
}

int collect_flag_letters(unsigned& mask, std::vector<std::string>& words, const std::string& letters,
                         const std::function<void(char)>& unknown_letter)
{
    mask = 0;
    std::vector<std::string> rest;
    for (const std::string& word : words) {
        if (word.empty() || word[0] != '-') {
            rest.push_back(word);
            continue;
        }
        for (size_t i = 1; i < word.size(); ++i) {
            size_t k = letters.find(word[i]);
            if (k == std::string::npos) {
                unknown_letter(word[i]);
                continue;
            }
            // The last letter stands for the lowest bit: with letters "abc", 'c' sets 1, 'b' sets
            // 2 and 'a' sets 4. Letters must therefore not outnumber the bits of an unsigned.
            mask |= 1u << (letters.size() - (k + 1));
        }
    }
    words = std::move(rest);
    return static_cast<int>(words.size());
}

// Positions count from 1, so that 0 can mean not found: 'b' in "abc" is 2.
int char_position(char c, std::string_view text)
{
    size_t p = text.find(c);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

namespace {

// The C library's search of a NUL-terminated text is the fastest for a short pattern, whose
// worst case stays a small multiple of the text; a longer one is searched by the length-bounded
// search, which does not compare a pattern again from every place.
constexpr size_t kShortPattern = 64;

} // namespace

size_t find_text(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return 0;
    const void* at = ::memmem(text.data(), text.size(), pattern.data(), pattern.size());
    return at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

bool text_contains(const char* text, const std::string& pattern)
{
    if (pattern.size() <= kShortPattern)
        return std::strstr(text, pattern.c_str()) != nullptr;
    return find_text(std::string_view(text), pattern) != std::string_view::npos;
}

// Counts from 1 like char_position; an empty pattern is found at 1.
int find_substring(std::string_view text, std::string_view pattern)
{
    const size_t p = find_text(text, pattern);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

void to_upper_string(char* text)
{
    // Changes only a to z, independent of locale, so bytes of accented letters stay as they are; a
    // null text is passed over.
    for (; text && *text; ++text)
        if (*text >= 'a' && *text <= 'z')
            *text = static_cast<char>(*text - 'a' + 'A');
}

void to_upper_string(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

// Judges the beginning only: "12abc" and "-.5" pass, "-" and "..5" do not. Each later character is
// looked at only once the one before it is known not to be the closing zero.
bool is_number(shared_variant variant, const char* text)
{
    if (!text)
        return false;
    if (variant == shared_variant::plotwell)
        while (*text == ' ' || *text == '\t')
            ++text;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(text[0]))
        return true;
    if (text[0] == '+' || text[0] == '-' || text[0] == '.') {
        if (digit(text[1]))
            return true;
        if (text[0] != '.' && text[1] == '.' && digit(text[2]))
            return true;
    }
    return false;
}

// Digits only: a sign, a blank or an empty text fails. Length is not limited, so a passing text
// may still be too large for a long.
bool is_integer(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

double c_strtod(const char* text, char** end)
{
    return strtod_l(text, end, c_locale());
}

long c_atol(const char* text)
{
    // Cleared first, so that a caller finding ERANGE afterwards knows the value was out of range
    // and clamped by strtol_l.
    errno = 0;
    long v = strtol_l(text, nullptr, 10, c_locale());
    return v;
}

std::string format_double(const char* format, double value)
{
    c_locale_scope scope;
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n >= 0 && n < static_cast<int>(sizeof buffer))
        return std::string(buffer, static_cast<size_t>(n));
    // Reached when 64 bytes are too few, as for "%f" of 1e300, which takes 308 characters, or when
    // formatting failed; a failure ends as an empty string.
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    return text;
}
