// Fuzzes the reading of data files at the speed of the data against the line-by-line routines: the
// input is a data file. Its lines (read in blocks and line by line, with a small line limit), the
// fields of each line (split as far as some column and wholly, and split by each way of the
// splitter) and the number and "%g" text of each field must be the same both ways; a difference
// ends the run, and so does an input that takes more than the work budget.
#include "rowsift/fuzz/work_budget.h"
#include "rowsift/data_fields.h"
#include "rowsift/data_lines.h"
#include "common/runtime/shared_routines.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void differ(const char* what, const std::string& text)
{
    std::fprintf(stderr, "%s differ: \"%s\"\n", what, text.c_str());
    std::abort();
}

struct read_lines {
    std::vector<std::string> lines;
    std::vector<long long> bytes;
    std::string failure;
};

read_lines by_blocks(const uint8_t* data, size_t size, size_t limit)
{
    read_lines out;
    const int fd = ::memfd_create("rows", 0);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    std::FILE* f = ::fdopen(fd, "r");
    text_source source("rows");
    try {
        data_line_reader reader(f, source, line_form::bytes, limit);
        char* text = nullptr;
        size_t length = 0;
        while (reader.next(text, length)) {
            out.lines.emplace_back(text, length);
            out.bytes.push_back(source.bytes);
        }
    } catch (const fatal_error_exception& e) {
        out.failure = e.what();
    }
    std::fclose(f);
    return out;
}

read_lines by_lines(const uint8_t* data, size_t size, size_t limit)
{
    read_lines out;
    std::string copy(reinterpret_cast<const char*>(data), size);
    std::FILE* f = size ? ::fmemopen(copy.data(), size, "r") : std::tmpfile();
    text_source source("rows");
    try {
        std::string line;
        while (read_text_line(f, line, source, line_form::bytes, limit)) {
            out.lines.push_back(line);
            out.bytes.push_back(source.bytes);
        }
    } catch (const fatal_error_exception& e) {
        out.failure = e.what();
    }
    std::fclose(f);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const fuzz_work_budget budget;
    // a small input meets a small line limit; a large one (a wide or long line) is read whole
    const size_t limit = size > 16384 ? size : 200;
    const read_lines blocks = by_blocks(data, size, limit);
    const read_lines lines = by_lines(data, size, limit);
    if (blocks.lines != lines.lines || blocks.bytes != lines.bytes || blocks.failure != lines.failure)
        differ("lines", blocks.failure + " / " + lines.failure);
    for (const std::string& line : lines.lines) {
        std::string whole = line;
        std::vector<char*> all;
        split_fields(whole.data(), all, ' ', 0);
        // every count of fields for a short line; for a wide one the first few, the middle and the ends
        std::vector<size_t> counts;
        for (size_t wanted = 1; wanted <= all.size() + 1; ++wanted)
            if (all.size() <= 64 || wanted <= 4 || wanted == all.size() / 2 || wanted + 2 >= all.size())
                counts.push_back(wanted);
        for (size_t wanted : counts) {
            std::string copy = line;
            std::vector<char*> some;
            split_data_row(copy.data(), some, wanted);
            if (some.size() != std::min(wanted, all.size()))
                differ("field counts", line);
            for (size_t i = 0; i < some.size(); ++i)
                if (std::strcmp(some[i], all[i]) != 0)
                    differ("fields", line);
            // each way of whole blocks as the plain way: the same places, lengths and bytes left,
            // read from a buffer of exactly the line, its NUL and some room after them
            const auto split = [&line, wanted](row_split_way way, size_t room, std::vector<size_t>& at,
                                               std::vector<size_t>& lengths) {
                std::vector<char> text(line.size() + 1 + room, 'r');
                std::memcpy(text.data(), line.data(), line.size());
                text[line.size()] = 0;
                std::vector<char*> fields;
                split_data_row(way, data_row{text.data(), line.size(), room}, fields, wanted, &lengths);
                at.clear();
                for (char* field : fields)
                    at.push_back(static_cast<size_t>(field - text.data()));
                return text;
            };
            std::vector<size_t> plain_at, plain_lengths, at, lengths;
            const std::vector<char> plain = split(row_split_way::plain, 0, plain_at, plain_lengths);
            for (row_split_way way : {row_split_way::sse2, row_split_way::avx2}) {
                if (way > widest_row_split_way())
                    continue;
                for (size_t room : {0, 63}) {
                    const std::vector<char> text = split(way, room, at, lengths);
                    const bool room_kept = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(plain.size()),
                                                       text.end(), [](char c) { return c == 'r'; });
                    if (at != plain_at || lengths != plain_lengths || !room_kept ||
                        !std::equal(plain.begin(), plain.end(), text.begin()))
                        differ("fields split in blocks", line);
                }
            }
        }
        for (const char* field : all) {
            double value = 0;
            read_leading_number(field, value);
            const double expected = c_strtod(field);
            if (std::memcmp(&value, &expected, sizeof value) != 0)
                differ("numbers", field);
            char text[kFormatGSize];
            if (std::string(text, format_g(value, text)) != format_double("%g", value))
                differ("%g texts", field);
        }
    }
    return 0;
}
