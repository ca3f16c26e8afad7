#include "platform/framework/GridsStore.h"

#include "platform/framework/GridKernels.h"
#include "platform/rtl/PlainPaths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <cstring>
#include <utility>
#include <sys/mman.h>

// ---------------------------------------------------------------- the cell store

// The rooms of columns of some size are carved one after another out of regions mapped in large
// pages, rather than each taking a mapping of its own: a column of a few megabytes then lies in
// large pages whole, where a block of its own has large pages only up to its last whole one and
// the rest in small ones (a file of 50 columns x 200,000 rows kept some 110 MB of its 150 in small
// pages, a fault each, the most of its reading's time on a machine whose faults are dear), and
// a room of the starts of a column's texts, a few hundred kilobytes, as well. A room given back
// gives back its whole pages at once; a region goes once it holds no room (the one carved from
// stays). A room's slack lies between its texts and the next room, in pages it shares with it.
namespace {
constexpr size_t kArenaLeast = size_t(256) << 10; // (rooms from this size on: a first room, 64 KB, from the heap)
constexpr size_t kArenaRegion = size_t(64) << 20;      // (a region's size, or a room's where larger)
constexpr size_t kArenaAlign = 4096;

struct TColumnArena {
    struct Region {
        uintptr_t base = 0;
        size_t size = 0, end = 0;
        std::map<uintptr_t, size_t> rooms; // (the rooms it holds: start, bytes taken)
    };
    std::mutex lock;
    std::vector<Region> regions; // (the last: the one carved from)

    void* Take(size_t bytes)
    {
        const size_t size = (bytes + kArenaAlign - 1) & ~(kArenaAlign - 1);
        std::lock_guard<std::mutex> hold(lock);
        if (regions.empty() || regions.back().size - regions.back().end < size) {
            const size_t mapped = std::max(kArenaRegion, (size + kLargeBlockSize - 1) & ~(kLargeBlockSize - 1));
            void* const data = TakeLargeBlock(mapped);
            // (the region carved from before goes where it holds no room)
            if (!regions.empty() && regions.back().rooms.empty()) {
                GiveLargeBlock(reinterpret_cast<void*>(regions.back().base), regions.back().size);
                regions.pop_back();
            }
            regions.push_back(Region{uintptr_t(data), mapped, 0, {}});
        }
        Region& region = regions.back();
        const uintptr_t at = region.base + region.end;
        region.end += size;
        region.rooms.emplace(at, size);
        return reinterpret_cast<void*>(at);
    }
    // False where the room is none of the regions'.
    bool Give(void* data, size_t bytes)
    {
        (void)bytes; // (the region knows what the room took)
        const uintptr_t at = uintptr_t(data);
        std::lock_guard<std::mutex> hold(lock);
        for (size_t k = 0; k < regions.size(); ++k) {
            Region& region = regions[k];
            if (at < region.base || at >= region.base + region.size)
                continue;
            const auto room = region.rooms.find(at);
            if (room == region.rooms.end())
                return true; // (not a room's start: nothing to give)
            const auto next = region.rooms.erase(room);
            const bool carved = k + 1 == regions.size();
            if (region.rooms.empty() && !carved) {
                GiveLargeBlock(reinterpret_cast<void*>(region.base), region.size);
                regions.erase(regions.begin() + std::ptrdiff_t(k));
                return true;
            }
            // The free stretch the room lies in, between the rooms still held around it: its
            // whole large pages go back (a large page given back in part is broken into small
            // ones, and each of those then costs a fault at its next touch, the rooms' beside it
            // too). A room's own whole pages alone would keep every room under 2 MB, and the
            // ends of the larger, held till the region's last room goes, while rooms of the
            // region's other grids live on: up to the region's 64 MB for one small room.
            const uintptr_t from = next == region.rooms.begin() ? region.base
                                                                 : std::prev(next)->first + std::prev(next)->second;
            uintptr_t to = next == region.rooms.end() ? region.base + region.end : next->first;
            if (carved && next == region.rooms.end()) {
                // (the stretch past the last room held, in the region carved from: carved again)
                to = (region.base + region.end + kLargeBlockSize - 1) & ~uintptr_t(kLargeBlockSize - 1);
                region.end = from - region.base;
            }
            const uintptr_t wholeFrom = (from + kLargeBlockSize - 1) & ~uintptr_t(kLargeBlockSize - 1);
            const uintptr_t wholeTo = to & ~uintptr_t(kLargeBlockSize - 1);
            if (wholeTo > wholeFrom)
                madvise(reinterpret_cast<void*>(wholeFrom), wholeTo - wholeFrom, MADV_DONTNEED);
            return true;
        }
        return false;
    }
};

// Whether a room of this many bytes lies in the regions.
bool InColumnArena(size_t bytes) { return bytes >= kArenaLeast && !PlainPaths(); }

// The pages of a column's room made ready ahead of the `used` bytes it holds (TPagesAhead::Cover).
// A room in the regions lies in large pages, each brought whole by the first write into it: the
// room is made ready up to the end of the large page its texts reach (and the stretch past it, the
// next one's start), a call a large page. A call every 32 KB found the large page ready 63 times
// in 64, yet cost a system call each: some 4,300 for a file of 50 columns x 200,000 rows, 6 ms.
// Nothing is made ready past the room.
inline void CoverRoom(TPagesAhead& ahead, const void* data, size_t used, size_t room)
{
    if (used <= ahead.ready && data == ahead.readyAt && room == ahead.readyRoom)
        return;
    if (used > 0 && InColumnArena(room)) {
        const uintptr_t base = uintptr_t(data);
        const uintptr_t reach = (base + used + kLargeBlockSize - 1) & ~uintptr_t(kLargeBlockSize - 1);
        used = std::min(room, size_t(reach - base));
    }
    ahead.Extend(data, used, room);
}

TColumnArena& ColumnArena()
{
    static TColumnArena* const arena = new TColumnArena; // (never destroyed: rooms may outlive statics)
    return *arena;
}
} // namespace

void* TakeColumnRoom(size_t bytes)
{
    if (!InColumnArena(bytes))
        return ::operator new(bytes);
    return ColumnArena().Take(bytes);
}

void GiveColumnRoom(void* data, size_t bytes) noexcept
{
    if (!data)
        return;
    if (!InColumnArena(bytes) || !ColumnArena().Give(data, bytes))
        ::operator delete(data);
}

void TGridCellStore::GiveBackRoom()
{
    for (ColumnRef& ref : columns_) {
        if (!ref.Own())
            continue;
        Column& c = *ref.Own();
        // (a room in the regions keeps its pages: they are large ones, which a part given back
        // would break, GiveColumnRoom)
        if (!InColumnArena(c.bytes.capacity()))
            c.bytesAhead.GiveBack(c.bytes.data(), c.bytes.size(), c.bytes.capacity());
        if (!InColumnArena(c.within.capacity() * sizeof(uint16_t)))
            c.withinAhead.GiveBack(c.within.data(), c.within.size() * sizeof(uint16_t),
                                   c.within.capacity() * sizeof(uint16_t));
    }
}

namespace {
// A column packs again once its side table holds more than this many texts and an eighth of its
// slots: each text written costs a bounded share of the packing.
constexpr size_t kSideFloor = 1024;
constexpr size_t kPackLimit = UINT32_MAX;
// The room a column's texts first take, before their length is known from the texts themselves.
constexpr size_t kFirstBytes = size_t(64) << 10;
// The most bytes of texts a column keeps in the shared block.
constexpr size_t kSmallMost = 4096;
// The texts a column keeps there whatever the rows expected, and the columns of a table that is
// not very wide.
constexpr uint32_t kFewSlots = 8;
constexpr size_t kFewColumns = 1024;
// The slots a whole table's columns take room for at once, shared among them: the rows a grid
// expects can be many more than it gets (a file's lines where fields run over several lines), and
// a very wide table would take that room for each of its columns.
constexpr size_t kTableSlots = size_t(128) << 20;
} // namespace

namespace {
// The n bytes (w <= n <= 2w) copied as two words of w bytes that may overlap: the first and the
// last, both read before either is written.
template <size_t W>
__attribute__((always_inline)) inline void CopyTwoWords(char* to, const char* from, size_t n)
{
    char a[W], b[W];
    std::memcpy(a, from, W);
    std::memcpy(b, from + n - W, W);
    std::memcpy(to, a, W);
    std::memcpy(to + n - W, b, W);
}

// A short text copied without a call (most cells are a few bytes; names and notes up to 64).
__attribute__((always_inline)) inline void CopyCellBytes(char* to, const char* from, size_t n)
{
    if (n >= 8 && n <= 16) {
        CopyTwoWords<8>(to, from, n);
    } else if (n >= 4 && n < 8) {
        CopyTwoWords<4>(to, from, n);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    } else if (n <= 32) {
        CopyTwoWords<16>(to, from, n);
    } else if (n <= 64) {
        CopyTwoWords<32>(to, from, n);
    } else {
        std::memcpy(to, from, n);
    }
}
} // namespace

// ---------------------------------------------------------------- columns without a block

namespace {
uint16_t SmallEnd(const char* entry, uint32_t slot)
{
    uint16_t end = 0;
    std::memcpy(&end, entry + 2 + 2 * size_t(slot), 2);
    return end;
}
void SetSmallEnd(char* entry, uint32_t slot, uint16_t end)
{
    std::memcpy(entry + 2 + 2 * size_t(slot), &end, 2);
}
} // namespace

TGridCellStore::Column& TGridCellStore::Body(size_t col, size_t expectSlots, size_t rowsExpected)
{
    ColumnRef& ref = columns_[col];
    if (!ref.Own()) {
        auto body = std::make_unique<Column>();
        if (ref.Length()) {
            for (uint32_t slot = 0; slot < kSmallSlots; ++slot)
                if (const std::string_view text = SmallText(ref, slot); !text.empty())
                    body->Set(slot, text, expectSlots);
            smallLeft_ += ref.Length();
        }
        ref.SetOwn(body.release());
        if (SmallWorthPacking())
            PackSmall();
    }
    ref.Own()->textsToCome = textsToCome_;
    ref.Own()->rowsExpected = rowsExpected;
    if (col < bytesHints_.size() && bytesHints_[col] != 0) {
        ref.Own()->bytesHint = std::exchange(bytesHints_[col], 0);
    }
    return *ref.Own();
}

void TGridCellStore::ExpectColumnBytes(int col, size_t bytes)
{
    if (col < 0)
        return;
    if (bytesHints_.size() <= size_t(col))
        bytesHints_.resize(size_t(col) + 1);
    bytesHints_[size_t(col)] = bytes;
}

