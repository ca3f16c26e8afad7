#pragma once
// A PNG writer for pictures that are mostly runs of one colour, as drawn charts are: each row is
// packed as it comes, as its difference from the row above (filter "Up") or as it is (no filter),
// whichever takes fewer bits, into a deflate stream of our own. Its matches: runs (one byte back),
// bytes as the row above (one row back) and, for a row of more than a few literals, its literals
// looked up among those of the rows within the window (a table of where four bytes last began a
// literal); only the literals are hashed, never the runs, which are most of a chart's bytes. The
// tokens go in blocks of some 4,000, each with codes made for its own symbols (or the fixed codes,
// where those are shorter), and a row the codes would not shorten goes as a stored block. The
// checksums are zlib's (adler32, crc32).
//
// Against deflate's search for earlier strings (zlib at any level, which looks at every byte) this
// takes a fraction of the time on such pictures, for files as small or smaller. A picture dense
// with detail (letters, dots, noise) packs worse this way: the caller leaves those to the libpng
// writer (img_png.h).
#include "plotwell/app/imagelib/img_streams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class img_png_runs {
public:
    // Rows of `width` pixels of `channels` 8-bit samples (1: grey, colour type 0; 3: RGB, colour
    // type 2), `height` of them.
    img_png_runs(std::uint32_t width, std::uint32_t height, int channels);

    // Packs the next row, top first (width * channels bytes); rows past `height` are not taken.
    void add(const std::uint8_t* row);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    int channels() const { return channels_; }
    std::uint32_t rows() const { return rows_; }
    // The bytes the packed stream holds so far.
    std::uint64_t packed_bytes() const;

    // The whole zlib stream once every row is in (the final block and the checksum added); false
    // while rows are missing. Called once.
    bool finish();
    // The zlib stream's pieces, in order (after finish()).
    struct piece {
        const std::uint8_t* bytes;
        std::size_t size;
    };
    std::vector<piece> pieces() const;

    // The largest distance back a match may reach (deflate's window).
    static constexpr std::size_t kWindow = 32768;

private:
    struct token_list {
        std::vector<std::uint32_t> tokens;
        std::uint64_t bits = 0;
        std::size_t literals = 0;
    };
    bool run_after_literal_cheaper(const std::uint8_t* bytes, std::size_t i, std::size_t n, std::size_t same) const;
    std::size_t earlier_match(const std::uint8_t* bytes, std::size_t i, std::uint32_t& distance) const;
    void tokenize(const std::uint8_t* bytes, const std::uint8_t* above, bool earlier, token_list& out);
    void pack_tokens(const std::uint8_t* bytes, const token_list& list);
    void pack_stored(const std::uint8_t* bytes, std::size_t count);
    void write_block(bool last);
    void put(std::uint64_t code, unsigned bits);
    void align();
    void flush_bits(bool all);
    void byte(std::uint8_t b);

    std::uint32_t width_, height_;
    int channels_;
    std::size_t row_bytes_;
    std::uint32_t rows_ = 0;
    bool finished_ = false;
    // the previous row's pixels (after a byte in the filter byte's place), and the row in hand as
    // it is and filtered "Up" (filter byte first)
    std::vector<std::uint8_t> above_, plain_, up_;
    // the rows a match may reach, as the stream holds them, row r in r % size (a row of zeros
    // marked, not copied)
    std::vector<std::vector<std::uint8_t>> history_;
    std::vector<std::uint8_t> history_zero_;
    // where each hash of four bytes last began a literal (place in the stream + 1; 0: nowhere)
    std::vector<std::uint32_t> earlier_;
    bool hashing_ = false;
    token_list up_tokens_, plain_tokens_;
    // a row of zeros as the stream holds it (filter "Up"), its tokens and about how many bits they take
    std::vector<std::uint8_t> zero_row_;
    token_list zero_tokens_;
    std::uint64_t zero_row_bits_ = 0;
    bool row_distance_;
    unsigned row_match_bits_ = 0; // the bits of the distance of one row back, by the fixed codes
    // the tokens of the block in hand, and the counts of their symbols
    static constexpr std::size_t kBlockTokens = 4096;
    std::vector<std::uint32_t> block_tokens_;
    std::array<std::uint32_t, 286> literal_count_{};
    std::array<std::uint32_t, 30> distance_count_{};
    std::uint64_t bit_buffer_ = 0;
    unsigned bit_count_ = 0;
    std::uint32_t adler_ = 1;
    // the stream, in blocks of kBlock bytes (a store that grows copies nothing)
    static constexpr std::size_t kBlock = 65536;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t used_ = kBlock; // of the last block
};

// Whether a PNG written now would be the one img_png_runs writes: no text chunks nor transparency
// are set for the next write, nor a progress procedure (those are left to the libpng writer).
bool img_png_runs_usable();

// The PNG file of the packed rows: signature, IHDR, PLTE (`colours` entries of `palette`, blue,
// green, red, unused, where there are 1 to 256), pHYs (`resolution`: pixels per unit x, y, unit;
// null: 1, 1, no unit), tIME, the IDAT chunks and IEND, as the libpng writer writes these. Returns
// the bytes written; 0 with the image library's error set where it failed (rows missing, a write
// failed).
std::int64_t img_write_png_runs(img_output handle, img_png_runs& packed, int colours, const std::uint8_t* palette,
                                const std::uint32_t* resolution);
