#pragma once
// The one way rowsift and plotwell read a line of a file a person brings (settings, data, job files):
// with a length limit, so that memory stays bounded whatever the input (one endless line, a device),
// and with the text's encoding decided once per file by the codec's rule (platform/rtl/System.h:
// UTF-8 with a byte order mark or valid UTF-8 holding a multi-byte sequence, else the code page).
#include "platform/rtl/System.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The longest line read: a longer one is a fatal error that names the file and the line.
constexpr std::size_t kLongestTextLine = std::size_t{16} << 20;

// What the reader knows of the file it reads: its name (for the message), the lines read so far
// and the encoding, as far as the file has told it.
struct text_source {
    text_source() = default;
    explicit text_source(std::string file_name) : name(std::move(file_name)) {}
    std::string name;
    long line = 0;
    long long bytes = 0; // the lines read, each counted with one line end (present or not)
    TOutsideTextDecoder decoder;
    // A file that starts with a UTF-16 byte order mark (as spreadsheets save "Unicode text") is
    // read as UTF-16 and given out as the other files' lines: code-page text, or UTF-8 bytes.
    bool start_checked = false;
    bool utf16 = false;
    bool utf16_big_endian = false;
};

enum class line_form {
    code_page, // the line as the programs' code-page text (a UTF-8 file's line decoded)
    bytes,     // the bytes as read (data passed through); the encoding is still learnt
};

// Reads the next line into line, without its line feed and a carriage return before it. Returns
// false at the end of the file. A line longer than limit bytes is fatal:
// "line %ld of %s is longer than %zu bytes\n".
bool read_text_line(std::FILE* file, std::string& line, text_source& source, line_form form,
                    std::size_t limit = kLongestTextLine);

// The UTF-8 byte order mark a file may begin with (a spreadsheet's "CSV UTF-8" writes one). It is no
// part of the first line's text in any form the line is read in: rowsift's rows, plotwell's points
// and every other reader of a line see the same first field.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// The number of bytes that come before the text of line `line` (1-based) of a file, whose n bytes
// stand at p: the byte order mark's on a first line that begins with it, else 0.
inline std::size_t bytes_before_line_text(long line, const char* p, std::size_t n)
{
    return line == 1 && std::string_view(p, n).starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
}

// Whether any of the n bytes at p is beyond ASCII (a line that needs the encoding decided).
bool has_byte_beyond_ascii(const char* p, std::size_t n);

// The encoding the file has shown so far (Undecided while every line was ASCII).
inline TOutsideEncoding text_encoding(const text_source& source) { return source.decoder.Encoding(); }
