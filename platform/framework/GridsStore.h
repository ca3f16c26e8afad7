#pragma once
// The cells of a string grid: a text and an object per cell, in rows that can be reordered, taken
// out and put back without moving a single cell.
//
// Each row of the store stands for a slot, and the cells live in columns indexed by slot: the
// order of the rows is one vector of slot numbers, so a sort, a move or a filter rewrites four
// bytes a row whatever the number of columns. A slot belongs to one row of the store or to one
// block of rows taken out (TakeRows), or is free; a free slot holds nothing.
//
// A column keeps its texts as one block of bytes with the start of each slot's text: a text written
// to a slot past those packed is appended, one written again with its length unchanged is written
// in place. Any other text goes to a side table, and the column is packed again once that table
// holds more than an eighth of its slots (or a text would take the block past 4 GB, which stays in
// the table). A start is kept in two bytes, as the distance from the start of its group of 32
// slots (four bytes a group): a text that would take its group's starts past 64 KB stays in the
// side table too.
// Objects are kept per column by slot, only once the column holds one; they are never owned.
// A column that holds at most 4 KB of texts in its first 255 slots only, and no object (each
// column of a table up to a few hundred lines deep, such as a file of very wide records), keeps no
// block of its own: its texts lie in a block the store's small columns share, so that such a
// column costs two bytes a text and no room of its own (a block of its own costs from a few hundred
// bytes to a kilobyte and more however little it holds). It takes a block of its own as soon as it
// holds anything else. A column that grows there takes room for the rows the grid expects (in a
// table of up to 1,024 columns, one expected to grow past 255 rows takes a block of its own once it
// holds more than eight texts).
// (Implemented in GridsStore.cpp; its scans are the kernels of GridKernels.h.)
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/framework/GridsVector.h"
#include "platform/rtl/PlainPaths.h"

class TObject;

// Room for a column's block of texts (TakeColumnRoom in GridsStore.cpp): a large block in large
// pages over the part its texts will surely fill, small pages past it.
void* TakeColumnRoom(size_t bytes);
void GiveColumnRoom(void* data, size_t bytes) noexcept;

