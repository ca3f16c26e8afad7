// Filtering the rows of the string grid: the filter conditions, the hiding levels they push and
// pop, the narrow-down lookup and the filter drop-down's pick.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "components/grid/CellText.h"
#include "components/grid/FilterMatch.h"
#include "components/grid/HtmlUtils.h"

#include "platform/framework/GridKernels.h"
#include "platform/rtl/WideText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>

// ---------------------------------------------------------------- settings

void TFilterData::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TFilterData*>(source);
    if (!other || other == this)
        return;
    Column = other->Column;
    Condition = other->Condition;
    CaseSensitive = other->CaseSensitive;
    Data = other->Data;
    Prefix = other->Prefix;
    Suffix = other->Suffix;
    Operation = other->Operation;
}

TFilterData* TFilter::Add()
{
    items_.push_back(std::make_unique<TFilterData>());
    return items_.back().get();
}

TFilterData* TFilter::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[size_t(index)].get();
}

TFilterData* TFilter::GetColumnFilter(int Col)
{
    for (auto& item : items_)
        if (item->Column == Col)
            return item.get();
    TFilterData* item = Add();
    item->Column = Col;
    return item;
}

void TFilter::RemoveColumnFilter(int Col)
{
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const auto& i) { return i->Column == Col; }),
                 items_.end());
    if (grid_)
        grid_->RepaintCell(Col, 0);
}

bool TFilter::HasColumnFilter(int Col) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const auto& i) { return i->Column == Col; });
}

TFilterDropDown::TFilterDropDown()
    : font_(std::make_unique<TFont>()), glyph_(std::make_unique<TBitmap>()), glyphActive_(std::make_unique<TBitmap>())
{
}

TFilterDropDown::~TFilterDropDown() = default;

void TFilterDropDown::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TFilterDropDown*>(source);
    if (!other || other == this)
        return;
    Color = other->Color;
    ColumnWidth = other->ColumnWidth;
    font_->Assign(other->font_.get());
    Height = other->Height;
    Width = other->Width;
    SetGlyph(other->glyph_.get());
    SetGlyphActive(other->glyphActive_.get());
}

void TFilterDropDown::SetGlyph(TBitmap* value)
{
    glyph_->Assign(value);
    if (OnChange)
        OnChange(this);
}