__attribute__((always_inline)) inline void TGridCellStore::FetchSmallAhead(size_t col, uint32_t slot) const
{
    // (a file of very wide records writes its columns' entries in turn, one text each, and they
    // lie too far apart to stay in the processor's cache from one record to the next: where the
    // next columns' entries start is asked for a few columns ahead, then where their texts end)
    constexpr size_t kFar = 32, kNear = 12;
    if (col + kFar < columns_.size())
        if (const ColumnRef& far = columns_[col + kFar]; far.Several())
            __builtin_prefetch(small_.Data(far.At()), 1);
    if (col + kNear < columns_.size())
        if (const ColumnRef& near = columns_[col + kNear]; near.Several()) {
            const char* const entry = small_.Data(near.At());
            const uint32_t held = static_cast<unsigned char>(entry[0]);
            if (near.Narrow()) {
                const size_t base = 4 + size_t(static_cast<unsigned char>(entry[1]));
                __builtin_prefetch(entry + base + SmallEnd(entry, 0), 1);
                __builtin_prefetch(entry + 4 + size_t(slot), 1);
                return;
            }
            const size_t base = 2 + 2 * size_t(static_cast<unsigned char>(entry[1]));
            if (held > 0 && slot >= held)
                __builtin_prefetch(entry + base + SmallEnd(entry, held - 1), 1);
            __builtin_prefetch(entry + 2 + 2 * size_t(slot), 1);
        }
}

