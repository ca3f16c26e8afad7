// The measuring pass over a CSV file of very wide records in one scan of its text (CsvMeasure.h).
#include "components/grid/CsvMeasure.h"
#include "components/grid/CsvImportText.h"

#include <optional>

namespace csv_import {

// The kinds of 64 bytes of a CSV text for the measuring scan, a bit a byte (bit i: byte i): quotes,
// delimiters, CRs, LFs, marks of line breaks, and in UTF-8 the bytes beyond ASCII (a field that holds
// one is converted) and among them those that lead a character (0xC0 and above).
struct CsvMeasureBlock {
    uint64_t quotes, delimiters, cr, lf, marks, high, lead;
};

// The bytes the measuring scan looks for.
struct CsvMeasureBytes {
    char delimiter, mark1, mark2;
    bool utf8;
};

// The block's kinds as the measuring scan reads them (no bytes beyond ASCII in a code-page text).
inline CsvMeasureBlock MeasureBlockOf(const grid_kernels::TBlockKinds& b, bool utf8)
{
    return {b.quotes, b.delimiters, b.returns, b.feeds, b.marks, utf8 ? b.high : 0, utf8 ? b.lead : 0};
}

// The measuring pass over a file of very wide records in one scan of its text, 64 bytes at a time:
// the fields' ends found from the blocks' bits (quotes paired by their parity), each field's size
// reckoned from the quotes and line breaks it holds (a quoted field stored without its quotes,
// each doubled quote single, each line break CR LF); a field of UTF-8 whose bytes beyond ASCII are
// all of characters of two bytes measured as it is narrowed to the code page (or made a wide cell)
// by a walk of its own, any other that holds a byte beyond ASCII or a mark as the reading converts
// it. A record whose quotes the reading's split does not take (a quote within a field, text after
// a closing quote, a quote still open at the end), or that is longer than it splits, is measured
// record by record (CsvImportMeasureRecords), the scan going on past it. Each field's size is
// added to its column's as the field ends; a record left to be measured record by record has the
// sizes of the fields it was scanned for taken back first, by a scan of it again that takes them
// away (the scan ends where it did before: it reads the record the same way from its start).
class CsvMeasureScan {
public:
    // (`window`: the bytes the scan reads through its window at a time, 0 where it reads them in
    // place)
    CsvMeasureScan(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert, int skip,
                   int most, std::vector<size_t>& bytes, size_t window = 0)
        : file_(file), text_(text), convert_(convert), skip_(skip), most_(most), bytes_(bytes),
          kinds_{delimiter, convert.tildeLineBreaks ? '~' : '\x0B', convert.tildeLineBreaks ? '^' : '\x0B',
                 convert.encoding == TOutsideEncoding::Utf8},
          window_(window)
    {
        // (each field converted is looked at alone)
        convert_.recordHigh = convert_.recordMarks = true;
    }