void TFilterDropDown::SetGlyphActive(TBitmap* value)
{
    glyphActive_->Assign(value);
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------- matching

bool TPlusStringGrid::MatchFilter(int ARow)
{
    bool result = true;
    for (int i = 0; i < st_->filter_->Count(); ++i) {
        const TFilterData& f = *st_->filter_->Items(i);
        String text;
        switch (f.Data) {
        case fcVirtual:
        case fcCalculated:
            text = GetCellText(f.Column, ARow);
            break;
        case fcNormal:
            text = GetRawCell(f.Column, ARow);
            break;
        case fcStripHTML:
            text = GetCellPlainText(f.Column, ARow);
            break;
        case fcRow:
            for (int c = 0; c < ColCount(); ++c)
                text += (c ? "\r\n" : "") + GetCellText(c, ARow);
            break;
        }
        if (text.find("<hi>") != String::npos || text.find("<HI>") != String::npos)
            text = RemoveHighlightTags(text, "hi");
        bool match;
        if (IsWideCellText(f.Condition)) {
            // a wide value picked from the filter list: the cells that hold that very text
            const WideString want = DecodeWideCellText(f.Condition);
            const WideString have = DecodeWideCellText(IsWideCellText(text) ? text : Trim(text));
            match = f.CaseSensitive ? have == want : WideCompareText(have, want) == 0;
        } else if (f.Data == fcRow) {
            match = UpperCase(text).find(UpperCase(f.Condition)) != String::npos;
        } else {
            // a wide text compares in its code-page form (letters beyond it by their base letter)
            text = IsWideCellText(text) ? WideToCodePageFolded(DecodeWideCellText(text)) : Trim(text);
            if (!f.Prefix.empty() && text.compare(0, f.Prefix.size(), f.Prefix) == 0)
                text.erase(0, f.Prefix.size());
            if (!f.Suffix.empty()) {
                const size_t p = text.find(f.Suffix);
                if (p != String::npos && p + f.Suffix.size() == text.size())
                    text.erase(p);
            }
            try {
                match = f.Condition.empty() || MatchFilterExpression(f.Condition, text, f.CaseSensitive);
            } catch (const Exception&) {
                match = false;
            }
        }
        bool stop = false;
        switch (f.Operation) {
        case foSHORT:
            result = match;
            stop = !match;
            break;
        case foNONE: result = match; break;
        case foAND: result = result && match; break;
        case foXOR: result = result != match; break;
        case foOR: result = result || match; break;
        }
        if (stop)
            break;
    }
    if (OnCustomFilter)
        OnCustomFilter(this, ARow, result);
    return result;
}

// ---------------------------------------------------------------- hiding levels

void TPlusStringGrid::HideFilterRows(int first, std::vector<char> gone, size_t count)
{
    // one filter level: level numbers start at 1, so that the rows of contracted nodes (level 0)
    // never come back with a filter level
    const int level = HideLevel + 1;
    ++HideLevel;
    if (count == 0)
        return;
    // the marks start at the first row that goes
    {
        const size_t lead = size_t(std::find(gone.begin(), gone.end(), char(1)) - gone.begin());
        gone.erase(gone.begin(), gone.begin() + ptrdiff_t(lead));
        first += int(lead);
    }
    BeginUpdate();
    auto forGone = [&](auto visit) {
        for (size_t i = 0; i < gone.size(); ++i)
            if (gone[i])
                visit(first + int(i));
    };
    // a merged range goes with the hidden rows only when it lies wholly among them; the ranges
    // are looked for among the records (the merge count also falls for cells never merged)
    bool merged = false;
    ForEachObject([&](int, int, TObject* object) {
        if (const auto* record = dynamic_cast<const TCellProperties*>(object))
            merged |= record->CellSpanX != -1 || record->CellSpanY != -1;
    });
    if (merged)
        forGone([&](int d) { SplitMergesAcrossRows(d, d); });
    const int total = TotalColCount();
    // the shown rows close up and the hidden ones leave the store in one block: kept as marks or
    // an index of the rows, records are made only when asked for
    const int oldCount = RowCount();
    const int newCount = oldCount - int(count);
    // fewer rows staying than going: the block keeps the store's columns, the rows that stay move
    const bool inPlace = newCount - first < int(count);
    THiddenRowList::TPendingLevel pending;
    pending.level = level;
    pending.cols = total;
    pending.inPlace = inPlace;
    // no other row hidden: a hidden row's real row is its row, and the marks stand for the list
    const bool alone = st_->hiddenRows_.empty();
    if (!alone) {
        // real indexes, walking the hidden rows (sorted by real index) once
        const std::vector<int> hidden = st_->hiddenRows_.Reals();
        pending.reals.reserve(count);
        if (inPlace)
            pending.blockRows.reserve(count);
        size_t h = 0;
        int shift = 0;
        forGone([&](int d) {
            int real = d + shift;
            while (h < hidden.size() && hidden[h] <= real) {
                ++h;
                ++shift;
                ++real;
            }
            pending.reals.push_back(real);
            if (inPlace)
                pending.blockRows.push_back(d);
        });
    }
    // the heights, kept one by one only when they differ
    bool sameHeight = true;
    const int firstHeight = first < oldCount ? RowHeights(first) : 0;
    const std::span<const int> heightsFrom = RowHeightsFrom(first);
    for (size_t r = 0; r < heightsFrom.size() && sameHeight; r += 4096) {
        // (a stretch at a time, with no branch per row)
        int differ = 0;
        for (size_t q = r, end = std::min(heightsFrom.size(), r + 4096); q < end; ++q)
            differ |= heightsFrom[q] ^ firstHeight;
        sameHeight = differ == 0;
    }
    std::vector<int> heights;
    if (!sameHeight)
        heights.assign(heightsFrom.begin(), heightsFrom.end());
    // the records of the rows that go leave their cells first (only columns that hold any), with
    // their row in the block
    std::vector<std::tuple<int, int, TCellProperties*>> records;
    for (int c = 0; c < total; ++c)
        if (StoreObjectRows(c) > first) {
            int k = 0;
            forGone([&](int d) {
                if (TCellProperties* record = TakeCellProperties(c, d))
                    records.emplace_back(c, inPlace ? d : k, record);
                ++k;
            });
        }
    pending.block = TakeStoreRows(first, gone, inPlace);
    for (const auto& [c, row, record] : records)
        pending.block->SetObject(c, row, record);
    if (sameHeight)
        pending.heights.assign(1, firstHeight);
    else
        forGone([&](int d) { pending.heights.push_back(heights[size_t(d - first)]); });
    // the heights of the rows that stay, closed up
    if (!sameHeight) {
        size_t w = 0;
        for (size_t i = 0; i < heights.size(); ++i)
            if (i >= gone.size() || !gone[i])
                heights[w++] = heights[i];
        heights.resize(w);
    }
    auto dropFlags = [&](auto get, auto count, auto rebuild) {
        std::vector<int> kept;
        const int n = count();
        for (int r = 0; r < n; ++r)
            if (r < first || size_t(r - first) >= gone.size() || !gone[size_t(r - first)])
                kept.push_back(get(r));
        rebuild(kept);
    };
    if (!st_->mouseActions_->RowSelectPersistent && !st_->selectedRows_.empty())
        dropFlags([&](int r) { return int(st_->selectedRows_[size_t(r)]); },
                  [&] { return int(st_->selectedRows_.size()); },
                  [&](const std::vector<int>& kept) { st_->selectedRows_.assign(kept.begin(), kept.end()); });
    for (TIntList* list : {st_->rowModified_.get(), st_->rowDisabled_.get()})
        if (list->Count() > first)
            dropFlags([&](int r) { return list->GetItem(r); }, [&] { return list->Count(); },
                      [&](const std::vector<int>& kept) {
                          list->Clear();
                          for (int v : kept)
                              list->Insert(list->Count(), v);
                      });
    if (alone) {
        pending.rowsLeft = newCount; // (none left: the grid keeps a row, and the way back takes the list)
        pending.maskFirst = first;
        pending.maskCount = count;
        pending.mask = std::move(gone);
    }
    st_->hiddenRows_.AddPending(std::move(pending));
    if (newCount <= TBaseGrid::FixedRows())
        TBaseGrid::SetFixedRows(std::max(newCount - 1, 0));
    TBaseGrid::SetRowCount(std::max(newCount, 1));
    DisplayRowLimit = RowCount();
    if (!sameHeight)
        for (int r = first; r < RowCount() && size_t(r - first) < heights.size(); ++r)
            if (RowHeights(r) != heights[size_t(r - first)])
                SetRowHeights(r, heights[size_t(r - first)]);
    if (Row() >= RowCount())
        SetRow(RowCount() - 1);
    EndUpdate();
}

void TPlusStringGrid::UnhideFilterRows()
{
    const int level = HideLevel;
    // the rows of this level: a pending index, or records
    THiddenRowList::TPendingLevel pending;
    std::vector<TGridItem*> back;
    if (!st_->hiddenRows_.TakePending(level, pending)) {
        std::vector<TGridItem*> stay;
        for (TGridItem* item : st_->hiddenRows_)
            (item->Level == level ? back : stay).push_back(item);
        if (back.empty())
            return;
        st_->hiddenRows_.swap(stay);
        pending.reals.reserve(back.size());
        for (const TGridItem* item : back)
            pending.reals.push_back(item->Idx);
    }
    // a range merged over shown rows that a returning row would cut comes apart first, as it does
    // when hidden rows come back one by one (a grid without cell records has no ranges)
    const bool mayHaveRanges = LiveRecordCount() > 0;
    if (!mayHaveRanges && !pending.mask.empty() && st_->hiddenRows_.empty() && RowCount() == pending.rowsLeft &&
        pending.block) {
        UnhideMarkedRows(pending);
        return;
    }
    pending.Expand();
    const size_t count = pending.reals.size();
    if (count == 0)
        return;
    auto heightOf = [&](size_t k) {
        if (!back.empty())
            return back[k]->Height;
        return pending.heights.size() == count ? pending.heights[k] : pending.heights.front();
    };
    BeginUpdate();
    // each row's display place once the rows of this level are back: its real index minus the
    // rows still hidden before it
    std::vector<int> places(count);
    {
        const std::vector<int> hidden = st_->hiddenRows_.Reals();
        size_t h = 0;
        for (size_t k = 0; k < count; ++k) {
            while (h < hidden.size() && hidden[h] < pending.reals[k])
                ++h;
            places[k] = pending.reals[k] - int(h);
        }
    }
    const int oldCount = RowCount();
    // rows taken away while these were hidden: the places stay rising and within the rows
    for (size_t k = 0; k < count; ++k)
        places[k] = std::min(std::max(places[k], k ? places[k - 1] + 1 : 0), oldCount + int(k));
    if (mayHaveRanges)
        for (size_t k = 0, lastCut = size_t(-1); k < count; ++k) {
            // the k-th row comes back before the shown row that is now at places[k] - k
            const int cut = places[k] - int(k);
            if (cut > 0 && cut < oldCount && size_t(cut) != lastCut)
                SplitMergesAcrossRows(cut, cut - 1);
            lastCut = size_t(cut);
        }
    const int first = std::min(places.front(), oldCount);
    const std::vector<int> heights = GrowForReturningRows(
        first, oldCount, int(count), back.empty() && pending.heights.size() == 1,
        [&, k = size_t(0)](int r) mutable {
            if (k < count && places[k] == r) {
                ++k;
                return true;
            }
            return false;
        },
        heightOf);
    // the texts move straight back from their block; records not parked are written below
    InsertStoreRows(first, oldCount, places, [&](size_t k) -> std::pair<TStringGrid::TStoreRows*, int> {
        if (back.empty())
            return {pending.block.get(), pending.BlockRow(k)};
        if (back[k]->Parked())
            return {back[k]->ParkedBlock(), back[k]->ParkedIndex()};
        return {nullptr, 0};
    });
    for (size_t i = 0; i < heights.size(); ++i)
        if (RowHeights(first + int(i)) != heights[i])
            SetRowHeights(first + int(i), heights[i]);
    if (back.empty()) {
        if (pending.block && pending.block->HasObjects())
            for (size_t k = 0; k < count; ++k)
                for (int c = 0; c < pending.cols; ++c)
                    if (auto* record = dynamic_cast<TCellProperties*>(pending.block->Object(c, pending.BlockRow(k))))
                        PutCellProperties(c, places[k], record);
    } else {
        for (size_t k = 0; k < count; ++k) {
            TGridItem* item = back[k];
            const int d = places[k];
            if (!item->Parked()) {
                for (int c = 0; c < item->LineCount(); ++c)
                    SetRawCell(c, d, item->LineText(c));
                SetStoreRowKey(d, item->RowKey());
            }
            if (!item->Parked() || item->ParkedBlock()->HasObjects())
                for (int c = 0; c < item->LineCount(); ++c)
                    if (auto* record = dynamic_cast<TCellProperties*>(item->LineObject(c)))
                        PutCellProperties(c, d, record);
            delete item;
        }
    }
    InsertRowFlags(first, [&, k = size_t(0)](int r) mutable {
        if (k < places.size() && places[k] == r) {
            ++k;
            return true;
        }
        return false;
    });
    EndUpdate();
}

std::vector<int> TPlusStringGrid::GrowForReturningRows(int first, int oldCount, int count, bool oneHeight,
                                                       const std::function<bool(int row)>& returns,
                                                       const std::function<int(size_t k)>& heightOf)
{
    const int newCount = oldCount + count;
    for (int c = 0; c < std::max(TotalColCount(), StoreColCount()); ++c)
        for (int r = oldCount; r < std::min(newCount, StoreObjectRows(c)); ++r)
            if (CellProperties(c, r))
                ClearCellProperties(c, r);
    TruncateStoreRows(oldCount);
    // the heights of the rows from `first` on, the returning ones among those that stay; none
    // to set when every row has the height the new rows get
    bool defaultHeights = oneHeight && count > 0 && heightOf(0) == DefaultRowHeight();
    for (int r = first; r < oldCount && defaultHeights; ++r)
        defaultHeights = RowHeights(r) == DefaultRowHeight();
    std::vector<int> heights;
    if (!defaultHeights) {
        heights.resize(size_t(newCount - first));
        size_t k = 0;
        int src = first;
        for (int r = first; r < newCount; ++r)
            heights[size_t(r - first)] = returns(r) ? heightOf(k++) : RowHeights(src++);
    }
    TBaseGrid::SetRowCount(newCount);
    DisplayRowLimit = RowCount();
    HighestRowCount = std::max(HighestRowCount, RowCount());
    return heights;
}

void TPlusStringGrid::UnhideMarkedRows(THiddenRowList::TPendingLevel& pending)
{
    const std::vector<char>& gone = pending.mask;
    const int first = pending.maskFirst;
    auto goes = [&](int r) { return r >= first && size_t(r - first) < gone.size() && gone[size_t(r - first)]; };
    const size_t count = pending.maskCount;
    BeginUpdate();
    const int oldCount = RowCount();
    const int newCount = oldCount + int(count);
    const std::vector<int> heights = GrowForReturningRows(
        first, oldCount, int(count), pending.heights.size() == 1, goes,
        [&](size_t k) { return pending.heights.size() == count ? pending.heights[k] : pending.heights.front(); });
    ReturnStoreRows(first, oldCount, gone, *pending.block);
    for (size_t i = 0; i < heights.size(); ++i)
        if (RowHeights(first + int(i)) != heights[i])
            SetRowHeights(first + int(i), heights[i]);
    if (pending.block->HasObjects()) {
        int k = 0;
        for (int r = first; r < newCount; ++r)
            if (goes(r)) {
                for (int c = 0; c < pending.cols; ++c)
                    if (auto* record = dynamic_cast<TCellProperties*>(pending.block->Object(c, pending.inPlace ? r : k)))
                        PutCellProperties(c, r, record);
                ++k;
            }
    }
    InsertRowFlags(first, goes);
    EndUpdate();
}

void TPlusStringGrid::InsertRowFlags(int first, const std::function<bool(int row)>& returns)
{
    auto insertFlags = [&](auto count, auto get, auto rebuild) {
        const int n = count();
        if (n <= first)
            return;
        std::vector<int> out;
        int src = 0;
        for (int r = 0;; ++r) {
            const bool back = returns(r);
            if (src >= n && !back)
                break;
            out.push_back(back ? 0 : get(src++));
        }
        rebuild(out);
    };
    if (!st_->mouseActions_->RowSelectPersistent && !st_->selectedRows_.empty())
        insertFlags([&] { return int(st_->selectedRows_.size()); },
                    [&](int r) { return int(st_->selectedRows_[size_t(r)]); },
                    [&](const std::vector<int>& v) { st_->selectedRows_.assign(v.begin(), v.end()); });
    for (TIntList* list : {st_->rowModified_.get(), st_->rowDisabled_.get()})
        insertFlags([&] { return list->Count(); }, [&](int r) { return list->GetItem(r); },
                    [&](const std::vector<int>& v) {
                        list->Clear();
                        for (int x : v)
                            list->Insert(list->Count(), x);
                    });
}

namespace {

// The outcome of a filter that stands alone, as MatchFilter joins it to its start value (true).
bool PlusGridFilterAlone(TFilterOperation operation, bool match)
{
    switch (operation) {
    case foOR: return true;
    case foXOR: return !match;
    default: return match;
    }
}

// The text holds a "<" (a mark of the search may stand in it) or a zero byte (the text ends
// there for the matching): read eight bytes at a time, with no branch per byte.
bool PlusGridFilterNeedsFullWay(std::string_view text)
{
    auto holds = [](uint64_t word) {
        auto zeroByte = [](uint64_t v) { return (v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull; };
        return (zeroByte(word) | zeroByte(word ^ 0x3C3C3C3C3C3C3C3Cull)) != 0;
    };
    const char* p = text.data();
    const size_t n = text.size();
    if (n >= 8) {
        uint64_t word;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (holds(word))
                return true;
        }
        if (i == n)
            return false;
        std::memcpy(&word, p + n - 8, 8);
        return holds(word);
    }
    if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        return holds(uint64_t(head) << 32 | tail);
    }
    for (size_t i = 0; i < n; ++i)
        if (p[i] == '<' || p[i] == '\0')
            return true;
    return false;
}

constexpr uint64_t kPlusGridOnes = 0x0101010101010101ull;

// Some mark holds one of the `bits`: eight marks at a time.
bool PlusGridFilterAnyMarked(const std::vector<char>& marks, uint8_t bits)
{
    const char* p = marks.data();
    const size_t n = marks.size();
    uint64_t seen = 0;
    size_t i = 0;
    for (uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, p + i, 8);
        seen |= word;
    }
    for (; i < n; ++i)
        seen |= uint8_t(p[i]);
    return (seen & (kPlusGridOnes * bits)) != 0;
}