__attribute__((always_inline)) inline bool TGridCellStore::Column::AppendNext(uint32_t slot, std::string_view text)
{
    constexpr size_t kGroupMask = (size_t(1) << kGroupBits) - 1;
    const size_t count = within.size();
    if (size_t(slot) + 1 != count || count == within.capacity() || sideBeyond != 0 || text.empty())
        return false;
    // (where the text ends starts the next group of starts: the group's start, in the room the
    // groups have)
    const bool groupStart = (count & kGroupMask) == 0;
    const size_t end = bytes.size(), size = text.size();
    if (bytes.capacity() - end < size || end + size > kPackLimit ||
        (groupStart ? groups.size() == groups.capacity() : end + size - groups.back() > kGroupReach))
        return false;
    if (groupStart) {
        groups.push_back(uint32_t(end + size));
        within.push_back(0);
    } else {
        within.push_back(uint16_t(end + size - groups.back()));
    }
    bytes.resize(end + size); // (within the room: the allocator clears nothing)
    CopyCellBytes(bytes.data() + end, text.data(), size);
    CoverRoom(bytesAhead, bytes.data(), bytes.size(), bytes.capacity());
    CoverRoom(withinAhead, within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
    return true;
}

void TGridCellStore::SetCell(size_t col, uint32_t slot, std::string_view text, size_t expectSlots)
{
    ColumnRef& ref = columns_[col];
    if (Column* const own = ref.Own(); own && !plain_ && own->AppendNext(slot, text))
        return;
    if (!ref.Own()) {
        if (slot < kSmallSlots && !PlainPaths())
            FetchSmallAhead(col, slot);
        if (text.empty() && SmallText(ref, slot).empty())
            return; // (held nowhere already)
        if (slot < kSmallSlots && SetSmall(ref, slot, std::span<const std::string_view>(&text, 1), expectSlots))
            return;
    }
    const size_t room = RoomSlots(expectSlots);
    Body(col, room, expectSlots).Set(slot, text, room);
}

size_t TGridCellStore::RoomSlots(size_t expectSlots) const
{
    return std::min(expectSlots, std::max<size_t>(kSmallSlots, kTableSlots / std::max<size_t>(columns_.size(), 1)));
}


__attribute__((always_inline)) inline bool TGridCellStore::AppendSmall(ColumnRef& ref, uint32_t first,
                                                                         const std::string_view* from, size_t n,
                                                                         size_t stride)
{
    // (each text copied as it is measured: one past the room ends the copying, and what was
    // copied stays in the room past the texts the entry holds, as the entry is made again)
    if (!ref.Several())
        return false;
    char* const entry = small_.Data(ref.At());
    const uint32_t held = static_cast<unsigned char>(entry[0]), roomFor = static_cast<unsigned char>(entry[1]);
    if (first < held || first + n > roomFor)
        return false;
    if (ref.Narrow()) {
        // (the length of each in a byte: a longer one makes the entry again)
        const size_t base = 4 + size_t(roomFor);
        const size_t limit = ref.Length() - base; // (the bytes its texts may take)
        char* const to = entry + base;
        char* const lengths = entry + 4 + size_t(first);
        // (two texts a step, their room looked at together; `out` where the next one goes)
        char* out = to + SmallEnd(entry, 0);
        const char* const stop = to + limit;
        size_t lengthBits = 0, k = 0;
        const std::string_view* text = from;
        for (; k + 2 <= n; k += 2, text += 2 * stride) {
            const size_t first = text->size(), second = text[stride].size();
            if (first + second > size_t(stop - out))
                return false;
            lengthBits |= first | second;
            CopyCellBytes(out, text->data(), first);
            out += first;
            CopyCellBytes(out, text[stride].data(), second);
            out += second;
            lengths[k] = char(first);
            lengths[k + 1] = char(second);
        }
        if (k < n) {
            const size_t size = text->size();
            if (size > size_t(stop - out))
                return false;
            lengthBits |= size;
            CopyCellBytes(out, text->data(), size);
            lengths[k] = char(size);
            out += size;
        }
        const size_t end = size_t(out - to);
        if (lengthBits > UINT8_MAX)
            return false;
        if (first > held) // (the slots skipped empty)
            std::memset(entry + 4 + size_t(held), 0, first - held);
        SetSmallEnd(entry, 0, uint16_t(end));
    } else {
        const size_t base = 2 + 2 * size_t(roomFor);
        const size_t limit = ref.Length() - base;
        char* const to = entry + base;
        size_t end = held ? SmallEnd(entry, held - 1) : 0;
        for (uint32_t slot = held; slot < first; ++slot)
            SetSmallEnd(entry, slot, uint16_t(end));
        const std::string_view* text = from;
        for (size_t k = 0; k < n; ++k, text += stride) {
            const size_t size = text->size();
            if (end + size > limit)
                return false;
            CopyCellBytes(to + end, text->data(), size);
            end += size;
            SetSmallEnd(entry, first + uint32_t(k), uint16_t(end));
        }
    }
    entry[0] = char(first + n);
    return true;
}

bool TGridCellStore::SetSmall(ColumnRef& ref, uint32_t first, std::span<const std::string_view> texts,
                              size_t expectSlots)
{
    const uint32_t held = SmallCount(ref);
    if (ref.Several() && first >= held) {
        // past the texts held: into the entry's room where it has enough
        size_t n = texts.size(), adding = 0;
        while (n > 0 && texts[n - 1].empty())
            --n;
        if (n == 0)
            return true;
        for (size_t k = 0; k < n; ++k)
            adding += texts[k].size();
        char* const entry = small_.Data(ref.At());
        const uint32_t roomFor = static_cast<unsigned char>(entry[1]);
        if (ref.Narrow()) {
            // (the lengths in a byte each; a longer text makes the entry again, as below)
            uint16_t end = SmallEnd(entry, 0);
            const size_t base = 4 + size_t(roomFor);
            bool fits = first + n <= roomFor && base + end + adding <= ref.Length();
            for (size_t k = 0; k < n && fits; ++k)
                fits = texts[k].size() <= UINT8_MAX;
            if (fits) {
                for (uint32_t k = held; k < first; ++k)
                    entry[4 + size_t(k)] = 0;
                for (size_t k = 0; k < n; ++k) {
                    if (!texts[k].empty())
                        std::memcpy(entry + base + end, texts[k].data(), texts[k].size());
                    end = uint16_t(end + texts[k].size());
                    entry[4 + size_t(first) + k] = char(texts[k].size());
                }
                SetSmallEnd(entry, 0, end);
                entry[0] = char(first + n);
                return true;
            }
        }
        uint16_t end = held && !ref.Narrow() ? SmallEnd(entry, held - 1) : 0;
        const size_t base = 2 + 2 * size_t(roomFor);
        if (!ref.Narrow() && first + n <= roomFor && base + end + adding <= ref.Length()) {
            for (uint32_t k = held; k < first; ++k)
                SetSmallEnd(entry, k, end);
            for (size_t k = 0; k < n; ++k) {
                if (!texts[k].empty())
                    std::memcpy(entry + base + end, texts[k].data(), texts[k].size());
                end = uint16_t(end + texts[k].size());
                SetSmallEnd(entry, first + uint32_t(k), end);
            }
            entry[0] = char(first + n);
            return true;
        }
    }
    // the texts the column would hold: its own up to the last that is not empty
    const auto textAt = [&](uint32_t k) {
        return k >= first && k - first < texts.size() ? texts[k - first] : SmallText(ref, k);
    };
    uint32_t count = 0;
    size_t total = 0;
    for (uint32_t k = 0, end = std::max<uint32_t>(held, first + uint32_t(texts.size())); k < end; ++k)
        if (const size_t length = textAt(k).size()) {
            if (k >= kSmallSlots)
                return false;
            count = k + 1;
            total += length;
        }
    // (a column of a table of not very many columns that the grid expects to grow past what the
    // shared block keeps takes a block of its own once it holds a few texts, rather than being
    // copied there as it grows; in a very wide one the blocks would cost more than the copies)
    if (total > kSmallMost ||
        (count > held && count > kFewSlots && expectSlots > kSmallSlots && columns_.size() <= kFewColumns))
        return false;
    if (count <= 1) {
        // the text of slot 0 alone
        const std::string_view text = textAt(0);
        if (!ref.Several() && text.size() == ref.Length()) {
            if (!text.empty())
                std::memmove(small_.Data(ref.At()), text.data(), text.size());
            return true;
        }
        smallLeft_ += ref.Length();
        ref.SetSmall(small_.Add(text), text.size());
    } else {
        // A column that grows (a file read a line at a time) takes room for the slots the grid
        // expects, or where it expects more than the entry takes (or fewer than it holds), past a
        // few slots for as many again, so that its texts are not all copied for each slot it grows
        // by (and the entries it leaves behind stay few); the texts to come are reckoned at the
        // length of those it holds past the first (a file's title above its rows is a poor
        // guess), a quarter more once such a reckoning fell short (each time it falls short the
        // entry is made again, and the old one left behind).
        uint32_t roomFor = count;
        if (count > held && expectSlots > count && expectSlots <= kSmallSlots)
            roomFor = uint32_t(expectSlots);
        else if (count > held && held >= 2)
            roomFor = std::min(kSmallSlots, 2 * count);
        size_t bytes = total;
        if (roomFor > count) {
            const size_t title = count > 1 ? textAt(0).size() : 0, samples = count > 1 ? count - 1 : 1;
            size_t more = (roomFor - count) * (total - title) / samples;
            if (held >= 2)
                more += more / 4;
            bytes = std::min(kSmallMost, total + more);
        }
        // (made aside first: the texts may lie in the entry they replace)
        smallEntry_.assign(2 + 2 * size_t(roomFor), '\0');
        smallEntry_[0] = char(count);
        smallEntry_[1] = char(roomFor);
        uint16_t end = 0;
        for (uint32_t k = 0; k < count; ++k) {
            end = uint16_t(end + textAt(k).size());
            SetSmallEnd(smallEntry_.data(), k, end);
        }
        for (uint32_t k = 0; k < count; ++k)
            smallEntry_ += textAt(k);
        smallEntry_.resize(2 + 2 * size_t(roomFor) + bytes);
        if (ref.Several() && !ref.Narrow() && smallEntry_.size() == ref.Length()) {
            std::memcpy(small_.Data(ref.At()), smallEntry_.data(), smallEntry_.size());
            return true;
        }
        smallLeft_ += ref.Length();
        ref.SetSmall(small_.Add(smallEntry_), smallEntry_.size(), true);
    }
    if (SmallWorthPacking())
        PackSmall();
    return true;
}

void TGridCellStore::ExpectTexts(int firstCol, int rows, std::span<const size_t> bytes)
{
    if (firstCol < 0 || rows <= 0 || uint32_t(rows) > kSmallSlots || slotCount_ > uint32_t(rows) || bytes.empty() ||
        PlainPaths())
        return;
    if (size_t(firstCol) + bytes.size() > columns_.size())
        columns_.resize(size_t(firstCol) + bytes.size());
    const auto taken = [&](size_t k) {
        const ColumnRef& ref = columns_[size_t(firstCol) + k];
        return bytes[k] > 0 && bytes[k] <= kSmallMost && !ref.Own() && ref.Length() == 0;
    };
    size_t total = 0;
    for (size_t k = 0; k < bytes.size(); ++k)
        if (taken(k))
            total += 4 + size_t(rows) + bytes[k];
    small_.Expect(total, 4 + size_t(rows) + kSmallMost);
    for (size_t k = 0; k < bytes.size(); ++k) {
        ColumnRef& ref = columns_[size_t(firstCol) + k];
        if (!taken(k))
            continue;
        // a narrow entry of no texts yet, with room for the rows' slots and the bytes said
        const size_t length = 4 + size_t(rows) + bytes[k];
        if (PlainPaths()) {
            smallEntry_.assign(length, '\0');
            smallEntry_[1] = char(rows);
            ref.SetSmall(small_.Add(smallEntry_), length, true, true);
            continue;
        }
        // (made in place, the room for its texts left as it is: they are written before they are
        // read, and their pages are not touched before)
        const size_t at = small_.Take(length);
        std::memset(small_.Data(at), 0, 4 + size_t(rows));
        small_.Data(at)[1] = char(rows);
        ref.SetSmall(at, length, true, true);
    }
}

void TGridCellStore::PackSmall()
{
    std::vector<std::pair<size_t, uint32_t>> held; // (place, column), in the order they lie
    for (size_t col = 0; col < columns_.size(); ++col)
        if (const ColumnRef& ref = columns_[col]; !ref.Own() && ref.Length() > 0)
            held.emplace_back(ref.At(), uint32_t(col));
    std::sort(held.begin(), held.end());
    // (each entry goes to a place at or before its own: one in the same piece lies after what
    // went before it, one in a later piece lies past the start of any piece before it)
    size_t to = 0;
    for (const auto& [at, col] : held) {
        ColumnRef& ref = columns_[col];
        const size_t length = ref.Length();
        to = SmallTexts::Fit(to, length);
        if (to != at)
            std::memmove(small_.Data(to), small_.Data(at), length);
        ref.SetSmall(to, length, ref.Several(), ref.Narrow());
        to += length;
    }
    small_.Cut(to);
    smallLeft_ = 0;
}

// ---------------------------------------------------------------- a column

void TGridCellStore::Column::Set(uint32_t slot, std::string_view text, size_t expectSlots)
{
    const uint32_t packed = Packed();
    if (slot < packed) {
        if (movedCount == 0 || !Moved(slot)) {
            const uint32_t at = Start(slot);
            const uint32_t length = Start(slot + 1) - at;
            if (length == text.size()) {
                if (length > 0)
                    std::memcpy(bytes.data() + at, text.data(), length);
                return;
            }
            MarkMoved(slot);
        }
        if (text.empty())
            side.erase(slot);
        else
            side[slot].assign(text.data(), text.size());
    } else if (sideBeyond == 0 && bytes.size() + text.size() <= kPackLimit) {
        // past the packed slots (all empty): appended, the slots between left empty
        if (text.empty())
            return;
        if (within.empty()) {
            // room for the slots the grid expects, taken once (pages are touched only as the
            // texts come); for their texts at about this one's length, up to a first stretch:
            // one text is a poor guess (a file's header above its rows), so the block's room
            // for all is reckoned once that stretch is full from the texts it holds
            const size_t room = std::max(expectSlots, size_t(slot) + 1) + 1;
            within.reserve(room);
            groups.reserve((room >> kGroupBits) + 1);
            bytes.reserve(std::min({room * (text.size() + text.size() / 4 + 2), kFirstBytes, kPackLimit}));
            AddStart(0);
        }
        // (a start equal to the last one always fits)
        const uint32_t end = uint32_t(bytes.size());
        RoomForStarts(size_t(slot) + 2, expectSlots);
        while (within.size() <= slot)
            AddStart(end);
        if (AddStart(uint32_t(end + text.size()))) {
            Reserve(slot, text.size(), expectSlots);
            bytes.resize(size_t(end) + text.size()); // (within the room: the allocator clears nothing)
            CopyCellBytes(bytes.data() + end, text.data(), text.size());
            CoverRoom(bytesAhead, bytes.data(), bytes.size(), bytes.capacity());
            CoverRoom(withinAhead, within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
        } else {
            // too far from its group's start for the block: an empty place there
            AddStart(end);
            MarkMoved(slot);
            side.emplace(slot, std::string(text));
        }
        return;
    } else {
        const auto it = side.find(slot);
        if (text.empty()) {
            if (it != side.end()) {
                side.erase(it);
                --sideBeyond;
            }
            return;
        }
        if (it == side.end()) {
            side.emplace(slot, std::string(text));
            ++sideBeyond;
        } else {
            it->second.assign(text.data(), text.size());
        }
    }
    if (side.size() > kSideFloor && side.size() > size_t(Packed()) / 8 && side.size() > 2 * sideKept)
        Pack();
}

void TGridCellStore::Column::Reserve(uint32_t slot, size_t adding, size_t expectSlots)
{
    if (bytes.capacity() - bytes.size() >= adding)
        return;
    // room for the texts still to come at the length of those so far, an eighth more, and at
    // least half as much again as there was: a column grows by a few copies whatever its first
    // texts were
    const size_t room = RoomPastShare(size_t(slot) + 1, expectSlots, std::max(expectSlots, size_t(slot) + 1));
    // (at the bytes a slot holds so far, not rounded up to a whole byte: a column of ten-byte
    // dates would take a tenth more room than its texts, in pages the system clears)
    const size_t held = bytes.size() + adding, filled = size_t(slot) + 1;
    const double perSlot = double(held) / double(filled);
    const size_t more = size_t(perSlot * double((room - std::min(room, size_t(slot))) + room / 16)) + 64;
    // (no more than the store's bound on what is still to come: a first field of many lines is no
    // guide to the rows below it)
    const size_t reckoned = std::min(held + more, held + std::min(textsToCome, kPackLimit));
    // (a column that outgrows the room it was said to need takes the room reckoned from all its
    // texts so far, not half as much again: that room fell short by a few texts, most likely
    // near the end of the file, where half again is held in large pages for good)
    size_t want = std::exchange(roomHinted, false) ? reckoned : std::max(reckoned, bytes.capacity() + bytes.capacity() / 2);
    // (a column said to hold so many bytes takes that room the first time it grows, if its texts
    // fit: once they outgrow it, it grows as reckoned)
    if (const size_t hint = std::exchange(bytesHint, 0); hint >= held) {
        // (a room said to be needed of a little less than the regions' least comes from them
        // all the same: from the heap it lay in small pages, a fault each, where a column grown
        // from a first room to a sixteenth more than reckoned came out over the least; a file of
        // 40 numeric columns of 250 KB each opened half as slow again)
        want = hint > kArenaLeast / 2 ? std::max(hint, kArenaLeast) : hint;
        roomHinted = true;
    }
    // (the texts so far copied into pages made ready first, not into a fresh block faulted in a
    // page at a time under the copy)
    std::vector<char, TColumnRoomAllocator<char>> grown;
    grown.reserve(std::min(want, kPackLimit));
    CoverRoom(bytesAhead, grown.data(), bytes.size() + adding, grown.capacity());
    // (in one copy: the allocator's construction of each byte would take them one at a time)
    grown.resize(bytes.size());
    if (!bytes.empty())
        std::memcpy(grown.data(), bytes.data(), bytes.size());
    bytes.swap(grown);
}

size_t TGridCellStore::Column::RoomPastShare(size_t held, size_t expectSlots, size_t least) const
{
    // (a column past its share of the table's room grows to the rows expected in a copy or two,
    // not by half as much again each time: a file of ten million records would copy each of its
    // columns' texts five times over, into fresh pages the system clears each time; up to four
    // times what it holds, as the rows expected may be a file's lines rather than its records)
    if (held < expectSlots || rowsExpected <= held)
        return least;
    return std::max(least, std::min(rowsExpected, 4 * held));
}

void TGridCellStore::Column::RoomForStarts(size_t count, size_t expectSlots)
{
    if (within.capacity() >= count)
        return;
    const size_t room = RoomPastShare(count - 1, expectSlots, std::max(count, 2 * within.capacity())) + 1;
    // (in one copy: the allocator's construction of each start would take them one at a time)
    std::vector<uint16_t, TColumnRoomAllocator<uint16_t>> grown;
    grown.reserve(room);
    grown.resize(within.size());
    if (!within.empty())
        std::memcpy(grown.data(), within.data(), within.size() * sizeof(uint16_t));
    within.swap(grown);
    groups.reserve((room >> kGroupBits) + 1);
}

__attribute__((always_inline)) inline size_t TGridCellStore::Column::CopyWithinReach(const std::string_view* from,
                                                                                    size_t n, size_t stride,
                                                                                    size_t j, size_t at)
{
    constexpr size_t kGroupMask = (size_t(1) << kGroupBits) - 1;
    uint16_t* const starts = within.data();
    // (where each text ends is kept from its group's start, where the group's texts are copied:
    // that is the start written)
    char* const base = bytes.data();
    size_t group = groups.back(), past = at - group;
    // (`text` the k-th text, stepped by the stride)
    const std::string_view* text = from;
    size_t k = 0;
    while (k < n) {
        if ((j & kGroupMask) == 0) {
            // the first start of a group: where the group starts
            const size_t size = text->size();
            CopyCellBytes(base + group + past, text->data(), size);
            text += stride;
            group += past + size;
            past = 0;
            groups.push_back(uint32_t(group));
            starts[j] = 0;
            ++k;
            ++j;
        }
        // (the rest of the group without a look at where a group starts)
        const size_t stop = std::min(n, k + ((kGroupMask + 1 - (j & kGroupMask)) & kGroupMask));
        char* const to = base + group;
        // (two texts a step: the step's count and its two pointers' moves are shared)
        for (; k + 2 <= stop; k += 2, j += 2, text += 2 * stride) {
            const size_t first = text->size(), second = text[stride].size();
            CopyCellBytes(to + past, text->data(), first);
            past += first;
            starts[j] = uint16_t(past);
            CopyCellBytes(to + past, text[stride].data(), second);
            past += second;
            starts[j + 1] = uint16_t(past);
        }
        if (k < stop) {
            const size_t size = text->size();
            CopyCellBytes(to + past, text->data(), size);
            text += stride;
            past += size;
            starts[j] = uint16_t(past);
            ++k;
            ++j;
        }
    }
    return group + past;
}

namespace {
// The sum of the sizes of from[0], from[stride], ... (n of them), four sums at once (each an add
// of a size in memory).
__attribute__((always_inline)) inline size_t SumOfSizes(const std::string_view* from, size_t n, size_t stride)
{
    size_t a = 0, b = 0, c = 0, d = 0, k = 0;
    for (; k + 4 <= n; k += 4) {
        a += from[k * stride].size();
        b += from[(k + 1) * stride].size();
        c += from[(k + 2) * stride].size();
        d += from[(k + 3) * stride].size();
    }
    for (; k < n; ++k)
        a += from[k * stride].size();
    return a + b + c + d;
}
} // namespace

bool TGridCellStore::Column::AppendFitting(uint32_t slot, const std::string_view* from, size_t n, size_t stride)
{
    if (within.empty() || size_t(slot) + 1 < within.size() || sideBeyond != 0)
        return false;
    // (empty texts at the end stay past the packed slots, as Set leaves them: a run of them alone
    // leaves the column as it is)
    while (n > 0 && from[(n - 1) * stride].empty())
        --n;
    if (n == 0)
        return true;
    // (the slots between the packed ones and the run's first, empty, take the start of the next)
    size_t gap = size_t(slot) + 1 - within.size();
    if (within.capacity() - within.size() < gap + n)
        return false;
    const size_t total = SumOfSizes(from, n, stride);
    const size_t end = bytes.size();
    if (bytes.capacity() - end < total || end + total - groups.back() > kGroupReach || end + total > kPackLimit)
        return false;
    bytes.resize(end + total);
    CoverRoom(bytesAhead, bytes.data(), bytes.size(), bytes.capacity());
    size_t j = within.size();
    within.resize(j + gap + n);
    CoverRoom(withinAhead, within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
    // (as AddStart writes them: each within reach of its group's start, as the run's end is)
    constexpr size_t kGroupMask = (size_t(1) << kGroupBits) - 1;
    for (; gap > 0; --gap, ++j) {
        if ((j & kGroupMask) == 0) {
            groups.push_back(uint32_t(end));
            within[j] = 0;
        } else {
            within[j] = uint16_t(end - groups.back());
        }
    }
    CopyWithinReach(from, n, stride, j, end);
    return true;
}

size_t TGridCellStore::Column::Append(uint32_t slot, std::span<const std::string_view> texts, size_t expectSlots)
{
    size_t i = 0;
    const size_t n = texts.size();
    // (the first text of a column takes its room, as Set reckons it)
    for (; i < n && within.empty(); ++i) {
        if (slot + i < Packed() || sideBeyond != 0)
            return i;
        Set(uint32_t(slot + i), texts[i], expectSlots);
    }
    size_t total = 0;
    if (PlainPaths()) {
        for (size_t k = i; k < n; ++k)
            total += texts[k].size();
    } else {
        total = SumOfSizes(texts.data() + i, n - i, 1);
    }
    if (i == n || slot + i < Packed() || sideBeyond != 0 || bytes.size() + total > kPackLimit)
        return i;
    // (empty texts at the end stay past the packed slots, as Set leaves them)
    size_t m = n;
    while (m > i && texts[m - 1].empty())
        --m;
    const uint32_t first = uint32_t(slot + i), last = uint32_t(slot + m - 1);
    Reserve(last, total, expectSlots);
    RoomForStarts(size_t(last) + 2, expectSlots);
    const uint32_t end = uint32_t(bytes.size());
    // (a start equal to the last one always fits)
    while (within.size() <= first)
        AddStart(end);
    bytes.resize(size_t(end) + total);
    CoverRoom(bytesAhead, bytes.data(), bytes.size(), bytes.capacity());
    char* const base = bytes.data();
    size_t at = end;
    // (the starts written into room made for them at once, as AddStart writes them; a text too far
    // from its group's start ends the run, the rest taken one at a time)
    size_t k = i;
    constexpr size_t kGroupMask = (size_t(1) << kGroupBits) - 1;
    if (!PlainPaths() && size_t(end) + total - groups.back() <= kGroupReach) {
        // (the run ends within reach of the last group's start, so every start in it lies within
        // reach of its own group's: none is looked at)
        const size_t j = within.size();
        within.resize(j + (m - i));
        CoverRoom(withinAhead, within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
        at = CopyWithinReach(texts.data() + k, m - k, 1, j, at);
        k = m;
    } else {
        size_t j = within.size();
        within.resize(j + (m - i));
        CoverRoom(withinAhead, within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
        uint16_t* const starts = within.data();
        uint32_t group = groups.empty() ? 0 : groups.back();
        bool tooFar = false;
        while (k < m && !tooFar) {
            if ((j & kGroupMask) == 0) {
                // the first start of a group: where the group starts
                const std::string_view text = texts[k];
                const uint32_t start = uint32_t(at + text.size());
                groups.push_back(start);
                group = start;
                starts[j] = 0;
                CopyCellBytes(base + at, text.data(), text.size());
                at += text.size();
                ++k;
                ++j;
            }
            // (the rest of the group without a look at where a group starts)
            const size_t stop = std::min(m, k + (kGroupMask + 1 - (j & kGroupMask)) % (kGroupMask + 1));
            for (; k < stop; ++k, ++j) {
                const std::string_view text = texts[k];
                const uint32_t start = uint32_t(at + text.size());
                if (start - group > kGroupReach) {
                    tooFar = true;
                    break;
                }
                starts[j] = uint16_t(start - group);
                CopyCellBytes(base + at, text.data(), text.size());
                at += text.size();
            }
        }
        within.resize(j);
    }
    for (; k < m; ++k) {
        const std::string_view text = texts[k];
        if (AddStart(uint32_t(at + text.size()))) {
            CopyCellBytes(base + at, text.data(), text.size());
            at += text.size();
        } else {
            // too far from its group's start for the block: an empty place there
            const uint32_t s = uint32_t(slot + k);
            AddStart(uint32_t(at));
            MarkMoved(s);
            side.emplace(s, std::string(text));
        }
    }
    bytes.resize(at);
    CoverRoom(withinAhead, within.data(), within.size() * sizeof(uint16_t), within.capacity() * sizeof(uint16_t));
    if (side.size() > kSideFloor && side.size() > size_t(Packed()) / 8 && side.size() > 2 * sideKept)
        Pack();
    return n;
}

void TGridCellStore::Column::Pack()
{
    size_t end = Packed();
    size_t total = 0;
    for (const auto& [slot, text] : side) {
        end = std::max(end, size_t(slot) + 1);
        total += text.size();
    }
    total += bytes.size();
    Column fresh;
    // texts that would take the block past its limit, or their group's starts too far
    std::unordered_map<uint32_t, std::string> kept;
    if (end > 0) {
        fresh.within.reserve(end + 1);
        fresh.groups.reserve((end >> kGroupBits) + 1);
        fresh.bytes.reserve(std::min(total, kPackLimit));
        fresh.AddStart(0);
        for (size_t s = 0; s < end; ++s) {
            const std::string_view text = Text(uint32_t(s));
            const size_t at = fresh.bytes.size();
            if (at + text.size() > kPackLimit || !fresh.AddStart(uint32_t(at + text.size()))) {
                kept.emplace(uint32_t(s), std::string(text));
                fresh.AddStart(uint32_t(at));
            } else {
                fresh.bytes.resize(at + text.size()); // (within the room taken for all)
                CopyCellBytes(fresh.bytes.data() + at, text.data(), text.size());
            }
        }
    }
    groups.swap(fresh.groups);
    within.swap(fresh.within);
    bytes.swap(fresh.bytes);
    moved = std::vector<uint64_t>();
    movedCount = 0;
    for (const auto& entry : kept)
        MarkMoved(entry.first);
    side.swap(kept);
    sideBeyond = 0;
    sideKept = side.size();
}

void TGridCellStore::Column::SetObject(uint32_t slot, TObject* object)
{
    if (slot >= objects.size()) {
        if (!object)
            return;
        objects.resize(std::max(size_t(slot) + 1, objects.size() + objects.size() / 2));
    }
    TObject*& place = objects[slot];
    if (place && !object)
        --objectCount;
    else if (!place && object)
        ++objectCount;
    place = object;
    if (objectCount == 0)
        objects = std::vector<TObject*>();
}

// ---------------------------------------------------------------- slots

uint32_t TGridCellStore::NewSlot()
{
    if (!free_.empty()) {
        const uint32_t slot = free_.back();
        free_.pop_back();
        if (slot < keys_.size())
            keys_[slot] = 0;
        return slot;
    }
    if (slotCount_ == kNoSlot)
        throw std::length_error("Grid store full");
    return slotCount_++;
}

void TGridCellStore::GrowRows(size_t count)
{
    if (rows_.size() >= count)
        return;
    ++rowsVersion_;
    if (count > rows_.capacity())
        rows_.reserve(std::max(count, rows_.capacity() + rows_.capacity() / 2));
    // (the rows' slots are written at once: their pages made ready first, in a call or two rather
    // than a fault each; the many rows a file's reading makes take some 200)
    rowsAhead_.Cover(rows_.data(), count * sizeof(uint32_t), rows_.capacity() * sizeof(uint32_t));
    // (with no slot free to use again, the fresh slots follow one another, none with a key:
    // written in one go)
    if (free_.empty() && keys_.size() <= slotCount_ && count - rows_.size() <= size_t(kNoSlot - slotCount_) &&
        !PlainPaths()) {
        const size_t from = rows_.size();
        rows_.resize(count);
        uint32_t* const at = rows_.data();
        uint32_t next = slotCount_;
        size_t r = from;
        if (count - from >= 4) {
            // (four slots a step, in two words of two: each word's slots rise by four a step)
            const auto pair = [](uint32_t low) { return uint64_t(low) | uint64_t(low + 1) << 32; };
            constexpr uint64_t kStep = uint64_t(4) | uint64_t(4) << 32;
            uint64_t a = pair(next), b = pair(next + 2);
            for (; r + 4 <= count; r += 4, a += kStep, b += kStep) {
                std::memcpy(at + r, &a, 8);
                std::memcpy(at + r + 2, &b, 8);
            }
            next = uint32_t(a);
        }
        for (; r < count; ++r)
            at[r] = next++;
        // (rows whose slots were found to follow one another just before these go on to them)
        const bool goesOn = followVersion_ + 1 == rowsVersion_ && followEnd_ == from && from > 0 &&
                            at[from - 1] + 1 == slotCount_;
        if (!goesOn)
            followFirst_ = from;
        followEnd_ = count;
        followVersion_ = rowsVersion_;
        slotCount_ = next;
        return;
    }
    while (rows_.size() < count)
        rows_.push_back(NewSlot());
}

void TGridCellStore::ClearObjects(uint32_t slot)
{
    for (ColumnRef& ref : columns_)
        if (ref.Own() && ref.Own()->objectCount > 0)
            ref.Own()->SetObject(slot, nullptr);
}

void TGridCellStore::ReleaseSlots(std::span<const uint32_t> released)
{
    std::vector<uint32_t> gone;
    gone.reserve(released.size());
    for (const uint32_t slot : released)
        if (slot != kNoSlot && slot < slotCount_) {
            gone.push_back(slot);
            free_.push_back(slot);
            if (slot < keys_.size())
                keys_[slot] = 0;
        }
    if (gone.empty())
        return;
    if (free_.size() == slotCount_) {
        // nothing held any more: the columns start again from their first slot
        for (ColumnRef& ref : columns_)
            ref = ColumnRef();
        small_ = SmallTexts();
        smallLeft_ = 0;
        free_.clear();
        keys_.clear();
        slotCount_ = 0;
        return;
    }
    std::array<bool, kSmallSlots> smallGone{};
    uint32_t smallFirst = kSmallSlots;
    for (const uint32_t slot : gone)
        if (slot < kSmallSlots) {
            smallGone[slot] = true;
            smallFirst = std::min(smallFirst, slot);
        }
    std::vector<std::string_view> kept;
    for (size_t col = 0; col < columns_.size(); ++col) {
        ColumnRef& ref = columns_[col];
        if (!ref.Own()) {
            // the column's texts written again once, those of the slots let go empty
            const uint32_t held = SmallCount(ref);
            bool holds = false;
            for (uint32_t slot = smallFirst; slot < held && !holds; ++slot)
                holds = smallGone[slot] && !SmallText(ref, slot).empty();
            if (!holds)
                continue;
            kept.assign(held, std::string_view());
            for (uint32_t slot = 0; slot < held; ++slot)
                if (!smallGone[slot])
                    kept[slot] = SmallText(ref, slot);
            if (!SetSmall(ref, 0, kept, 0)) // (fewer texts than it held fit where those did)
                for (const uint32_t slot : gone)
                    if (slot < kSmallSlots)
                        SetCell(col, slot, {}, 0);
            continue;
        }
        Column& column = *ref.Own();
        for (const uint32_t slot : gone) {
            if (!column.Text(slot).empty())
                column.Set(slot, {}, 0);
            if (column.objectCount > 0)
                column.SetObject(slot, nullptr);
        }
    }
}

uint32_t TGridCellStore::CopySlot(const TGridCellStore& from, uint32_t slot)
{
    const uint32_t to = NewSlot();
    if (const uint64_t key = from.SlotKey(slot)) {
        if (keys_.size() <= to)
            keys_.resize(size_t(to) + 1, 0);
        keys_[to] = key;
    }
    for (int c = 0; c < from.Cols(); ++c) {
        const std::string_view text = from.SlotText(c, slot);
        if (text.empty())
            continue;
        if (size_t(c) >= columns_.size())
            columns_.resize(size_t(c) + 1);
        SetCell(size_t(c), to, text, 0);
    }
    return to;
}

// ---------------------------------------------------------------- cells

// (flattened: the block's growth within its room and the test of its pages made ready are calls
// otherwise, three a cell)
__attribute__((flatten)) bool TGridCellStore::AppendText(int col, int row, std::string_view text)
{
    if (size_t(col) >= columns_.size() || size_t(row) >= rows_.size() || plain_)
        return false;
    Column* const own = columns_[size_t(col)].Own();
    return own && own->AppendNext(rows_[size_t(row)], text);
}

void TGridCellStore::SetText(int col, int row, std::string_view text, int expectRows)
{
    if (col < 0 || row < 0)
        return;
    if (size_t(row) >= rows_.size()) {
        if (text.empty())
            return;
        if (expectRows > row && rows_.capacity() < size_t(expectRows))
            rows_.reserve(size_t(expectRows));
        GrowRows(size_t(row) + 1);
    }
    if (size_t(col) >= columns_.size()) {
        if (text.empty())
            return;
        columns_.resize(size_t(col) + 1);
    }
    SetCell(size_t(col), rows_[size_t(row)], text, size_t(std::max(expectRows, 0)));
}

bool TGridCellStore::RowsFollow(size_t first, size_t count)
{
    const uint32_t slot = rows_[first];
    bool follow = true;
    if (plain_) {
        for (size_t k = 1; k < count && follow; ++k)
            follow = rows_[first + k] == slot + k;
        return follow;
    }
    if (followVersion_ == rowsVersion_ && first >= followFirst_ && first + count <= followEnd_)
        return true;
    // (eight rows compared at once, in a few instructions rather than ten a row)
    const uint32_t* const at = rows_.data() + first;
    size_t k = 0;
    for (; k + 8 <= count && follow; k += 8) {
        uint32_t differ = 0;
        for (size_t j = 0; j < 8; ++j)
            differ |= at[k + j] ^ (slot + uint32_t(k + j));
        follow = differ == 0;
    }
    for (; k < count && follow; ++k)
        follow = at[k] == slot + k;
    if (follow) {
        followVersion_ = rowsVersion_;
        followFirst_ = first;
        followEnd_ = first + count;
    }
    return follow;
}

void TGridCellStore::SetTexts(int col, int firstRow, std::span<const std::string_view> texts, int expectRows)
{
    if (col < 0 || firstRow < 0)
        return;
    // (first the run of a very wide table read a few rows at a time: a column without a block of
    // its own, written past its texts over rows already found to hold slots that follow one
    // another, costs a few instructions before its texts are copied)
    // (the plain paths never find rows to follow one another ahead: followVersion_ is kept for
    // the fast ones)
    if (texts.size() > 1 && !texts.back().empty() && size_t(col) < columns_.size() &&
        followVersion_ == rowsVersion_ && size_t(firstRow) >= followFirst_ &&
        size_t(firstRow) + texts.size() <= followEnd_) {
        ColumnRef& ref = columns_[size_t(col)];
        const uint32_t slot = rows_[size_t(firstRow)];
        if (!ref.Own() && slot < kSmallSlots) {
            FetchSmallAhead(size_t(col), slot);
            if (AppendSmall(ref, slot, texts.data(), texts.size(), 1))
                return;
        }
    }
    // (then a run past the texts of a column's own block, where the rows are made and hold slots
    // that follow one another, and it fits the block's room: a stretch of records written a tile
    // of rows at a time writes most of its runs so)
    const size_t n = texts.size();
    if (!plain_ && n > 0 && size_t(col) < columns_.size() && size_t(firstRow) + n <= rows_.size())
        if (Column* const column = columns_[size_t(col)].Own())
            if (((followVersion_ == rowsVersion_ && size_t(firstRow) >= followFirst_ &&
                  size_t(firstRow) + n <= followEnd_) ||
                 RowsFollow(size_t(firstRow), n)) &&
                column->AppendFitting(rows_[size_t(firstRow)], texts.data(), n, 1))
                return;
    SetTextsInTurn(col, firstRow, texts, expectRows);
}

void TGridCellStore::SetRecordTexts(int firstCol, int firstRow, size_t fields, std::span<const std::string_view> texts,
                                    int expectRows)
{
    if (firstCol < 0 || firstRow < 0 || fields == 0)
        return;
    const size_t count = texts.size() / fields;
    if (count == 0)
        return;
    // (the columns are made, the rows too and found to hold slots that follow one another: else
    // the columns' texts are gathered, and the first column so written makes the rows; once so,
    // a column's writing leaves it so)
    const auto ready = [&] {
        return !plain_ && size_t(firstCol) + fields <= columns_.size() && size_t(firstRow) + count <= rows_.size() &&
               ((followVersion_ == rowsVersion_ && size_t(firstRow) >= followFirst_ &&
                 size_t(firstRow) + count <= followEnd_) ||
                RowsFollow(size_t(firstRow), count));
    };
    bool fits = ready();
    // (records past the rows made: the rows made at once, up to the last record that holds a text,
    // as the first columns written in turn would make them, so that every column is copied from
    // where the records lie)
    if (!fits && !plain_ && size_t(firstCol) + fields <= columns_.size() && size_t(firstRow) + count > rows_.size()) {
        size_t k = count;
        while (k > 0 && std::all_of(texts.begin() + (k - 1) * fields, texts.begin() + k * fields,
                                    [](std::string_view text) { return text.empty(); }))
            --k;
        const size_t lastRow = size_t(firstRow) + k - 1;
        if (k > 0 && lastRow >= rows_.size()) {
            if (expectRows > 0 && size_t(expectRows) > lastRow && rows_.capacity() < size_t(expectRows))
                rows_.reserve(size_t(expectRows));
            GrowRows(lastRow + 1);
            fits = ready();
        }
    }
    gathered_.resize(count);
    const std::string_view* const last = texts.data() + (count - 1) * fields;
    for (size_t f = 0; f < fields; ++f) {
        const size_t col = size_t(firstCol) + f;
        if (fits) {
            // (a column's texts copied from where the records lie: into its own block, or past
            // its texts in the shared block, as SetTexts would)
            ColumnRef& ref = columns_[col];
            const uint32_t slot = rows_[size_t(firstRow)];
            if (Column* const column = ref.Own()) {
                if (column->AppendFitting(slot, texts.data() + f, count, fields))
                    continue;
            } else if (slot < kSmallSlots) {
                FetchSmallAhead(col, slot);
                if (count > 1 && !last[f].empty() && AppendSmall(ref, slot, texts.data() + f, count, fields))
                    continue;
            }
        }
        const std::string_view* from = texts.data() + f;
        for (size_t k = 0; k < count; ++k, from += fields)
            gathered_[k] = *from;
        SetTexts(int(col), firstRow, std::span<const std::string_view>(gathered_.data(), count), expectRows);
        if (!fits)
            fits = ready();
    }
}

void TGridCellStore::SetTextsInTurn(int col, int firstRow, std::span<const std::string_view> texts, int expectRows)
{
    size_t last = texts.size();
    while (last > 0 && texts[last - 1].empty())
        --last;
    size_t done = 0;
    if (last > 0) {
        // the rows made and the column added as SetText makes them, for the last text that is
        // not empty
        const size_t lastRow = size_t(firstRow) + last - 1;
        if (lastRow >= rows_.size()) {
            if (expectRows > 0 && size_t(expectRows) > lastRow && rows_.capacity() < size_t(expectRows))
                rows_.reserve(size_t(expectRows));
            GrowRows(lastRow + 1);
        }
        if (size_t(col) >= columns_.size())
            columns_.resize(size_t(col) + 1);
        // rows whose slots follow one another (as a table just filled has them) are appended in
        // one go past the column's packed slots
        const uint32_t slot = rows_[size_t(firstRow)];
        const bool consecutive = last > 1 && RowsFollow(size_t(firstRow), last);
        const size_t expectSlots = size_t(std::max(expectRows, 0));
        // (a single text as SetText writes it: it may go to the shared block)
        ColumnRef& ref = columns_[size_t(col)];
        if (!ref.Own() && slot < kSmallSlots && !plain_)
            FetchSmallAhead(size_t(col), slot);
        if (consecutive && !ref.Own() && slot < kSmallSlots &&
            ((!plain_ && AppendSmall(ref, slot, texts.data(), last, 1)) ||
             SetSmall(ref, slot, texts.first(last), expectSlots)))
            done = last;
        else if (consecutive)
            done = Body(size_t(col), RoomSlots(expectSlots), expectSlots)
                       .Append(slot, texts.first(last), RoomSlots(expectSlots));
    }
    for (size_t k = done; k < texts.size(); ++k)
        SetText(col, firstRow + int(k), texts[k], expectRows);
}

void TGridCellStore::FetchCells(const std::vector<int>& cols, const std::vector<int>& rows) const
{
    const auto eachCell = [&](const auto& fetch) {
        for (const int col : cols) {
            if (col < 0 || size_t(col) >= columns_.size() || !columns_[size_t(col)].Own())
                continue;
            const Column& column = *columns_[size_t(col)].Own();
            const uint32_t packed = column.Packed();
            for (const int row : rows)
                if (row >= 0 && size_t(row) < rows_.size() && rows_[size_t(row)] < packed)
                    fetch(column, rows_[size_t(row)]);
        }
    };
    eachCell([](const Column& column, uint32_t slot) {
        __builtin_prefetch(&column.within[slot]);
        __builtin_prefetch(&column.groups[slot >> Column::kGroupBits]);
    });
    eachCell([](const Column& column, uint32_t slot) { __builtin_prefetch(column.bytes.data() + column.Start(slot)); });
}

void TGridCellStore::ForEachText(int col, int first, int last,
                                 const std::function<void(int row, std::string_view text)>& visit,
                                 std::span<int32_t> room) const
{
    first = std::max(first, 0);
    const int stored = std::min(last, Rows() - 1);
    if (first <= stored) {
        const size_t count = size_t(stored - first + 1);
        const auto from = rows_.begin() + first, to = rows_.begin() + stored + 1;
        if (col < 0 || size_t(col) >= columns_.size() || count < size_t(slotCount_) / 4 || std::is_sorted(from, to)) {
            // few of the column's slots, or rows in the order of their slots: read where they lie
            for (int r = first; r <= stored; ++r)
                visit(r, Text(col, r));
        } else {
            // the row of each slot from the lowest of the rows' slots to the highest, in `room`
            // where it fits
            const auto [low, high] = std::minmax_element(from, to);
            const size_t span = size_t(*high - *low) + 1;
            const uint32_t base = *low;
            TGridsVector<int32_t> own;
            if (room.size() < span)
                own.resize(span);
            const std::span<int32_t> rowOf = room.size() < span ? std::span<int32_t>(own) : room.first(span);
            std::fill(rowOf.begin(), rowOf.end(), -1);
            for (int r = first; r <= stored; ++r)
                rowOf[rows_[size_t(r)] - base] = r;
            // (the column is looked up for every slot: a visit may write to the store)
            for (size_t at = 0; at < span; ++at)
                if (rowOf[at] >= 0)
                    visit(rowOf[at], SlotText(col, uint32_t(base + at)));
        }
    }
    for (int r = std::max(first, stored + 1); r <= last; ++r)
        visit(r, {});
}

uint32_t TGridCellStore::Column::SlotAt(uint32_t at, size_t& group) const
{
    // the last group starting at or before `at` (from `group` on: a few steps ahead, else by
    // halving what lies beyond), then the last slot of it that does
    // (finds close together: two steps taken without a branch, as the next group or the one
    // after it is where the next find most often lies)
    const size_t lastGroup = groups.size() - 1;
    group += group < lastGroup && groups[group + 1] <= at;
    group += group < lastGroup && groups[group + 1] <= at;
    if (group < lastGroup && groups[group + 1] <= at) {
        size_t step = 0;
        while (group < lastGroup && groups[group + 1] <= at && ++step < 8)
            ++group;
        if (step == 8)
            group = size_t(std::upper_bound(groups.begin() + long(group), groups.end(), at) - groups.begin()) - 1;
    }
    const size_t from = group << kGroupBits;
    constexpr size_t kGroup = size_t(1) << kGroupBits;
    // (past 64 KB within the group's last text: every start of the group lies before it)
    const uint32_t offset = std::min<uint32_t>(at - groups[group], UINT16_MAX);
    static_assert(kGroup == 32);
    if (from + kGroup <= within.size())
        return uint32_t(from) + KernelSlotInGroup(KernelPath(), within.data() + from, uint16_t(offset));
    const size_t to = std::min(within.size(), from + kGroup);
    uint32_t before = 0;
    for (size_t i = from + 1; i < to; ++i)
        before += within[i] <= offset;
    return uint32_t(from + before);
}

std::vector<char> TGridCellStore::RowsHolding(int col, int first, int last,
                                              const std::vector<std::pair<std::string_view, bool>>& needles) const
{
    std::vector<char> holds(size_t(std::max(last - first + 1, 0)), 0);
    first = std::max(first, 0);
    const int stored = std::min(last, Rows() - 1);
    if (col < 0 || size_t(col) >= columns_.size() || first > stored || holds.empty())
        return holds;
    if (!columns_[size_t(col)].Own()) {
        // at most its first few slots hold texts: found in them alone
        char found[kSmallSlots] = {};
        for (uint32_t slot = 0; slot < kSmallSlots; ++slot) {
            const std::string_view text = ColumnText(size_t(col), slot);
            for (size_t n = 0; n < needles.size() && n < 8 && !text.empty(); ++n) {
                const std::string_view needle = needles[n].first;
                if (needles[n].second ? text.starts_with(needle) : text.find(needle) != std::string_view::npos)
                    found[slot] = char(found[slot] | (1 << n));
            }
        }
        for (int r = first; r <= stored; ++r)
            if (rows_[size_t(r)] < kSmallSlots)
                holds[size_t(r - first)] = found[rows_[size_t(r)]];
        return holds;
    }
    const Column& column = *columns_[size_t(col)].Own();
    const TKernelPath path = KernelPath();
    // found by slot, in the order of the block, then handed to the rows: a bit a slot for each
    // needle, made at its first find (an eighth of a byte a slot instead of a byte)
    std::vector<std::vector<uint64_t>> bySlot(std::min<size_t>(needles.size(), 8));
    auto mark = [&](std::vector<uint64_t>& bits, uint32_t slot) {
        if (bits.empty())
            bits.assign((size_t(slotCount_) + 63) / 64, 0);
        bits[slot >> 6] |= uint64_t(1) << (slot & 63);
    };
    size_t group = 0; // of the last find (the finds of a needle rise)
    const char* begin = column.bytes.data();
    const uint32_t packed = std::min<uint32_t>(column.Packed(), slotCount_);
    const char* end = begin + (packed ? column.Start(packed) : 0);
    // the needles after the first begin with at most three bytes: the first one's scan looks
    // out for those bytes as it goes, and they are looked for only in the stretches it saw them
    // in (rising, apart)
    char watch[3] = {};
    size_t watched = 0;
    bool lookOut = needles.size() > 1 && !needles[0].first.empty();
    for (size_t n = 1; n < needles.size() && n < 8 && lookOut; ++n) {
        const std::string_view needle = needles[n].first;
        lookOut = !needle.empty();
        if (lookOut && std::find(watch, watch + watched, needle[0]) == watch + watched) {
            lookOut = watched < 3;
            if (lookOut)
                watch[watched++] = needle[0];
        }
    }
    for (size_t k = watched; lookOut && k < 3; ++k)
        watch[k] = watch[0];
    std::vector<std::pair<size_t, size_t>> stretches;
    auto seen = [&](size_t from, size_t to) {
        if (!stretches.empty() && from <= stretches.back().second)
            stretches.back().second = std::max(stretches.back().second, to);
        else
            stretches.emplace_back(from, to);
    };
    for (size_t n = 0; n < needles.size() && n < 8; ++n) {
        // (named one by one: a lambda takes no structured binding on every compiler)
        const std::string_view needle = needles[n].first;
        const bool atStart = needles[n].second;
        group = 0;
        auto onFind = [&](size_t found) -> size_t {
            const uint32_t at = uint32_t(found);
            const uint32_t slot = column.SlotAt(at, group);
            const uint32_t start = column.Start(slot), textEnd = column.Start(slot + 1);
            if (at + needle.size() > textEnd || (atStart && at != start)) {
                // across two texts, or not at the start: the next find, in this text or past it
                return atStart ? std::max(textEnd, at + 1) : at + 1;
            }
            if (column.movedCount == 0 || !column.Moved(slot))
                mark(bySlot[n], slot);
            return std::max(textEnd, at + 1); // the rest of this text does not matter
        };
        if (n == 0 && lookOut) {
            KernelFindAll(path, begin, begin, end, needle, onFind, watch, std::ref(seen));
        } else if (n > 0 && lookOut) {
            // (a place in a stretch: the needle may reach past it)
            for (const auto& [from, to] : stretches)
                KernelFindAll(path, begin, begin + from, begin + std::min(to + needle.size() - 1, size_t(end - begin)),
                             needle, onFind);
        } else {
            KernelFindAll(path, begin, begin, end, needle, onFind);
        }
        for (const auto& [slot, text] : column.side)
            if (slot < slotCount_ && (atStart ? text.compare(0, needle.size(), needle) == 0
                                              : text.find(needle) != std::string::npos))
                mark(bySlot[n], slot);
    }
    // (through plain pointers: a byte written may stand for anything, and would have the
    // vectors looked up again at every row)
    const uint32_t* const rows = rows_.data() + first;
    char* const out = holds.data();
    const size_t count = size_t(stored - first + 1);
    bool written = false;
    for (size_t n = 0; n < bySlot.size(); ++n) {
        const uint64_t* const bits = bySlot[n].data();
        if (!bits)
            continue;
        if (!written) {
            KernelBitsOfRows(path, rows, bits, out, count, int(n));
            written = true;
        } else {
            for (size_t i = 0; i < count; ++i)
                out[i] = char(out[i] | ((bits[rows[i] >> 6] >> (rows[i] & 63)) & 1) << n);
        }
    }
    return holds;
}

TObject* TGridCellStore::Object(int col, int row) const
{
    if (col < 0 || row < 0 || size_t(col) >= columns_.size() || size_t(row) >= rows_.size())
        return nullptr;
    const Column* column = columns_[size_t(col)].Own();
    return column ? column->Object(rows_[size_t(row)]) : nullptr;
}

void TGridCellStore::SetObject(int col, int row, TObject* object)
{
    if (col < 0 || row < 0)
        return;
    if (!object && (size_t(col) >= columns_.size() || size_t(row) >= rows_.size()))
        return;
    GrowRows(size_t(row) + 1);
    if (size_t(col) >= columns_.size())
        columns_.resize(size_t(col) + 1);
    if (!object && !columns_[size_t(col)].Own())
        return;
    Body(size_t(col)).SetObject(rows_[size_t(row)], object);
}

int TGridCellStore::ObjectRows(int col) const
{
    return col >= 0 && size_t(col) < columns_.size() && columns_[size_t(col)].Own() &&
                   columns_[size_t(col)].Own()->objectCount > 0
               ? int(rows_.size())
               : 0;
}

void TGridCellStore::ForEachStoredCell(int col1, int row1, int col2, int row2,
                                       const std::function<void(int col, int row)>& visit) const
{
    const int lastCol = std::min(col2, Cols() - 1);
    const int lastRow = std::min(row2, Rows() - 1);
    for (int c = std::max(col1, 0); c <= lastCol; ++c) {
        const ColumnRef& ref = columns_[size_t(c)];
        if (!ref.Own()) {
            if (ref.Length())
                for (int r = std::max(row1, 0); r <= lastRow; ++r)
                    if (rows_[size_t(r)] < kSmallSlots && !SmallText(ref, rows_[size_t(r)]).empty())
                        visit(c, r);
            continue;
        }
        const Column& column = *ref.Own();
        if (column.Empty())
            continue;
        for (int r = std::max(row1, 0); r <= lastRow; ++r) {
            const uint32_t slot = rows_[size_t(r)];
            if (!column.Text(slot).empty() || column.Object(slot))
                visit(c, r);
        }
    }
}

void TGridCellStore::ForEachObject(const std::function<void(int col, int row, TObject* object)>& visit) const
{
    for (size_t c = 0; c < columns_.size(); ++c) {
        const Column* column = columns_[c].Own();
        if (!column || column->objectCount == 0)
            continue;
        for (size_t r = 0; r < rows_.size(); ++r)
            if (TObject* object = column->Object(rows_[r]))
                visit(int(c), int(r), object);
    }
}

// ---------------------------------------------------------------- order

void TGridCellStore::MoveColumn(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex == toIndex)
        return;
    if (columnKeys_.size() > size_t(std::min(fromIndex, toIndex))) {
        // the keys move with their columns, also where no cell holds anything yet
        columnKeys_.resize(std::max(columnKeys_.size(), size_t(std::max(fromIndex, toIndex)) + 1), 0);
        const auto keys = columnKeys_.begin();
        if (fromIndex < toIndex)
            std::rotate(keys + fromIndex, keys + fromIndex + 1, keys + toIndex + 1);
        else
            std::rotate(keys + toIndex, keys + fromIndex, keys + fromIndex + 1);
    }
    if (columns_.size() <= size_t(std::min(fromIndex, toIndex)))
        return; // both places are empty
    const size_t needed = size_t(std::max(fromIndex, toIndex)) + 1;
    if (columns_.size() < needed)
        columns_.resize(needed);
    // (each reference moved to its neighbour's place in turn, the moved one put in last)
    ColumnRef moved = std::move(columns_[size_t(fromIndex)]);
    if (fromIndex < toIndex)
        for (size_t col = size_t(fromIndex); col < size_t(toIndex); ++col)
            columns_[col] = std::move(columns_[col + 1]);
    else
        for (size_t col = size_t(fromIndex); col > size_t(toIndex); --col)
            columns_[col] = std::move(columns_[col - 1]);
    columns_[size_t(toIndex)] = std::move(moved);
}

void TGridCellStore::MoveRow(int fromIndex, int toIndex)
{
    if (fromIndex < 0 || toIndex < 0 || fromIndex == toIndex)
        return;
    if (rows_.size() <= size_t(std::min(fromIndex, toIndex)))
        return; // both rows are empty
    GrowRows(size_t(std::max(fromIndex, toIndex)) + 1);
    ++rowsVersion_;
    const auto first = rows_.begin();
    if (fromIndex < toIndex)
        std::rotate(first + fromIndex, first + fromIndex + 1, first + toIndex + 1);
    else
        std::rotate(first + toIndex, first + fromIndex, first + fromIndex + 1);
}

void TGridCellStore::RotateRows(int first, int middle, int last)
{
    if (first < 0 || middle < first || last < middle || first == middle || middle == last)
        return;
    if (rows_.size() <= size_t(first))
        return; // nothing stored in the range
    GrowRows(size_t(last));
    ++rowsVersion_;
    std::rotate(rows_.begin() + first, rows_.begin() + middle, rows_.begin() + last);
}

void TGridCellStore::PermuteRows(int first, std::span<const int> order, int base)
{
    if (first < 0 || order.empty() || rows_.size() <= size_t(first))
        return;
    const size_t n = order.size();
    GrowRows(size_t(first) + n);
    ++rowsVersion_;
    const uint32_t* rows = rows_.data() + first;
    TGridsVector<uint32_t> moved(n);
    for (size_t i = 0; i < n; ++i)
        moved[i] = rows[order[i] - base];
    std::copy(moved.begin(), moved.end(), rows_.begin() + first);
}

void TGridCellStore::TruncateRows(int rowCount)
{
    const size_t keep = size_t(std::max(0, rowCount));
    if (rows_.size() <= keep)
        return;
    const TGridsVector<uint32_t> gone(rows_.begin() + ptrdiff_t(keep), rows_.end());
    rows_.resize(keep);
    ++rowsVersion_;
    ReleaseSlots(gone);
    if (rows_.empty() && free_.empty() && slotCount_ == 0)
        rows_ = TGridsVector<uint32_t>();
}

// ---------------------------------------------------------------- row and column keys

namespace {
// A key no row or column of any grid has had.
uint64_t GridsNewKey()
{
    static std::atomic<uint64_t> lastKey{0};
    return ++lastKey;
}
} // namespace

uint64_t TGridCellStore::ColumnKey(int col)
{
    if (col < 0)
        return 0;
    if (columnKeys_.size() <= size_t(col))
        columnKeys_.resize(size_t(col) + 1, 0);
    if (columnKeys_[size_t(col)] == 0)
        columnKeys_[size_t(col)] = GridsNewKey();
    return columnKeys_[size_t(col)];
}

int TGridCellStore::ColumnWithKey(uint64_t key) const
{
    const auto it = key ? std::find(columnKeys_.begin(), columnKeys_.end(), key) : columnKeys_.end();
    return it == columnKeys_.end() ? -1 : int(it - columnKeys_.begin());
}

void TGridCellStore::ForgetColumnKey(int col)
{
    if (col >= 0 && size_t(col) < columnKeys_.size())
        columnKeys_[size_t(col)] = 0;
}

uint64_t TGridCellStore::RowKey(int row)
{
    if (row < 0)
        return 0;
    GrowRows(size_t(row) + 1);
    const uint32_t slot = rows_[size_t(row)];
    if (keys_.size() <= slot)
        keys_.resize(size_t(slot) + 1, 0);
    if (keys_[slot] == 0)
        keys_[slot] = GridsNewKey();
    return keys_[slot];
}

int TGridCellStore::RowWithKey(uint64_t key) const
{
    return RowsWithKeys(std::span<const uint64_t>(&key, 1)).front();
}

std::vector<int> TGridCellStore::RowsWithKeys(std::span<const uint64_t> keys) const
{
    std::vector<int> rows(keys.size(), -1);
    std::unordered_map<uint64_t, std::vector<size_t>> wanted;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] != 0)
            wanted[keys[k]].push_back(k);
    for (size_t row = 0; row < rows_.size() && !wanted.empty(); ++row) {
        const uint64_t key = SlotKey(rows_[row]);
        if (key == 0)
            continue;
        if (const auto it = wanted.find(key); it != wanted.end()) {
            for (size_t k : it->second)
                rows[k] = int(row);
            wanted.erase(it);
        }
    }
    return rows;
}

bool TGridCellStore::HoldsKey(uint64_t key) const
{
    return key != 0 && std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

std::vector<char> TGridCellStore::HoldKeys(std::span<const uint64_t> keys) const
{
    std::vector<char> held(keys.size(), 0);
    std::unordered_map<uint64_t, std::vector<size_t>> wanted;
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] != 0)
            wanted[keys[k]].push_back(k);
    for (size_t slot = 0; slot < keys_.size() && !wanted.empty(); ++slot) {
        if (keys_[slot] == 0)
            continue;
        if (const auto it = wanted.find(keys_[slot]); it != wanted.end()) {
            for (size_t k : it->second)
                held[k] = 1;
            wanted.erase(it);
        }
    }
    return held;
}

void TGridCellStore::SetRowKey(int row, uint64_t key)
{
    if (row < 0 || key == 0)
        return;
    GrowRows(size_t(row) + 1);
    const uint32_t slot = rows_[size_t(row)];
    if (keys_.size() <= slot)
        keys_.resize(size_t(slot) + 1, 0);
    keys_[slot] = key;
}

// ---------------------------------------------------------------- rows out and back

namespace {
// How many of the n marks are set (not zero): eight at a time, a byte of the sum each.
size_t GridsCountMarks(const char* marks, size_t n)
{
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full, kOnes = 0x0101010101010101ull;
    size_t count = 0, i = 0;
    while (i + 8 <= n) {
        uint64_t sums = 0; // (at most 255 words, so that no byte of the sums overflows)
        for (size_t words = 0; words < 255 && i + 8 <= n; ++words, i += 8) {
            uint64_t word;
            std::memcpy(&word, marks + i, 8);
            sums += (((word & kLow) + kLow) | word) >> 7 & kOnes;
        }
        count += GridsByteSum(sums);
    }
    for (; i < n; ++i)
        count += marks[i] != 0;
    return count;
}

} // namespace

TGridsVector<uint32_t> TGridCellStore::TakeRows(int first, const std::vector<char>& gone, bool byRow,
                                                TGridsVector<uint32_t>* before, bool* leftInBefore)
{
    if (leftInBefore)
        *leftInBefore = false;
    TGridsVector<uint32_t> taken;
    if (first < 0)
        return taken;
    const size_t begin = size_t(first);
    const size_t span = gone.size();
    const bool objects = std::any_of(columns_.begin(), columns_.end(),
                                     [](const ColumnRef& c) { return c.Own() && c.Own()->objectCount > 0; });
    // how many rows go, the end of the last and the end of the last the store holds
    const size_t count = GridsCountMarks(gone.data(), span);
    size_t lastMark = span;
    while (lastMark > 0 && !gone[lastMark - 1])
        --lastMark;
    const size_t held = begin < rows_.size() ? std::min(span, rows_.size() - begin) : 0;
    size_t last = std::min(lastMark, held);
    while (last > 0 && !gone[last - 1])
        --last;
    if (last > 0)
        last += begin;
    ++rowsVersion_;
    if (begin >= rows_.size()) {
        if (byRow)
            taken.assign(last, kNoSlot);
        else
            taken.assign(count, kNoSlot);
        return taken;
    }
    // with `before`, where every row that goes has a slot, the rows that stay go to a new vector
    // and the old one is handed over as it stands; else they close up in place. One pass takes
    // the rows that go and moves those that stay
    const bool whole = before && lastMark > 0 && begin + lastMark <= rows_.size();
    TGridsVector<uint32_t> kept;
    if (byRow && !objects) {
        // by row (where more rows go than stay) and nothing to clear: each row is written to
        // both sides with no branch (the side it does not belong to takes it where the next one
        // will be written, so each side has one place to spare, and the rows kept eight where
        // they are closed up eight at a time)
        const size_t stays = rows_.size() - begin - (count - GridsCountMarks(gone.data() + held, span - held));
        uint32_t* keep = rows_.data() + begin;
        if (whole) {
            kept.resize(begin + stays + 8);
            std::copy(rows_.begin(), rows_.begin() + ptrdiff_t(begin), kept.begin());
            keep = kept.data() + begin;
        }
        const bool left = whole && leftInBefore;
        if (!left) {
            taken.reserve(last);
            taken.assign(std::min(begin, last), kNoSlot);
        }
        const uint32_t* const from = rows_.data() + begin;
        const char* const marks = gone.data();
        const size_t marked = last > begin ? last - begin : 0;
        size_t w = 0;
        if (left) {
            w = KernelKeepUnmarked(KernelPath(), from, marks, marked, keep);
            *leftInBefore = true;
        } else {
            for (size_t i = 0; i < marked; ++i) {
                const uint32_t slot = from[i];
                const bool goes = marks[i] != 0;
                taken.push_back(goes ? slot : kNoSlot);
                keep[w] = slot; // (w never passes i: in place, the row at hand or one already read)
                w += !goes;
            }
        }
        // the rows past the last that goes all stay
        const size_t rest = rows_.size() - begin - marked;
        std::copy(from + marked, from + marked + rest, keep + w);
        w += rest;
        if (whole) {
            kept.resize(begin + w);
            before->swap(rows_);
            rows_.swap(kept);
        } else {
            rows_.resize(begin + w);
        }
        return taken;
    }
    return TakeRowsInTurn(begin, gone, byRow, objects, count, last, whole ? before : nullptr);
}

TGridsVector<uint32_t> TGridCellStore::TakeRowsInTurn(size_t begin, const std::vector<char>& gone, bool byRow,
                                                      bool objects, size_t count, size_t last,
                                                      TGridsVector<uint32_t>* before)
{
    // (a row at a time: objects to clear, or the rows taken by their rank)
    const size_t span = gone.size();
    const bool whole = before != nullptr;
    TGridsVector<uint32_t> taken, kept;
    if (byRow)
        taken.assign(last, kNoSlot);
    else
        taken.reserve(count);
    if (whole) {
        kept.reserve(rows_.size() - count);
        kept.insert(kept.end(), rows_.begin(), rows_.begin() + ptrdiff_t(begin));
    }
    size_t w = begin;
    auto stay = [&](size_t row) {
        if (whole)
            kept.push_back(rows_[row]);
        else
            rows_[w++] = rows_[row]; // (w never passes row)
    };
    for (size_t i = 0; i < span; ++i) {
        const size_t row = begin + i;
        if (!gone[i]) {
            if (row < rows_.size())
                stay(row);
            continue;
        }
        const uint32_t slot = row < rows_.size() ? rows_[row] : kNoSlot;
        if (slot != kNoSlot && objects)
            ClearObjects(slot);
        if (byRow) {
            if (slot != kNoSlot)
                taken[row] = slot;
        } else {
            taken.push_back(slot);
        }
    }
    for (size_t row = begin + span; row < rows_.size(); ++row)
        stay(row);
    if (whole) {
        before->swap(rows_);
        rows_.swap(kept);
    } else {
        rows_.resize(w);
    }
    return taken;
}

void TGridCellStore::InsertRows(int first, int oldCount, const std::vector<int>& places,
                                const std::function<uint32_t(size_t k)>& slotOf)
{
    if (places.empty() || first < 0 || oldCount < first)
        return;
    GrowRows(size_t(oldCount));
    ++rowsVersion_;
    const size_t added = places.size();
    TGridsVector<uint32_t> rows;
    rows.reserve(rows_.size() + added);
    rows.insert(rows.end(), rows_.begin(), rows_.begin() + first);
    size_t src = size_t(first);
    size_t k = 0;
    for (size_t dst = size_t(first); dst < size_t(oldCount) + added; ++dst) {
        if (k < added && size_t(places[k]) == dst) {
            const uint32_t slot = slotOf(k++);
            rows.push_back(slot == kNoSlot ? NewSlot() : slot);
        } else {
            rows.push_back(src < size_t(oldCount) ? rows_[src++] : NewSlot());
        }
    }
    rows.insert(rows.end(), rows_.begin() + oldCount, rows_.end());
    rows_.swap(rows);
}

void TGridCellStore::ReturnRows(int first, int oldCount, const std::vector<char>& gone,
                                const std::function<uint32_t(int row, size_t k)>& slotOf)
{
    if (first < 0 || oldCount < first)
        return;
    GrowRows(size_t(oldCount));
    ++rowsVersion_;
    const size_t begin = size_t(first);
    const size_t going = size_t(std::count(gone.begin(), gone.end(), char(1)));
    TGridsVector<uint32_t> rows;
    rows.reserve(rows_.size() + going);
    rows.insert(rows.end(), rows_.begin(), rows_.begin() + first);
    size_t src = begin;
    size_t k = 0;
    for (size_t dst = begin; src < size_t(oldCount) || k < going; ++dst) {
        if (dst - begin < gone.size() && gone[dst - begin]) {
            const uint32_t slot = slotOf(int(dst), k++);
            rows.push_back(slot == kNoSlot ? NewSlot() : slot);
        } else {
            rows.push_back(src < size_t(oldCount) ? rows_[src++] : NewSlot());
        }
    }
    rows.insert(rows.end(), rows_.begin() + oldCount, rows_.end());
    rows_.swap(rows);
}

void TGridCellStore::ReturnSlots(int first, int oldCount, const std::vector<char>& gone, TGridsVector<uint32_t>& held,
                                 bool byRow)
{
    if (first < 0 || oldCount < first)
        return;
    const size_t begin = size_t(first);
    const size_t going = size_t(std::count(gone.begin(), gone.end(), char(1)));
    // the rows then end at oldCount + going unless a mark lies past that (the rows between
    // would be fresh ones): that rare case takes the way of one row at a time
    const auto lastMark = std::find(gone.rbegin(), gone.rend(), char(1));
    if (lastMark != gone.rend() && begin + size_t(gone.rend() - lastMark) > size_t(oldCount) + going) {
        ReturnRows(first, oldCount, gone, [&](int row, size_t k) {
            const size_t at = byRow ? size_t(row) : k;
            return at < held.size() ? std::exchange(held[at], kNoSlot) : kNoSlot;
        });
        return;
    }
    GrowRows(size_t(oldCount));
    ++rowsVersion_;
    if (going == 0)
        return;
    const size_t tail = rows_.size() - size_t(oldCount);
    rows_.resize(rows_.size() + going);
    uint32_t* rows = rows_.data();
    // the rows after oldCount move up as a whole, then the others merge from the back: a row
    // is never overwritten before it is read
    std::memmove(rows + oldCount + going, rows + oldCount, tail * sizeof(uint32_t));
    size_t src = size_t(oldCount), k = going;
    bool fresh = false;
    const size_t marks = gone.size();
    for (size_t dst = size_t(oldCount) + going; dst-- > begin;) {
        const size_t i = dst - begin;
        if (i < marks && gone[i]) {
            const size_t at = byRow ? dst : --k;
            const uint32_t slot = at < held.size() ? std::exchange(held[at], kNoSlot) : kNoSlot;
            rows[dst] = slot;
            fresh |= slot == kNoSlot;
        } else {
            rows[dst] = rows[--src];
        }
    }
    // rows that come back with no slot get fresh ones in their order, as one row at a time would
    if (fresh)
        for (size_t dst = begin; dst < size_t(oldCount) + going; ++dst)
            if (rows_[dst] == kNoSlot)
                rows_[dst] = NewSlot();
}