    // The records counted (as CsvImportMeasureRecords answers).
    int Run(TKernelPath path)
    {
        size_t at = 0;
        while (!done_ && at < text_.size()) {
            Restart(at);
            const size_t stop = Scan(path);
            if (done_ || stop == std::string_view::npos)
                break;
            TakeBack(stop, path);
            // the record at `stop` measured record by record, and those after it while a quote
            // left open runs on
            std::optional<CsvImportRecords> records;
            records.emplace(text_.substr(stop), kinds_.delimiter, false);
            records->SplitWhole();
            total_ = CsvImportMeasureRecords(file_, text_.substr(stop), kinds_.delimiter, convert_, skip_, most_,
                                             bytes_, total_, &records);
            done_ = most_ > 0 && total_ - skip_ >= most_;
            at = size_t(records->End() - text_.data());
            convert_.recordHigh = convert_.recordMarks = true;
        }
        if (file_)
            file_->DropAll();
        Flush();
        return total_;
    }

private:
    // The blocks from recordStart_ on, on the kernels' way `path` (see Blocks): the kernels' block
    // classifiers, and where the way gathers bits, its finding of the fields that hold a byte
    // that changes their size (GridKernels.h).
    size_t Scan(TKernelPath path)
    {
#if QUELM_KERNELS_WIDE
        if (KernelGathersBits(path))
            return BlocksWide();
#endif
#if defined(__SSE2__)
        if (path != TKernelPath::plain)
            return Blocks([](const char* p, const CsvMeasureBytes& k) {
                return MeasureBlockOf(grid_kernels::ClassifyBlockSse2(p, k.delimiter, k.mark1, k.mark2), k.utf8);
            });
#endif
        return Blocks([](const char* p, const CsvMeasureBytes& k) {
            return MeasureBlockOf(grid_kernels::ClassifyBlockPlain(p, k.delimiter, k.mark1, k.mark2), k.utf8);
        });
    }
    // The sizes of the fields the record at `stop` (where the scan stopped, the record not ended)
    // was scanned for taken back from the columns': the record scanned again from its start with
    // each size taken away, up to where the scan stopped before.
    __attribute__((noinline)) void TakeBack(size_t stop, TKernelPath path)
    {
        Restart(stop);
        negate_ = ~uint32_t(0);
        Scan(path);
        negate_ = 0;
    }
    // A field's size as it goes to its column's sum: nothing for a record not counted, taken
    // away while a record's sizes are taken back.
    __attribute__((always_inline)) uint32_t Added(size_t size) const
    {
        return ((uint32_t(size) & counted_) ^ negate_) - negate_;
    }
    // The sums added to `bytes` and begun again (past the widest record counted, they hold nothing).
    void Flush()
    {
        if (bytes_.size() < widest_)
            bytes_.resize(widest_);
        for (size_t k = 0; k < widest_; ++k) {
            bytes_[k] += sums_[k];
            sums_[k] = 0;
        }
        flushedAt_ = fieldStart_;
    }
#if QUELM_KERNELS_WIDE
    // (the kernels taken in line: the scan is compiled for the 32-byte way here)
    __attribute__((target("avx2,popcnt,bmi2"))) size_t BlocksWide()
    {
        return Blocks(
            [](const char* p, const CsvMeasureBytes& k) __attribute__((target("avx2"))) {
                return MeasureBlockOf(grid_kernels::ClassifyBlockAvx2(p, k.delimiter, k.mark1, k.mark2), k.utf8);
            },
            [](uint64_t sized, uint64_t events, bool carried) __attribute__((target("bmi2"))) {
                return grid_kernels::FieldEndsHoldingWide(sized, events, carried);
            });
    }
#endif

    // The bytes of the text from `at` on, `n` of them: in the window where they lie in it, else
    // where the text is (a field begun before the window's start).
    __attribute__((always_inline)) const char* Bytes(size_t at, size_t n) const
    {
        return at >= winFrom_ && at + n <= winTo_ ? win_ + (at - winFrom_) : text_.data() + at;
    }
    std::string_view Field(size_t from, size_t to) const { return {Bytes(from, to - from), to - from}; }
    // The window moved to hold the block at `at` and the byte after it: from the field in hand's
    // start where that lies a little way back (its bytes are read again), else from `at`. Read
    // from the file where there is one (its pages are not mapped), else copied from the text; a
    // read that fails leaves the text read in place from here on. (A room of the scan's own: the
    // file's read room holds the reading's first stretch, read before the scan.)
    __attribute__((noinline)) void Refill(size_t at)
    {
        const size_t from = fieldStart_ <= at && at - fieldStart_ <= window_ / 4 ? fieldStart_ : at;
        const size_t to = std::min(text_.size(), from + window_);
        if (!room_) {
            // (its pages made ready in one call, as the file's read room's: a fault a page where
            // the first read writes them, a megabyte some 4 ms of a core)
            room_.reset(new char[window_]);
            TPagesAhead whole;
            whole.Cover(room_.get(), window_, window_);
        }
        if (file_) {
            const size_t base = size_t(text_.data() - file_->Text().data());
            if (!file_->ReadAt(base + from, room_.get(), to - from)) {
                window_ = 0;
                winFrom_ = winTo_ = 0;
                return;
            }
        } else {
            std::memcpy(room_.get(), text_.data() + from, to - from);
        }
        win_ = room_.get();
        winFrom_ = from;
        winTo_ = to;
    }

