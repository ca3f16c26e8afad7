#pragma once
// The lines of a data file read in large blocks: what read_text_line gives line by line (the same
// lines, line numbers, byte counts, encoding decision and limit with its message), without going
// through the stream byte by byte. The line is handed out in place, NUL-terminated, and may be
// changed by the caller (a row split in place) until the next line is read. Whatever has arrived
// is read (a pipe's rows are taken as they come, not once a block is full).
#include "common/runtime/text_lines.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class data_line_reader {
public:
    // Reads file, which nothing has read yet (the reader reads its descriptor from here on), as
    // source tells; form as for read_text_line.
    data_line_reader(std::FILE* file, text_source& source, line_form form, std::size_t limit = kLongestTextLine);
    // Lines read as bytes by a caller to whom the encoding makes no difference (every text it
    // compares them with is ASCII) need not be looked at for it: the source's encoding then stays
    // undecided.
    void leave_encoding_undecided() { learn_encoding_ = false; }
    // The program's own files (rows it wrote itself, the stream flushed and put at its start): the
    // lines as they stand, without a byte order mark, an encoding or a limit.
    explicit data_line_reader(std::FILE* file);
    ~data_line_reader();
    data_line_reader(const data_line_reader&) = delete;
    data_line_reader& operator=(const data_line_reader&) = delete;

    // The next line without its line feed and a carriage return before it: text[length] is 0, and
    // the line may hold NUL bytes of its own. Returns false at the end of the file.
    bool next(char*& text, std::size_t& length);
    // The next line that may hold `pattern` (not empty, no line feed): the lines of the block that
    // do not hold its bytes are passed over as next would read them (counted, their bytes too),
    // found by one search of the block rather than line by line. The line given out need not hold
    // it (a NUL before the pattern, or the whole line read another way): the caller tests it.
    // Lines that may decide the encoding are read one by one.
    bool next_holding(char*& text, std::size_t& length, std::string_view pattern);
    // The bytes that may be read past the NUL of the line last given (bytes of no use to it, which
    // are not to be changed): a line in the block has at least kLineRoom (the block keeps that many
    // after its end), so that it can be read a whole block of bytes at a time.
    std::size_t room() const { return room_; }
    static constexpr std::size_t kLineRoom = 64;

private:
    bool fill();
    bool beyond_ascii(const char* line, std::size_t length); // has_byte_beyond_ascii of a line of the block
    static long read_stream(void* reader, char* into, std::size_t size);

    int descriptor_;
    text_source* source_; // null for the program's own files
    line_form form_;
    std::size_t limit_;
    bool at_end_ = false;
    bool learn_encoding_ = true;
    std::unique_ptr<char[]> block_; // its bytes are written by reading only (a small file touches little)
    std::size_t size_ = 0;
    std::size_t begin_ = 0; // the unread bytes are block_[begin_, end_)
    std::size_t end_ = 0;
    std::size_t ascii_end_ = 0; // the block holds only ASCII before here
    std::size_t room_ = 0;
    std::string decoded_;   // a line given out in its decoded form
    // A file that starts like a UTF-16 byte order mark is read through read_text_line, from a
    // stream that gives the bytes read so far and then the rest of the file.
    std::FILE* stream_ = nullptr;
};