// Each mark (bit 0: the text holds the part) turns into the row's going: `goneHolding` where it
// holds it, else `goneMissing`; returns how many go. Eight marks at a time.
size_t PlusGridFilterMarksToGone(std::vector<char>& marks, bool goneHolding, bool goneMissing)
{
    char* p = marks.data();
    const size_t n = marks.size();
    const uint64_t whereHolding = goneHolding ? ~uint64_t(0) : 0, whereMissing = goneMissing ? ~uint64_t(0) : 0;
    size_t count = 0, i = 0;
    while (i + 8 <= n) {
        uint64_t sums = 0; // (a byte each, at most 255 words)
        for (size_t words = 0; words < 255 && i + 8 <= n; ++words, i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            const uint64_t holds = word & kPlusGridOnes;
            const uint64_t goes = (holds & whereHolding) | ((holds ^ kPlusGridOnes) & whereMissing);
            std::memcpy(p + i, &goes, 8);
            sums += goes;
        }
        count += GridsByteSum(sums);
    }
    for (; i < n; ++i) {
        const bool goes = p[i] & 1 ? goneHolding : goneMissing;
        p[i] = char(goes);
        count += goes;
    }
    return count;
}

// Blanks at both ends taken off, as Trim does.
std::string_view PlusGridFilterTrim(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

bool TPlusStringGrid::ShownTextIsStored(int col) const
{
    return !OnGetDisplText && !OnGetDisplWideText && !URLShowInText && !(st_->grouping_->ShowGroupCount && col == 1);
}

bool TPlusStringGrid::PrepareColumnFilter(TFilterPattern& pattern, int& column)
{
    // one condition on a column's text, a plain wildcard pattern: matched on the column's
    // storage, cell by cell without copies; anything else goes through MatchFilter. The shown
    // text is the stored one while nothing rewrites it on its way to the screen.
    if (st_->filter_->Count() != 1 || OnCustomFilter)
        return false;
    const TFilterData& f = *st_->filter_->Items(0);
    const bool stored =
        f.Data == fcNormal || ((f.Data == fcVirtual || f.Data == fcCalculated) && ShownTextIsStored(f.Column));
    if (!stored || !f.Prefix.empty() || !f.Suffix.empty() || f.Condition.empty() || IsWideCellText(f.Condition) ||
        f.Column < 0)
        return false;
    column = f.Column;
    return pattern.Compile(f.Condition, f.CaseSensitive);
}

void TPlusStringGrid::ApplyFilterLevel()
{
    GiveBackStoreRoom();
    st_->savedFixedRows_.push_back(TBaseGrid::FixedRows());
    const int first = TBaseGrid::FixedRows();
    const int last = RowCount() - st_->fixedFooters_ - 1;
    const int total = last - first + 1;
    // a mark per row tested: set for a row that fails and is hidden (made where it is filled)
    std::vector<char> gone;
    size_t count = 0;
    int lastProgress = -1;
    TFilterPattern pattern;
    int column = -1;
    const bool onStorage = PrepareColumnFilter(pattern, column);
    const TFilterOperation operation = onStorage ? st_->filter_->Items(0)->Operation : foNONE;
    // a cell with a record may show another cell's text (a merged range's)
    const int recordRows = onStorage ? StoreObjectRows(column) : 0;
    auto matchStored = [&](int r, std::string_view text) {
        // wide texts, texts with marks of the search and cells with records take the full way
        if ((text.size() >= 2 && text[0] == kWideCellMarker[0] && text[1] == kWideCellMarker[1]) ||
            PlusGridFilterNeedsFullWay(text) || (r < recordRows && Objects(column, r)))
            return MatchFilter(r);
        return PlusGridFilterAlone(operation, pattern.MatchesWhole(PlusGridFilterTrim(text)));
    };
    const std::string_view part = onStorage ? pattern.CaseSensitivePart() : std::string_view();
    if (!part.empty() && static_cast<unsigned char>(part.front()) > ' ' &&
        static_cast<unsigned char>(part.back()) > ' ' && !OnFilterProgress && total > 0) {
        // a part whose case counts, with no blank at either end (a find in a text lies inside
        // its blanks): the column's block searched for it whole. The texts that take the full
        // way are found so too: a "<" or a zero byte in them, or the wide texts' mark at their start
        enum : uint8_t { kHolds = 1, kFullWay = 0xFE };
        const std::vector<std::pair<std::string_view, bool>> needles{
            {part, false}, {"<", false}, {std::string_view("\0", 1), false}, {std::string_view(kWideCellMarker, 2), true}};
        // (each row's finds turn into its mark in place)
        gone = ColumnRowsHolding(column, first, last, needles);
        for (int r = first; r < std::min(recordRows, last + 1); ++r)
            if (Objects(column, r))
                gone[size_t(r - first)] = char(uint8_t(gone[size_t(r - first)]) | kFullWay);
        const bool missing = PlusGridFilterAlone(operation, false), holding = PlusGridFilterAlone(operation, true);
        if (!PlusGridFilterAnyMarked(gone, uint8_t(kFullWay))) {
            count = PlusGridFilterMarksToGone(gone, !holding, !missing);
        } else {
            for (int r = first; r <= last; ++r) {
                const uint8_t st = uint8_t(gone[size_t(r - first)]);
                const bool match = st & kFullWay ? MatchFilter(r) : (st & kHolds ? holding : missing);
                gone[size_t(r - first)] = char(!match);
                count += !match;
            }
        }
        HideFilterRows(first, std::move(gone), count);
        return;
    }
    gone.resize(size_t(std::max(total, 0)));
    if (onStorage && !OnFilterProgress && total > 0) {
        // the column's texts in the order the store keeps them: one pass through its bytes
        ForEachColumnText(column, first, last, [&](int r, std::string_view text) {
            const bool match = matchStored(r, text);
            gone[size_t(r - first)] = char(!match);
            count += !match;
        });
        HideFilterRows(first, std::move(gone), count);
        return;
    }
    for (int r = first; r <= last; ++r) {
        bool match;
        if (onStorage) {
            FetchCellsAhead(column, r);
            match = matchStored(r, CellView(column, r));
        } else {
            match = MatchFilter(r);
        }
        gone[size_t(r - first)] = char(!match);
        count += !match;
        if (OnFilterProgress && total > 0) {
            const int p = int(std::lround(double(r - first + 1) / total * 100.0));
            if (p != lastProgress) {
                lastProgress = p;
                OnFilterProgress(this, short(p));
            }
        }
    }
    HideFilterRows(first, std::move(gone), count);
    if (OnFilterProgress)
        OnFilterProgress(this, short(lastProgress < 0 ? 100 : lastProgress));
}

void TPlusStringGrid::RemoveFilterLevel()
{
    if (HideLevel <= 0)
        return;
    const int shownBefore = RowCount();
    UnhideFilterRows();
    if (!st_->savedFixedRows_.empty()) {
        const int fixed = st_->savedFixedRows_.back();
        st_->savedFixedRows_.pop_back();
        if (fixed != TBaseGrid::FixedRows() && fixed < RowCount())
            TBaseGrid::SetFixedRows(fixed);
    }
    --HideLevel;
    // the rows that came back stand where they stood before the filter: a sort made while it was
    // on puts them in its order, as the header's mark shows
    if (st_->sortedWhileFiltered_ && RowCount() != shownBefore)
        SortAgainAsShown();
    if (HideLevel == 0)
        st_->sortedWhileFiltered_ = false;
    Invalidate();
}

void TPlusStringGrid::ClearFilterLevels()
{
    if (HideLevel > 0)
        while (HideLevel > 0)
            RemoveFilterLevel();
    else
        st_->filter_->Clear();
}

void TPlusStringGrid::NarrowDownRows(const String& Text, int Column)
{
    FixedRowAlways = true;
    const String prev = st_->narrowDownText_;
    auto single = [&](bool quoteBlanks) {
        st_->filter_->Clear();
        TFilterData* f = st_->filter_->Add();
        if (Column == -1) {
            f->Data = fcRow;
            f->Condition = Text;
        } else {
            f->Data = fcNormal;
            f->Condition = "*" + Text + "*";
            if (quoteBlanks && Text.find(' ') != String::npos)
                f->Condition = "\"" + f->Condition + "\"";
        }
        f->CaseSensitive = false;
        f->Column = Column;
    };
    if (Text.size() == prev.size() + 1 && Text.compare(0, prev.size(), prev) == 0) {
        single(true);
        ApplyFilterLevel();
    } else if (Text.size() + 1 == prev.size() && !Text.empty() && prev.compare(0, Text.size(), Text) == 0) {
        RemoveFilterLevel();
    } else {
        ClearFilterLevels();
        if (!Text.empty()) {
            single(false);
            ApplyFilterLevel();
        }
    }
    st_->narrowDownText_ = Text;
}

void TPlusStringGrid::SetFilterActive(bool value)
{
    if (value == st_->filterActive_)
        return;
    st_->filterActive_ = value;
    if (value) {
        if (Row() >= RowCount() || Col() >= ColCount())
            FocusCell(TBaseGrid::FixedCols(), TBaseGrid::FixedRows(), true);
        BeginUpdate();
        try {
            ApplyFilterLevel();
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    } else {
        RemoveFilterLevel();
    }
    if (RowCount() > TBaseGrid::FixedRows())
        SetTopRowChecked(TBaseGrid::FixedRows());
    Invalidate();
}

void TPlusStringGrid::SetFilterDropDownAuto(bool value)
{
    st_->filterDropDownAuto_ = value;
    Invalidate();
}

void TPlusStringGrid::SetFilterDropDownRow(int value)
{
    if (value >= TBaseGrid::FixedRows())
        return;
    st_->filterDropDownRow_ = value;
    Invalidate();
}

// ---------------------------------------------------------------- a pick in the drop-down

void TPlusStringGrid::FilterListSelect(TObject*, int ItemIndex)
{
    const int col = FilterDropDownCol;
    if (col < 0 || col >= ColCount() + HiddenColCount)
        return;
    BuildColumnFilterList(col);
    if (ItemIndex < 0 || ItemIndex >= st_->filterValues_->Count())
        return;
    const String s = st_->filterValues_->Strings(ItemIndex);
    const size_t eq = IsWideCellText(s) ? String::npos : s.find('=');
    const String friendly = eq == String::npos ? s : s.substr(0, eq);
    if (AutoFilterUpdate)
        SetFilterActive(false);
    String condition = eq == String::npos ? s : s.substr(eq + 1);
    if (condition == FilterDropDownClear)
        condition.clear();
    if (OnFilterSelect)
        OnFilterSelect(this, col, ItemIndex, friendly, condition);
    if (!condition.empty())
        st_->filter_->GetColumnFilter(col)->Condition = condition;
    else
        st_->filter_->RemoveColumnFilter(col);
    if (AutoFilterUpdate) {
        FixedRowAlways = true;
        SetFilterActive(true);
        if (RowCount() > TBaseGrid::FixedRows())
            SetRow(TBaseGrid::FixedRows());
        FilterDone();
    }
    FilterDropDownCol = -1;
}