    void Restart(size_t at)
    {
        inside_ = 0;
        opener_ = 1;
        closeBefore_ = crOutBefore_ = crInBefore_ = 0;
        carry_ = Carried{};
        fieldStart_ = recordStart_ = at;
        f_ = 0;
        counted_ = total_ >= skip_ ? ~uint32_t(0) : 0;
    }

    // The blocks from the record that starts at recordStart_ on; answers where a record starts
    // that is left to be measured record by record (npos: the text is done, or the records asked
    // for).
    template <typename Classify, typename Dirty = decltype(&grid_kernels::FieldEndsHoldingPlain)>
    __attribute__((always_inline)) size_t Blocks(Classify classify, Dirty dirty = &grid_kernels::FieldEndsHoldingPlain)
    {
        const char* const p = text_.data();
        const size_t n = text_.size();
        size_t at = recordStart_;
        for (; at + 64 <= n; at += 64) {
            if ((at & 0xFFFFF) < 64 && file_)
                file_->DropBefore(p + recordStart_);
            if (window_ && (at < winFrom_ || (at + 65 > winTo_ && winTo_ < n)))
                Refill(at);
            block_ = Bytes(at, 64);
            if (Take(classify(block_, kinds_), at, ~uint64_t(0), dirty))
                return done_ ? std::string_view::npos : recordStart_;
        }
        if (at < n) {
            if (window_ && (at < winFrom_ || winTo_ < n))
                Refill(at);
            // (the last part block, read from a copy padded with bytes of no kind; a byte past it
            // as a whole block has, never read)
            alignas(32) char last[65] = {};
            std::memcpy(last, Bytes(at, n - at), n - at);
            block_ = last;
            if (Take(classify(last, kinds_), at, (uint64_t(1) << (n - at)) - 1, dirty))
                return done_ ? std::string_view::npos : recordStart_;
        }
        if (recordStart_ >= n)
            return std::string_view::npos;
        // a last record without a line break after it
        if (inside_ || n - recordStart_ > kMostSplit)
            return recordStart_;
        if (n > fieldStart_)
            Put(carry_.any ? Measured(fieldStart_, n, carry_) : n - fieldStart_);
        EndRecord();
        return std::string_view::npos;
    }

    // What a field holds of the kinds that change its size, counted where it has some.
    struct Carried {
        size_t quotes = 0, lone = 0;
        uint64_t marks = 0, high = 0;
        bool any = false;
        void Add(uint64_t q, uint64_t l, uint64_t m, uint64_t h)
        {
            quotes += size_t(__builtin_popcountll(q));
            lone += size_t(__builtin_popcountll(l));
            marks |= m;
            high |= h;
            any = true;
        }
    };