// An allocator that leaves the elements a vector grows by as they come (no clearing of room that is
// written right after).
template <typename T>
struct TUnclearedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = TUnclearedAllocator<U>;
    };
    TUnclearedAllocator() = default;
    template <typename U>
    TUnclearedAllocator(const TUnclearedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// TUnclearedAllocator in a column's room (TakeColumnRoom).
template <typename T>
struct TColumnRoomAllocator : TUnclearedAllocator<T> {
    template <typename U>
    struct rebind {
        using other = TColumnRoomAllocator<U>;
    };
    TColumnRoomAllocator() = default;
    template <typename U>
    TColumnRoomAllocator(const TColumnRoomAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(TakeColumnRoom(n * sizeof(T)));
    }
    void deallocate(T* data, size_t n) noexcept { GiveColumnRoom(data, n * sizeof(T)); }
};

class TGridCellStore {
public:
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    // ---- cells, by row of the store; rows and columns past the store's are empty
    int Rows() const { return int(rows_.size()); }
    int Cols() const { return int(columns_.size()); }
    std::string_view Text(int col, int row) const
    {
        if (col < 0 || row < 0 || size_t(col) >= columns_.size() || size_t(row) >= rows_.size())
            return {};
        return ColumnText(size_t(col), rows_[size_t(row)]);
    }
    // Asks for the cells of column `col` a little below `row` to be fetched from memory: called
    // once a row in a pass down a column whose rows lie far apart in it (after a sort), it takes
    // the waits for memory off the pass.
    void FetchAhead(int col, int row) const
    {
        constexpr size_t kNear = 8, kFar = 16;
        if (col < 0 || row < 0 || size_t(col) >= columns_.size() || !columns_[size_t(col)].Own())
            return;
        const Column& column = *columns_[size_t(col)].Own();
        const size_t far = size_t(row) + kFar, near = size_t(row) + kNear;
        const uint32_t packed = column.Packed();
        if (far < rows_.size() && rows_[far] < packed)
            __builtin_prefetch(&column.within[rows_[far]]);
        if (near < rows_.size() && rows_[near] < packed)
            __builtin_prefetch(column.bytes.data() + column.Start(rows_[near]));
    }
    // Asks for the texts of the cells at cols x rows to be fetched from memory before a pass reads
    // them (a paint of rows that a sort scattered through the store): first where each text
    // starts, then its bytes, so that the waits overlap instead of coming one after another.
    void FetchCells(const std::vector<int>& cols, const std::vector<int>& rows) const;
    // Visits the texts of column `col` in rows first..last once each, in the order the column
    // keeps them (one pass through its bytes however the rows were reordered); rows past the
    // store's are visited last, empty. `room`: work room for a map from the rows' slots to the
    // rows, used where it holds the span of their slots (contents lost).
    void ForEachText(int col, int first, int last, const std::function<void(int row, std::string_view text)>& visit,
                     std::span<int32_t> room = {}) const;
    // For each row first..last of column `col`, at [row - first]: bit n set (of the byte taken as
    // unsigned) where its text holds needles[n] (not empty; at most eight), at the text's start
    // only where that needle's flag says so. The column's block is searched whole for each
    // needle, then the texts kept aside one by one; rows past the store's hold nothing.
    std::vector<char> RowsHolding(int col, int first, int last,
                                  const std::vector<std::pair<std::string_view, bool>>& needles) const;
    // The pages made ready ahead of what the columns' blocks hold given back: a large table
    // otherwise keeps some tens of kilobytes a column it may never write.
    void GiveBackRoom();
    // Room for the texts the columns from `firstCol` on are to hold in the table's first `rows`
    // rows (at bytes[k] the bytes of column firstCol + k), taken at once where a column holds
    // nothing yet and its texts stay in the block the small columns share (rows and the slots
    // handed out so far at most kSmallSlots): a very wide table written a few rows at a time then
    // writes each column's texts where its room is, instead of reckoning the room from its first
    // texts and making its entry again each time that reckoning falls short. (A column whose texts
    // come out longer grows as it would without.)
    void ExpectTexts(int firstCol, int rows, std::span<const size_t> bytes);
    // The bytes any one column's texts may still grow by at most (a file read: twice its bytes,
    // as its conversions may make them), SIZE_MAX where nothing bounds them: a column's room,
    // reckoned for the rows still to come at the length of its texts so far, is reckoned for no
    // more (a file of a few fields over many lines has far fewer records than lines).
    void SetTextsToCome(size_t bytes) { textsToCome_ = bytes; }
    // The bytes of texts column `col` is to hold once filled, where the caller knows them (row
    // numbers): the column's block takes that room when its first texts come, not a room reckoned
    // from them (short first texts would make it grow by a copy). A column whose texts come out
    // longer grows as it would without; 0 takes the hint back.
    void ExpectColumnBytes(int col, size_t bytes);
    // `expectRows`: how many rows the column is likely to fill (room is taken for them at once).
    void SetText(int col, int row, std::string_view text, int expectRows);
    // SetText where the text, not empty, goes to a row the store holds, next after the texts its
    // column's block holds and into the room it has (each cell of a table written row after row,
    // but the first of each row and of each group of starts): false, nothing written, where it does
    // not. (SetText's own way for the most of a fill's cells, at the cost of a call.)
    bool AppendText(int col, int row, std::string_view text);
    // SetText for rows firstRow, firstRow + 1, ... of one column, texts[k] at row firstRow + k: a
    // run of rows just filled is appended to the column's block at once.
    void SetTexts(int col, int firstRow, std::span<const std::string_view> texts, int expectRows);
    // SetTexts for the columns firstCol, firstCol + 1, ... of records of `fields` texts each that
    // lie one after another (record k's text of column firstCol + f at texts[k * fields + f]), at
    // rows firstRow, firstRow + 1, ...: each column's run copied from where the records lie, where
    // it fits its column's block as it stands, else gathered and written by SetTexts. (A stretch
    // of records read from a file, written in one go while it is still in the processor's cache.)
    void SetRecordTexts(int firstCol, int firstRow, size_t fields, std::span<const std::string_view> texts,
                        int expectRows);
    TObject* Object(int col, int row) const;
    void SetObject(int col, int row, TObject* object);
    // The rows of a column that may hold an object: none from this row on.
    int ObjectRows(int col) const;
    void ForEachStoredCell(int col1, int row1, int col2, int row2,
                           const std::function<void(int col, int row)>& visit) const;
    void ForEachObject(const std::function<void(int col, int row, TObject* object)>& visit) const;

    // ---- order
    void MoveColumn(int fromIndex, int toIndex);
    void MoveRow(int fromIndex, int toIndex);
    // Rows first..last-1 rotated so that row `middle` comes first.
    void RotateRows(int first, int middle, int last);
    // New row first+i is old row first+order[i]-base (`order` a permutation of base..base+n-1).
    void PermuteRows(int first, std::span<const int> order, int base = 0);
    // The rows from rowCount on are emptied and their slots freed.
    void TruncateRows(int rowCount);

    // ---- rows taken out and put back as slots
    // Takes the rows from `first` on that `gone` marks out of the store, closing up the others,
    // and gives their slots (objects cleared): the k-th row that goes at [k], or with byRow at
    // [the row it stood at] (kNoSlot between them). A row past the store's has no slot.
    // With `before`, where every row that goes has a slot, the rows as they stood are handed
    // there whole (the way back can then put them back at once, RestoreRows). With `leftInBefore`
    // too, where the slots go by row and no cell holds an object, they are not written out:
    // *leftInBefore is set, nothing is returned, and the slots are before's at the rows `gone`
    // marks (a large table spares a list of all its rows).
    TGridsVector<uint32_t> TakeRows(int first, const std::vector<char>& gone, bool byRow,
                                   TGridsVector<uint32_t>* before = nullptr, bool* leftInBefore = nullptr);
    // Changes whenever the order or the number of the rows does.
    uint64_t RowsVersion() const { return rowsVersion_; }
    // The rows TakeRows handed to `before`, back as they were, while RowsVersion is still the
    // one the take left.
    void RestoreRows(TGridsVector<uint32_t>&& rows)
    {
        rows_ = std::move(rows);
        ++rowsVersion_;
    }
    // Of oldCount rows, those from `first` on make room, in their order, for places.size() rows
    // inserted at places[k] (rising); inserted row k takes slot slotOf(k), or a fresh empty one
    // for kNoSlot. Rows past oldCount stay after them.
    void InsertRows(int first, int oldCount, const std::vector<int>& places,
                    const std::function<uint32_t(size_t k)>& slotOf);
    // The way back from TakeRows(first, gone, byRow) while the store had oldCount rows: each row
    // `gone` marks takes its place again with the slot slotOf(row, k) gives (k: its rank among
    // those that went; kNoSlot: a fresh empty one), and the others fill the rest in their order.
    void ReturnRows(int first, int oldCount, const std::vector<char>& gone,
                    const std::function<uint32_t(int row, size_t k)>& slotOf);
    // ReturnRows where each row that comes back takes its slot from `held` (by its row with
    // byRow, else by its rank), which hands it over (kNoSlot left, or past its end: a fresh
    // empty slot). The rows are moved in place, with no call per row.
    void ReturnSlots(int first, int oldCount, const std::vector<char>& gone, TGridsVector<uint32_t>& held, bool byRow);
    // A slot no row or block holds any more: emptied and free for a new row.
    void ReleaseSlot(uint32_t slot) { ReleaseSlots(std::span<const uint32_t>(&slot, 1)); }
    // Slots no row or block holds any more, emptied together: each column is gone through once,
    // not once a slot (a wide table cut short would copy a column's texts for each row it lost).
    void ReleaseSlots(std::span<const uint32_t> released);
    // A fresh slot holding a copy of another store's slot's texts (no objects).
    uint32_t CopySlot(const TGridCellStore& from, uint32_t slot);
    // ---- row keys: a number that names a row's record for as long as the row lives, wherever
    // rows move (a sort, rows taken out and put back, rows inserted or removed before it); a row
    // that is removed takes its key with it. Given on first asking, so a store nobody asks
    // keeps none.
    uint64_t RowKey(int row);
    // The row whose key this is (-1: none of the store's rows).
    int RowWithKey(uint64_t key) const;
    // The same for many keys in one pass over the rows (at [k] the row of keys[k]).
    std::vector<int> RowsWithKeys(std::span<const uint64_t> keys) const;
    // Some slot, of a row or of rows taken out, holds the key.
    bool HoldsKey(uint64_t key) const;
    // The same for many keys in one pass over the slots (at [k] for keys[k]).
    std::vector<char> HoldKeys(std::span<const uint64_t> keys) const;
    uint64_t SlotKey(uint32_t slot) const { return slot < keys_.size() ? keys_[slot] : 0; }
    // A row that takes another's place with a copy of its cells takes its key too.
    void SetRowKey(int row, uint64_t key);
    // Every slot's key let go: the rows are new records from now on.
    void ForgetKeys() { std::fill(keys_.begin(), keys_.end(), 0); }
    // The same for columns: a key that stays with a column wherever it moves (-1: none holds
    // it); a column that takes another's place as a new one forgets the key it was moved in with.
    uint64_t ColumnKey(int col);
    int ColumnWithKey(uint64_t key) const;
    void ForgetColumnKey(int col);

    // The bytes of the block the small columns share: their texts with the room taken for more,
    // and what no column holds any more, not yet closed up.
    size_t SharedTextBytes() const { return small_.End(); }

    std::string_view SlotText(int col, uint32_t slot) const
    {
        return col >= 0 && size_t(col) < columns_.size() ? ColumnText(size_t(col), slot) : std::string_view();
    }

private:
    struct Column {
        static constexpr int kGroupBits = 5;
        static constexpr uint32_t kGroupReach = UINT16_MAX;
        // the start of each packed slot's text and the end of the last: packed slots + 1 entries
        // in `within` (or none), each from its group's start in `groups`
        std::vector<uint32_t> groups;
        std::vector<uint16_t, TColumnRoomAllocator<uint16_t>> within; // (grown by the starts written right after)
        std::vector<char, TColumnRoomAllocator<char>> bytes; // (grown by the texts copied in right after)
        TPagesAhead withinAhead, bytesAhead;
        // by packed slot: the text is in the side table (or empty); none past the last so marked
        // (a column that never had one keeps none)
        std::vector<uint64_t> moved;
        size_t movedCount = 0;
        std::unordered_map<uint32_t, std::string> side;
        size_t sideBeyond = 0;         // entries of the side table past the packed slots
        size_t sideKept = 0;           // entries the last packing left in the side table
        size_t textsToCome = SIZE_MAX; // the store's bound on what the texts may grow by (Reserve)
        size_t bytesHint = 0;          // the bytes the column is said to hold once filled (Reserve; once)
        bool roomHinted = false;       // its room is the one it was said to need (Reserve)
        // the rows the grid expects, where they go past the slots the column took room for (its
        // share of the table's room, RoomSlots): a column that outgrows its share takes room for
        // them at once (Reserve, RoomForStarts)
        size_t rowsExpected = 0;
        std::vector<TObject*> objects; // by slot, once the column holds one
        size_t objectCount = 0;

        uint32_t Packed() const { return within.empty() ? 0 : uint32_t(within.size() - 1); }
        bool Moved(uint32_t slot) const
        {
            return size_t(slot >> 6) < moved.size() && ((moved[slot >> 6] >> (slot & 63)) & 1);
        }
        void MarkMoved(uint32_t slot)
        {
            if (size_t(slot >> 6) >= moved.size())
                moved.resize(size_t(slot >> 6) + 1, 0);
            moved[slot >> 6] |= uint64_t(1) << (slot & 63);
            ++movedCount;
        }
        // (slot: at most Packed())
        uint32_t Start(uint32_t slot) const { return groups[slot >> kGroupBits] + within[slot]; }
        // The packed slot whose text holds byte `at` of the block (at below the block's end).
        // `group`: a group starting at or before `at` (0 will do), left at the slot's group, so
        // that finds that rise walk the groups forward.
        uint32_t SlotAt(uint32_t at, size_t& group) const;
        // Adds the start of the next slot (the end of the last packed one); false where it lies
        // too far from its group's start (nothing added).
        bool AddStart(uint32_t start)
        {
            const size_t slot = within.size();
            if ((slot & ((size_t(1) << kGroupBits) - 1)) == 0) {
                groups.push_back(start);
                within.push_back(0);
                return true;
            }
            if (start - groups.back() > kGroupReach)
                return false;
            within.push_back(uint16_t(start - groups.back()));
            return true;
        }
        std::string_view Text(uint32_t slot) const
        {
            if (slot < Packed() && (movedCount == 0 || !Moved(slot))) {
                const uint32_t start = Start(slot);
                return std::string_view(bytes.data() + start, Start(slot + 1) - start);
            }
            if (side.empty())
                return {};
            const auto it = side.find(slot);
            return it == side.end() ? std::string_view() : std::string_view(it->second);
        }
        TObject* Object(uint32_t slot) const { return slot < objects.size() ? objects[slot] : nullptr; }
        void Set(uint32_t slot, std::string_view text, size_t expectSlots);
        // Set where the text (not empty) goes to the slot after the packed ones, in the room the
        // block, its starts and their groups have, within reach of its group's start (a table
        // filled row after row writes most of its cells so, with none of Set's reckoning); false
        // where it does not (nothing written).
        bool AppendNext(uint32_t slot, std::string_view text);
        // Set for slots slot, slot + 1, ... while they lie past the packed ones, the texts
        // written at once; answers how many it wrote (those left are for Set).
        size_t Append(uint32_t slot, std::span<const std::string_view> texts, size_t expectSlots);
        // Append where it surely fits as it stands: the texts go to slots past the packed ones
        // (none set aside past them; those between left empty), up to the last that is not empty
        // (the empty ones after it stay past the packed slots, as Set leaves them; a run of empty
        // texts alone writes nothing), into the block's room and the room `within` has, ending
        // within reach of the last group's start. False where any of that does not hold (nothing
        // written): a run of a stretch of records written a few rows at a time costs a few tests
        // before its texts are copied, a half-empty column's as well.
        // The texts: from[0], from[stride], ... (n of them).
        bool AppendFitting(uint32_t slot, const std::string_view* from, size_t n, size_t stride);
        // The n texts from[0], from[stride], ... copied past the block's texts from `at`, their
        // starts from within[j] on (both sized for them already), every one within reach of the
        // last group's start: where they end.
        size_t CopyWithinReach(const std::string_view* from, size_t n, size_t stride, size_t j, size_t at);
        // Room in the block for `adding` more bytes up to `slot`, reckoned for the slots expected.
        void Reserve(uint32_t slot, size_t adding, size_t expectSlots);
        // The slots a column that is to hold `held` of them takes room for when it outgrows its
        // room: the rows the grid expects (rowsExpected), up to four times `held`, once `held`
        // reaches expectSlots; else (and at least) `least`.
        size_t RoomPastShare(size_t held, size_t expectSlots, size_t least) const;
        // Room in `within` for `count` starts: grown in one copy, for the slots RoomPastShare
        // reckons (a vector grown start by start doubles, copying each start on its own).
        void RoomForStarts(size_t count, size_t expectSlots);
        void SetObject(uint32_t slot, TObject* object);
        void Pack();
        bool Empty() const { return within.empty() && side.empty() && objectCount == 0; }
    };

    // The block the small columns share, in pieces of two megabytes that never move (a text lies
    // within one): it grows without copying what it holds. The first piece is taken by its pages
    // as they are written (most grids hold a few kilobytes of small texts); the pieces after it
    // are large blocks (a very wide table fills many, each in one large page rather than five
    // hundred faults).
    class SmallTexts {
    public:
        const char* Data(size_t at) const { return pieces_[at >> kPieceBits].get() + (at & (kPiece - 1)); }
        char* Data(size_t at) { return pieces_[at >> kPieceBits].get() + (at & (kPiece - 1)); }
        // Where all texts so far end (with the ends of pieces left unused).
        size_t End() const { return end_; }
        // A copy of `text` (at most a piece long) placed after the others: its place (0 for an
        // empty text, which takes none).
        size_t Add(std::string_view text)
        {
            if (text.empty())
                return 0;
            const size_t at = Take(text.size());
            std::memcpy(Data(at), text.data(), text.size());
            return at;
        }
        // Room of `length` bytes (not 0, at most a piece) placed after the others, as it was: its
        // place. The first piece is in small pages (a table of a few texts keeps a few pages of
        // it), unless the texts expected fill it whole (a very wide table's, a fault a page: some
        // 500 of them, where a large page costs one).
        size_t Take(size_t length)
        {
            if (end_ + length > pieces_.size() << kPieceBits) {
                end_ = pieces_.size() << kPieceBits;
                const bool expected = !pieces_.empty() || largeUpTo_ != SIZE_MAX;
                const bool large = expected && (end_ + kPiece <= largeUpTo_ || end_ >= largeUpTo_);
                pieces_.emplace_back(large ? static_cast<char*>(TakeLargeBlock(kPiece)) : new char[kPiece],
                                     GivePiece{large});
                // (a piece in small pages where the texts expected end: its pages up to their end
                // made ready at once, not a fault a page as the texts come)
                if (!large && largeUpTo_ != SIZE_MAX && end_ < largeUpTo_) {
                    TPagesAhead ready;
                    ready.Cover(pieces_.back().get(), std::min(kPiece, largeUpTo_ - end_), kPiece);
                }
            }
            end_ += length;
            return end_ - length;
        }
        // Texts of `bytes` in all, of at most `most` bytes each, are to be added next: the piece
        // where they will end is taken in small pages (a large page is made whole at its first
        // byte written, up to 2 MB past the texts).
        void Expect(size_t bytes, size_t most)
        {
            // (each piece may leave less than `most` bytes unused at its end)
            const size_t pieces = (bytes >> kPieceBits) + 2;
            largeUpTo_ = end_ + bytes + pieces * most;
        }
        // The place from `at` on where `length` bytes lie within one piece: `at`, or the start
        // of the next piece.
        static size_t Fit(size_t at, size_t length)
        {
            return (at & (kPiece - 1)) + length > kPiece ? (at | (kPiece - 1)) + 1 : at;
        }
        // The texts from `end` on no longer held: the pieces past it given back.
        void Cut(size_t end)
        {
            pieces_.resize((end + kPiece - 1) >> kPieceBits);
            end_ = end;
        }

    private:
        static constexpr int kPieceBits = 21;
        static constexpr size_t kPiece = size_t(1) << kPieceBits;
        struct GivePiece {
            bool large = false;
            void operator()(char* piece) const noexcept
            {
                if (large)
                    GiveLargeBlock(piece, kPiece);
                else
                    delete[] piece;
            }
        };
        std::vector<std::unique_ptr<char[], GivePiece>> pieces_;
        size_t end_ = 0;
        size_t largeUpTo_ = SIZE_MAX; // (a piece ending past this and starting before it: small pages)
    };
    // A column: its own block, or (none) at most the texts of its first kSmallSlots slots in the
    // shared block: the text of slot 0 alone, or with `several`, an entry of several slots: their
    // number in a byte, the number it has room for in a byte, where the text of each ends in two
    // bytes (from the start of the texts) for as many as it has room for, then their texts, then
    // room for more. A `narrow` entry of several slots, whose texts are each shorter than 256
    // bytes, keeps the length of each in a byte instead (a very wide table of a hundred rows
    // holds two million texts there, a tenth of their bytes): their number, the number it has
    // room for, where the last ends in two bytes, the length of each for as many as it has room
    // for, then their texts and room for more (where a text starts is the sum of the lengths
    // before it).
    // (in eight bytes, a very wide table having one a column: a block of its own, or where
    // the low bit is set, whether it is an entry of several slots in bit 1, its length from bit 2,
    // whether it is narrow in bit 15 and its place in the shared block from bit 16)
    class ColumnRef {
    public:
        ColumnRef() = default;
        ColumnRef(ColumnRef&& other) noexcept : v_(std::exchange(other.v_, 0)) {}
        ColumnRef& operator=(ColumnRef&& other) noexcept
        {
            if (this != &other) {
                Clear();
                v_ = std::exchange(other.v_, 0);
            }
            return *this;
        }
        ~ColumnRef() { Clear(); }
        Column* Own() const { return v_ & 1 ? nullptr : reinterpret_cast<Column*>(v_); }
        size_t At() const { return v_ & 1 ? size_t(v_ >> kAtShift) : 0; }
        size_t Length() const { return v_ & 1 ? size_t((v_ >> 2) & kLengthMask) : 0; }
        bool Several() const { return (v_ & 3) == 3; }
        bool Narrow() const { return (v_ & 1) && ((v_ >> kNarrowBit) & 1); }
        // (the column had no block of its own)
        void SetOwn(Column* column) { v_ = reinterpret_cast<uintptr_t>(column); }
        void SetSmall(size_t at, size_t length, bool several = false, bool narrow = false)
        {
            v_ = length ? uintptr_t(at) << kAtShift | uintptr_t(narrow && several) << kNarrowBit |
                              uintptr_t(length) << 2 | uintptr_t(several) << 1 | 1
                        : 0;
        }

    private:
        static constexpr int kNarrowBit = 15, kAtShift = 16;
        static constexpr uintptr_t kLengthMask = (uintptr_t(1) << (kNarrowBit - 2)) - 1;
        void Clear()
        {
            delete Own();
            v_ = 0;
        }
        uintptr_t v_ = 0;
    };
    static_assert(sizeof(uintptr_t) == 8, "a column's reference keeps a place in the shared block beside a length");
    // The columns' references, in chunks that never move: a new column never moves the others (a
    // very wide table grows by its own room, not by copies of all it has), and a column's
    // reference is found with a shift and a mask (a wide file's reading looks one up for each run
    // of texts it writes, and a few ahead of it).
    class ColumnRefs {
    public:
        static constexpr int kChunkBits = 9;
        static constexpr size_t kChunk = size_t(1) << kChunkBits;
        size_t size() const { return size_; }
        ColumnRef& operator[](size_t col) { return chunks_[col >> kChunkBits][col & (kChunk - 1)]; }
        const ColumnRef& operator[](size_t col) const { return chunks_[col >> kChunkBits][col & (kChunk - 1)]; }
        // Columns added (empty) or taken away up to `count`.
        void resize(size_t count)
        {
            for (size_t col = count; col < size_; ++col)
                (*this)[col] = ColumnRef();
            const size_t chunks = (count + kChunk - 1) >> kChunkBits;
            if (chunks < chunks_.size())
                chunks_.resize(chunks);
            while (chunks_.size() < chunks)
                chunks_.push_back(std::make_unique<ColumnRef[]>(kChunk));
            size_ = count;
        }
        template <typename Refs, typename Ref>
        class Iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = ColumnRef;
            using difference_type = std::ptrdiff_t;
            using pointer = Ref*;
            using reference = Ref&;
            Iterator() = default;
            Iterator(Refs* refs, size_t col) : refs_(refs), col_(col) {}
            Ref& operator*() const { return (*refs_)[col_]; }
            Ref* operator->() const { return &(*refs_)[col_]; }
            Iterator& operator++()
            {
                ++col_;
                return *this;
            }
            Iterator operator++(int)
            {
                Iterator was = *this;
                ++col_;
                return was;
            }
            bool operator==(const Iterator& other) const { return col_ == other.col_; }

        private:
            Refs* refs_ = nullptr;
            size_t col_ = 0;
        };
        using iterator = Iterator<ColumnRefs, ColumnRef>;
        using const_iterator = Iterator<const ColumnRefs, const ColumnRef>;
        iterator begin() { return {this, 0}; }
        iterator end() { return {this, size_}; }
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size_}; }

    private:
        std::vector<std::unique_ptr<ColumnRef[]>> chunks_;
        size_t size_ = 0;
    };
    // The slots a column without a block of its own keeps texts in.
    static constexpr uint32_t kSmallSlots = 255;
    std::string_view ColumnText(size_t col, uint32_t slot) const
    {
        const ColumnRef& ref = columns_[col];
        if (ref.Own())
            return ref.Own()->Text(slot);
        return SmallText(ref, slot);
    }
    // The slots up to the last holding a text of a column without a block of its own.
    uint32_t SmallCount(const ColumnRef& ref) const
    {
        if (!ref.Several())
            return ref.Length() ? 1 : 0;
        return static_cast<unsigned char>(*small_.Data(ref.At()));
    }
    // The sum of n bytes taken as unsigned (n below 256), eight at a time.
    static uint32_t SumOfBytes(const char* bytes, size_t n)
    {
        constexpr uint64_t kEven = 0x00FF00FF00FF00FFull;
        uint64_t lanes = 0; // (four sums of up to 31 x 510)
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + k, 8);
            lanes += (word & kEven) + ((word >> 8) & kEven);
        }
        uint32_t sum = uint32_t((lanes * 0x0001000100010001ull) >> 48);
        for (; k < n; ++k)
            sum += static_cast<unsigned char>(bytes[k]);
        return sum;
    }
    // The text of a slot of a column without a block of its own.
    std::string_view SmallText(const ColumnRef& ref, uint32_t slot) const
    {
        if (!ref.Several())
            return slot == 0 && ref.Length() ? std::string_view(small_.Data(ref.At()), ref.Length())
                                                : std::string_view();
        const char* const entry = small_.Data(ref.At());
        const uint32_t count = static_cast<unsigned char>(entry[0]);
        if (slot >= count)
            return {};
        if (ref.Narrow()) {
            const size_t base = 4 + size_t(static_cast<unsigned char>(entry[1]));
            return std::string_view(entry + base + SumOfBytes(entry + 4, slot),
                                    static_cast<unsigned char>(entry[4 + size_t(slot)]));
        }
        uint16_t start = 0, end = 0;
        if (slot > 0)
            std::memcpy(&start, entry + 2 * size_t(slot), 2);
        std::memcpy(&end, entry + 2 + 2 * size_t(slot), 2);
        const size_t base = 2 + 2 * size_t(static_cast<unsigned char>(entry[1]));
        return std::string_view(entry + base + start, size_t(end - start));
    }
    // SetTexts past its way for a run into a column of the shared block (col and firstRow not
    // negative).
    __attribute__((noinline)) void SetTextsInTurn(int col, int firstRow, std::span<const std::string_view> texts,
                                                  int expectRows);
    // Whether rows first, first + 1, ... (count of them, all in the store) hold slots that follow
    // one another.
    bool RowsFollow(size_t first, size_t count);
    // The slots a column's own block takes room for at once where the grid expects expectSlots.
    size_t RoomSlots(size_t expectSlots) const;
    // The column's own block, made (with the text it held in the shared block) where it had none;
    // `rowsExpected`: the rows the grid expects (Column::rowsExpected).
    Column& Body(size_t col, size_t expectSlots = 0, size_t rowsExpected = 0);
    // Column::Set through the column's reference: a short text in slot 0 of a column without a
    // block of its own goes to the shared block.
    void SetCell(size_t col, uint32_t slot, std::string_view text, size_t expectSlots);
    // Asks for the entries of the columns a little after `col` to be fetched from memory where
    // slot `slot` of each is written next.
    void FetchSmallAhead(size_t col, uint32_t slot) const;
    // The texts of slots first, first + 1, ... written to a column without a block of its own,
    // its entry in the shared block made again at once; false (nothing written) where the column
    // would then hold a text past its first kSmallSlots slots or more than 4 KB of texts.
    // `expectSlots`: how many slots the column is likely to fill.
    bool SetSmall(ColumnRef& ref, uint32_t first, std::span<const std::string_view> texts, size_t expectSlots);
    // SetSmall where the texts (the last not empty) go past those the column's entry of several
    // slots holds and fit in its room, each copied in as it is measured; false where they do not
    // (the entry is left as it was, whatever its room now holds).
    // (the texts: from[0], from[stride], ... n of them)
    bool AppendSmall(ColumnRef& ref, uint32_t first, const std::string_view* from, size_t n, size_t stride);
    // The shared block closed up over the texts no column holds any more, in place (each
    // entry moved down, with its room, in the order they lie), the pieces past them given back.
    void PackSmall();
    // Whether the texts no column holds any more are worth closing up: a sixteenth of the block
    // (a very wide table read a line at a time leaves an entry behind whenever a column's room
    // runs out, and the block would grow to twice its texts before a pack that needed as much
    // again).
    bool SmallWorthPacking() const { return smallLeft_ > kFirstSmallBytes && smallLeft_ > small_.End() / 16; }
    static constexpr size_t kFirstSmallBytes = size_t(64) << 10;

    uint32_t NewSlot();
    // Rows added up to `count` with fresh empty slots.
    void GrowRows(size_t count);
    void ClearObjects(uint32_t slot);
    // TakeRows a row at a time, from row `begin`: `count` rows go, the last before row `last`;
    // with `before`, the rows that stay go to a new vector and the old one is handed to it.
    TGridsVector<uint32_t> TakeRowsInTurn(size_t begin, const std::vector<char>& gone, bool byRow, bool objects,
                                          size_t count, size_t last, TGridsVector<uint32_t>* before);

    bool plain_ = PlainPaths(); // (read once: a run of texts asks at each write)
    TGridsVector<uint32_t> rows_; // the slot of each row
    // Rows found to hold slots that follow one another, from followFirst_ up to followEnd_, while
    // RowsVersion is followVersion_ (a stretch of rows written column after column is looked at once).
    uint64_t followVersion_ = UINT64_MAX;
    size_t followFirst_ = 0, followEnd_ = 0;
    TPagesAhead rowsAhead_;       // (rows_'s pages made ready ahead of the rows added)
    uint64_t rowsVersion_ = 0;
    ColumnRefs columns_;
    SmallTexts small_;              // the texts of the columns without a block of their own
    std::string smallEntry_;        // (work room for an entry of several slots)
    std::vector<std::string_view> gathered_; // (work room for a column's texts of records)
    size_t smallLeft_ = 0;           // bytes of small_ no column holds any more
    size_t textsToCome_ = SIZE_MAX;  // (SetTextsToCome)
    std::vector<size_t> bytesHints_; // by column, until its block takes it (ExpectColumnBytes)
    std::vector<uint32_t> free_; // slots freed, to be used again
    std::vector<uint64_t> keys_; // by slot: its row's key (0: none asked for yet; unique in the process)
    std::vector<uint64_t> columnKeys_; // by column, the same
    uint32_t slotCount_ = 0;     // slots ever handed out since the store was last empty
};