    // The block at `at`, its bytes `valid` in the text; answers whether the scan stops in it (a
    // record left to be measured record by record starts at recordStart_, or the records asked
    // for are counted).
    template <typename Dirty>
    __attribute__((always_inline)) bool Take(const CsvMeasureBlock& b, size_t at, uint64_t valid, Dirty dirtyOf)
    {
        const uint64_t x = grid_kernels::PrefixXor(b.quotes) ^ inside_; // inside quotes after each byte
        const uint64_t opens = b.quotes & x, closes = b.quotes & ~x;
        const uint64_t breaks = (b.cr | b.lf) & valid, outside = breaks & ~x;
        const uint64_t crOut = b.cr & outside;
        // (a record ends at a CR or LF outside quotes; an LF just after a CR is of the same break)
        const uint64_t ends = crOut | (b.lf & outside & ~(crOut << 1 | crOutBefore_));
        const uint64_t delimiters = b.delimiters & ~x & valid;
        // the quotes as the reading's split takes them: one opens a field where it starts a record,
        // follows a delimiter or a closing quote; a closing one is followed by a delimiter, a line
        // break, a quote or the end
        const uint64_t openers = (delimiters | closes | outside) << 1 | opener_;
        const uint64_t followers = (delimiters | breaks | opens | ~valid) >> 1 | uint64_t(1) << 63;
        uint64_t bad = ((opens & ~openers) | (closes & ~followers)) & valid;
        if (closeBefore_ && !((b.delimiters | opens | breaks) & 1))
            bad |= 1;
        // a line break within quotes is stored as CR LF: a CR or an LF alone takes a byte more
        uint64_t lone = 0;
        if (const uint64_t within = breaks & x) {
            const uint64_t crIn = b.cr & within, lfIn = b.lf & within;
            const uint64_t lfNext = at + 64 < text_.size() && block_[64] == '\n' ? uint64_t(1) << 63 : 0;
            lone = (crIn & ~(lfIn >> 1 | lfNext)) | (lfIn & ~(crIn << 1 | crInBefore_));
        }
        uint64_t events = delimiters | ends;
        if (bad)
            events &= (bad & (0 - bad)) - 1;
        size_t f = f_, fieldStart = fieldStart_;
        // (the bytes that change a field's size, from the field in hand on)
        const uint64_t first = fieldStart > at ? ~((uint64_t(1) << (fieldStart - at)) - 1) : ~uint64_t(0);
        const uint64_t quotes = b.quotes & valid, converts = (b.marks | b.high) & valid;
        const uint64_t sized = (quotes | lone | converts) & first & ~events;
        uint64_t dirty = sized || carry_.any ? dirtyOf(sized, events, carry_.any) : 0;
        if (sums_.size() < f + 64)
            sums_.resize(f + 64);
        uint32_t* const sums = sums_.data();
        for (; events; events &= events - 1) {
            const unsigned bit = unsigned(__builtin_ctzll(events));
            const size_t place = at + bit;
            size_t size = place - fieldStart;
            if ((dirty >> bit) & 1) {
                const uint64_t within = ((uint64_t(1) << bit) - 1) & (fieldStart > at ? ~((uint64_t(1) << (fieldStart - at)) - 1) : ~uint64_t(0));
                size = DirtySize(b, within, quotes, lone, converts, fieldStart, place);
            }
            if (!((ends >> bit) & 1)) {
                sums[f++] += Added(size);
                fieldStart = place + 1;
                continue;
            }
            // (a record's last field is one where it holds a byte: an empty record has none, and a
            // delimiter at a record's end starts no field)
            if (place > fieldStart)
                sums[f++] += Added(size);
            fieldStart = place + 1;
            if ((b.cr >> bit & 1) && place + 1 < text_.size() && block_[place + 1 - at] == '\n')
                ++fieldStart;
            f_ = f;
            fieldStart_ = fieldStart;
            if (place - recordStart_ > kMostSplit || EndRecord())
                return true;
            f = 0;
            recordStart_ = fieldStart;
        }
        f_ = f;
        fieldStart_ = fieldStart;
        if (bad)
            return true;
        // (what the field in hand holds in the block)
        // (a field that starts past the block, after a delimiter or CR LF at its end, holds none of it)
        const size_t before = fieldStart > at ? fieldStart - at : 0;
        const uint64_t rest = before < 64 ? ~((uint64_t(1) << before) - 1) & valid : 0;
        if (sized & rest)
            carry_.Add(quotes & rest, lone & rest, b.marks & rest, b.high & rest);
        inside_ = 0 - (x >> 63);
        opener_ = (delimiters | closes | outside) >> 63;
        closeBefore_ = closes >> 63;
        crOutBefore_ = crOut >> 63;
        crInBefore_ = (b.cr & x) >> 63;
        return false;
    }

    // The size of a field that holds a byte that changes it (its bytes `within` the block in hand,
    // and what carry_ counts before the block), from `from` to `to`.
    __attribute__((always_inline)) size_t DirtySize(const CsvMeasureBlock& b, uint64_t within, uint64_t quotes,
                                                uint64_t lone, uint64_t converts, size_t from, size_t to)
    {
        if (!(converts & within) && !carry_.marks && !carry_.high) {
            // (quoted: the quotes and lone breaks before the block counted in carry_)
            const size_t size = to - from - (carry_.quotes + size_t(__builtin_popcountll(quotes & within))) / 2 - 1 +
                                carry_.lone + size_t(__builtin_popcountll(lone & within));
            carry_ = Carried{};
            return size;
        }
        if (!carry_.any && !((quotes | b.marks) & within))
            return HighSize(b, within, from, to);
        carry_.Add(quotes & within, lone & within, b.marks & within, b.high & within);
        const size_t size = Measured(from, to, carry_);
        carry_ = Carried{};
        return size;
    }

    // The size of a UTF-8 field of the block in hand (its bytes `within`, from `from` to `to`) that
    // holds bytes beyond ASCII but no quote or mark, as it is stored: where they are all of
    // characters of two bytes, each such character a byte if the code page has them all, else the
    // field a wide cell (two bytes a character after the marker); any other as the reading
    // converts it.
    __attribute__((noinline)) size_t HighSize(const CsvMeasureBlock& b, uint64_t within, size_t from, size_t to)
    {
        const uint64_t leads = b.lead & within, follows = b.high & ~b.lead & within;
        const size_t size = to - from;
        if (follows != leads << 1)
            return convert_.Size(Field(from, to));
        const auto* const p = reinterpret_cast<const unsigned char*>(block_);
        const unsigned char* const narrow = Utf8CellTables().narrow;
        bool beyond = false;
        size_t pairs = 0;
        for (uint64_t l = leads; l; l &= l - 1, ++pairs) {
            const size_t i = size_t(__builtin_ctzll(l));
            if (p[i] < 0xC2 || p[i] > 0xDF)
                return convert_.Size(Field(from, to));
            beyond |= narrow[size_t(p[i]) | size_t(p[i + 1]) << 8] == 0;
        }
        return beyond ? 2 + 2 * (size - pairs) : size - pairs;
    }

    // The size of the field from `from` to `to` as the reading stores it, which holds what `held`
    // counts.
    __attribute__((noinline)) size_t Measured(size_t from, size_t to, const Carried& held)
    {
        std::string_view field = Field(from, to);
        if (held.quotes == 0 && held.marks == 0) {
            if (held.high != 0)
                if (const size_t size = TwoByteSize(field); size != std::string_view::npos)
                    return size;
            return held.high ? convert_.Size(field) : field.size();
        }
        if (held.marks == 0 && held.high == 0)
            return field.size() - held.quotes / 2 - 1 + held.lone;
        // (written as the reading reads it, then measured as it converts it)
        if (field.front() == '"') {
            scratch_.clear();
            for (size_t i = 1; i + 1 < field.size(); ++i) {
                const char ch = field[i];
                if (ch == '"') {
                    scratch_ += '"';
                    ++i;
                } else if (ch == '\r' || ch == '\n') {
                    scratch_ += "\r\n";
                    if (ch == '\r' && field[i + 1] == '\n')
                        ++i;
                } else {
                    scratch_ += ch;
                }
            }
            field = scratch_;
        }
        return convert_.Size(field);
    }

    // The bytes of a UTF-8 field whose bytes beyond ASCII are all of characters of two bytes as
    // it is stored: each character a byte where the code page has them all, else as a wide cell
    // (two bytes a character after the marker); npos where it holds another character.
    static size_t TwoByteSize(std::string_view field)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(field.data());
        const size_t n = field.size();
        const unsigned char* const narrow = Utf8CellTables().narrow;
        size_t pairs = 0;
        bool beyond = false;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            if (b < 0x80)
                continue;
            if (b < 0xC2 || b > 0xDF || i + 1 >= n || (p[i + 1] & 0xC0) != 0x80)
                return std::string_view::npos;
            beyond |= narrow[size_t(b) | size_t(p[i + 1]) << 8] == 0;
            ++pairs;
            ++i;
        }
        return beyond ? 2 + 2 * (n - pairs) : n - pairs;
    }

    void Put(size_t size)
    {
        if (sums_.size() <= f_)
            sums_.resize(f_ + 1);
        sums_[f_++] += Added(size);
    }

    // Ends the record in hand; answers whether the records asked for are counted.
    bool EndRecord()
    {
        if (counted_)
            widest_ = std::max(widest_, f_);
        ++total_;
        counted_ = total_ >= skip_ ? ~uint32_t(0) : 0;
        if (fieldStart_ - flushedAt_ >= kFlushBytes)
            Flush();
        f_ = 0;
        done_ = most_ > 0 && total_ - skip_ >= most_;
        return done_;
    }

    // (a record longer than this is not split whole by the reading: CsvImportRecords' kMostJoined)
    static constexpr size_t kMostSplit = size_t(1) << 20;

    CsvImportFile* const file_;
    const std::string_view text_;
    CsvFieldConversion& convert_;
    const int skip_, most_;
    std::vector<size_t>& bytes_;
    const CsvMeasureBytes kinds_;
    String scratch_;
    // The sizes of the fields of the records counted, by column, added as each field ends (a very
    // wide record's sizes are not written aside and read back once it ends), up to the widest of
    // them; added to `bytes` once the scan is done, and at the end of a record once the text
    // scanned since they were begun comes to kFlushBytes. Four bytes each, half the room of
    // `bytes`: a field's size as stored is at most four times its bytes and two, so the sums of
    // what the scan reads between two records past kFlushBytes (each at most kMostSplit long) stay
    // far below 4 GB.
    static constexpr size_t kFlushBytes = size_t(4) << 20;
    std::vector<uint32_t> sums_;
    size_t widest_ = 0, flushedAt_ = 0;
    uint32_t counted_ = 0; // (all ones where the record in hand is counted, past the `skip` first)
    uint32_t negate_ = 0;  // (all ones while a record's sizes are taken back)
    int total_ = 0;
    bool done_ = false;
    // (the scan's state past the block before)
    uint64_t inside_ = 0, opener_ = 1, closeBefore_ = 0, crOutBefore_ = 0, crInBefore_ = 0;
    Carried carry_; // (what the field in hand holds in the blocks before)
    size_t fieldStart_ = 0, recordStart_ = 0, f_ = 0;
    // The bytes of the text from winFrom_ to winTo_, read at win_ (in room_): a pass that reads a
    // mapped file's pages where they are mapped pays a fault for each and as much again to give
    // them back, where the room's pages are made once.
    size_t window_;
    const char* win_ = nullptr;
    size_t winFrom_ = 0, winTo_ = 0;
    // The block in hand's bytes (in the window, the text, or a copy of a last part block), and
    // the byte after a whole block's (the window holds it, where the text does).
    const char* block_ = nullptr;
    std::unique_ptr<char[]> room_;
};

// The measuring pass (see CsvImportMeasureRecords) of a file of very wide records: the scan on the
// kernels' way `path`, record by record on the plain paths. The scan reads a mapped file through a
// room of its own, as the survey before it and the reading after it read theirs (`window`: the
// bytes it reads there at a time; where there is no file, they are copied from the text, and with
// 0 it reads the text in place).
int CsvImportMeasureFields(CsvImportFile* file, std::string_view text, char delimiter, CsvFieldConversion& convert,
                           int skip, int most, std::vector<size_t>& bytes, TKernelPath path, size_t window)
{
    if (PlainPaths() || delimiter == '\r' || delimiter == '\n' || delimiter == '"')
        return CsvImportMeasureRecords(file, text, delimiter, convert, skip, most, bytes);
    if (file && !file->Mapped())
        window = 0;
    return CsvMeasureScan(file, text, delimiter, convert, skip, most, bytes, window).Run(path);
}

} // namespace csv_import


TCsvMeasured MeasureCsvColumns(std::string_view text, char delimiter, bool utf8, bool tildeLineBreaks, int skip,
                               int most, TKernelPath path, bool byRecords, size_t window)
{
    using namespace csv_import;
    CsvFieldConversion convert{utf8 ? TOutsideEncoding::Utf8 : TOutsideEncoding::CodePage, tildeLineBreaks};
    TCsvMeasured measured;
    measured.records = byRecords ? CsvImportMeasureRecords(nullptr, text, delimiter, convert, skip, most, measured.bytes)
                                 : CsvImportMeasureFields(nullptr, text, delimiter, convert, skip, most,
                                                          measured.bytes, path, window);
    return measured;
}
