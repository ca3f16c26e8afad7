/*
 * Provides string lists, an untyped pointer list, byte streams over memory and files, and a
 * collection that owns its items. TStrings builds searching, name=value access and text conversion
 * on a few primitives such as Get, Put, Insert and Delete, which TStringList supplies over one
 * vector, optionally kept in order. TStream likewise derives whole-buffer transfers, copying and
 * Size from the Read, Write and Seek of the concrete stream. A collection and its items point at
 * each other, and both ends of that link change together in InsertItem and RemoveItem. Change
 * reports pass through Changed, which stays silent while an update count is above zero.
 */
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <sstream>

// ---------------------------------------------------------------- TStrings

int TStrings::Add(const String& s)
{
    int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const String& s, TObject* object)
{
    // The index Add returns must be used here, not Count() - 1: a sorted list puts the string
    // where its order demands, and an ignored duplicate yields the index of the line already
    // there.
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::InsertObject(int index, const String& s, TObject* object)
{
    Insert(index, s);
    PutObject(index, object);
}

// Copies the object pointers, not the objects, so afterwards both lists refer to the same ones.
void TStrings::AddStrings(const TStrings& other)
{
    for (int i = 0; i < other.Count(); ++i)
        AddObject(other.Get(i), other.GetObject(i));
}

void TStrings::Assign(const TStrings& other)
{
    // Without this test, Clear would empty the source before it is read.
    if (&other == this)
        return;
    Clear();
    AddStrings(other);
}

int TStrings::IndexOf(const String& s) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Get(i), s))
            return i;
    return -1;
}

// A line without '=' counts as having an empty name, so looking up an empty name finds the first
// such line.
int TStrings::IndexOfName(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Names(i), name))
            return i;
    return -1;
}

int TStrings::IndexOfObject(const TObject* object) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

// The target index counts positions after the line has been taken out. In A, B, C, D a move from 0
// to 2 gives B, C, A, D.
void TStrings::Move(int from, int to)
{
    if (from == to)
        return;
    String s = Get(from);
    TObject* o = GetObject(from);
    // Detach the object first: Delete frees the object of the line when the list owns its objects,
    // and this one is about to be put back.
    PutObject(from, nullptr);
    Delete(from);
    InsertObject(to, s, o);
}

void TStrings::Exchange(int a, int b)
{
    String sa = Get(a), sb = Get(b);
    TObject* oa = GetObject(a);
    TObject* ob = GetObject(b);
    Put(a, sb);
    PutObject(a, ob);
    Put(b, sa);
    PutObject(b, oa);
}

// The first '=' splits the line, so "a=b=c" has the name "a" and the value "b=c".
String TStrings::Names(int index) const
{
    String s = Get(index);
    size_t eq = s.find('=');
    return eq == String::npos ? String() : s.substr(0, eq);
}

String TStrings::ValueFromIndex(int index) const
{
    String s = Get(index);
    size_t eq = s.find('=');
    return eq == String::npos ? String() : s.substr(eq + 1);
}

String TStrings::Values(const String& name) const
{
    int i = IndexOfName(name);
    return i < 0 ? String() : ValueFromIndex(i);
}

// An empty value removes the line, so a name cannot be stored with nothing after the '=' this way.
// An existing line is replaced where it stands; a new one goes through Add.
void TStrings::SetValue(const String& name, const String& value)
{
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i < 0)
        Add(name + "=" + value);
    else
        Put(i, name + "=" + value);
}

// Puts a break after each line, the last one included. SetText relies on this: a final break ends
// a line and does not start another.
String TStrings::Text() const
{
    const char* lb = LineBreak == lbCRLF ? "\r\n" : "\n";
    String out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i);
        out += lb;
    }
    return out;
}

// Accepts CRLF, a lone LF and a lone CR as line ends, even mixed in one text. "a\n\n" gives two
// lines, "a" and an empty one; "a\nb" gives "a" and "b", with the last piece taken by the branch
// that finds no further break.
void TStrings::SetText(const String& text)
{
    BeginUpdate();
    Clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == String::npos) {
            Add(text.substr(start));
            break;
        }
        Add(text.substr(start, end - start));
        // Step over the LF of a CRLF pair, which would otherwise count as an extra empty line.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    EndUpdate();
}

String TStrings::DelimitedText(char delimiter, char quote) const
{
    String out;
    for (int i = 0; i < Count(); ++i) {
        String s = Get(i);
        // An empty string is quoted so that it stays visible as an item. With a comma as
        // delimiter, the items a, "b c" and an empty one become a,"b c","".
        bool needsQuote = s.empty() || s.find_first_of(String(" \"") + delimiter + quote) != String::npos;
        if (i > 0)
            out.push_back(delimiter);
        if (needsQuote) {
            out.push_back(quote);
            for (char c : s) {
                out.push_back(c);
                // A quote inside an item is doubled, which SetCommaText turns back into one.
                if (c == quote)
                    out.push_back(quote);
            }
            out.push_back(quote);
        } else {
            out += s;
        }
    }
    return out;
}

String TStrings::CommaText() const
{
    return DelimitedText(',');
}

// Splits at commas and also at blanks outside quotes, where a blank is any character up to and
// including the space: "a b,c" gives three items. An item that opens with a quote runs to its
// closing quote, or to the end of the text if there is none.
void TStrings::SetCommaText(const String& text)
{
    BeginUpdate();
    Clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        String item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.push_back(text[i++]);
            }
        } else {
            // This stops at once on a comma, so "a,,b" yields an empty item between a and b; the
            // comma itself is consumed below, which keeps the outer loop advancing.
            while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
                item.push_back(text[i++]);
        }
        Add(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            // A comma at the very end still announces an item: "a," gives "a" and an empty string.
            if (i >= text.size())
                Add(String());
        }
    }
    EndUpdate();
}

void TStrings::LoadFromFile(const String& path)
{
    // Binary mode hands the line breaks to SetText as they are in the file.
    std::ifstream in(FileNameToOs(path).SystemPath(), std::ios::binary);
    if (!in)
        throw EInOutError("Cannot open file \"" + path + "\"");
    std::ostringstream ss;
    ss << in.rdbuf();
    SetText(ss.str());
}

void TStrings::SaveToFile(const String& path) const
{
    WriteStringToFile(path, Text()); // put in place only when whole
}

// ---------------------------------------------------------------- TStringList

TStringList::TStringList(std::initializer_list<String> lines)
{
    for (const String& s : lines)
        Add(s);
}

// Copies the texts and settings but leaves the objects null, so two lists never free the same
// object. OwnsObjects and OnChange are not taken over either. The items are already in the other
// list's order, so they are appended directly without Add and its duplicate check.
TStringList::TStringList(const TStringList& other)
    : TStrings(), Duplicates(other.Duplicates), CaseSensitive(other.CaseSensitive)
{
    LineBreak = other.LineBreak;
    sorted_ = other.sorted_;
    for (const Item& item : other.items_)
        items_.push_back({item.text, nullptr});
}

TStringList& TStringList::operator=(const TStringList& other)
{
    if (this != &other) {
        Clear();
        Duplicates = other.Duplicates;
        CaseSensitive = other.CaseSensitive;
        LineBreak = other.LineBreak;
        sorted_ = other.sorted_;
        for (const Item& item : other.items_)
            items_.push_back({item.text, nullptr});
    }
    return *this;
}

// Frees the objects here rather than through Clear, which would also call OnChange on a list that
// is going away.
TStringList::~TStringList()
{
    if (OwnsObjects)
        for (Item& item : items_)
            delete item.object;
}

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::Changed()
{
    if (updateCount_ == 0 && OnChange)
        OnChange(*this);
}

String TStringList::Get(int index) const
{
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].text;
}

// A sorted list refuses a replacement in place, since the new text might not belong at that index.
void TStringList::Put(int index, const String& s)
{
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    items_[static_cast<size_t>(index)].text = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object)
{
    CheckIndex(index);
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

int TStringList::CompareStrings(const String& a, const String& b) const
{
    return CaseSensitive ? CompareStr(a, b) : CompareText(a, b);
}

// An unsorted list appends and does not look at Duplicates. A sorted one lets Find give the
// position: adding "b" to "a", "c" inserts at 1. If the string is present, dupIgnore returns its
// index and changes nothing, dupError throws, and dupAccept inserts the new line ahead of its
// equals.
int TStringList::Add(const String& s)
{
    if (!sorted_) {
        items_.push_back({s, nullptr});
        Changed();
        return Count() - 1;
    }
    int index = 0;
    if (Find(s, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, {s, nullptr});
    Changed();
    return index;
}

void TStringList::Insert(int index, const String& s)
{
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, {s, nullptr});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    if (OwnsObjects)
        delete items_[static_cast<size_t>(index)].object;
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (OwnsObjects)
        for (Item& item : items_)
            delete item.object;
    items_.clear();
    Changed();
}

// Compares with CompareStrings and so follows CaseSensitive, whereas the base version uses
// SameText whatever that setting is.
int TStringList::IndexOf(const String& s) const
{
    if (sorted_) {
        int index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(items_[static_cast<size_t>(i)].text, s) == 0)
            return i;
    return -1;
}

void TStringList::SetSorted(bool sorted)
{
    // Sorting happens just on the change from unsorted to sorted. Switching the flag off leaves
    // the lines in their present order.
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    sorted_ = sorted;
}

// Binary search that needs the items in CompareStrings order. index is set in either case: to a
// match, or to the place where s would keep the order.
bool TStringList::Find(const String& s, int& index) const
{
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(items_[static_cast<size_t>(mid)].text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Where duplicates are not accepted one match is enough: hi is already mid - 1, so
                // setting lo to mid ends the loop with index at mid. With dupAccept the search
                // goes on to the left and ends at the first equal line, index 1 in a, b, b, c.
                if (Duplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
    Changed();
}

// The comparison receives indexes into this list, so the items must stay where they are until the
// order is settled. For c, a, b the permutation becomes 1, 2, 0, and the items are then copied out
// in that order. The callback must not alter the list.
void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare)
{
    // Sort a permutation with the caller's comparison on the current positions.
    std::vector<int> order(items_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order)
        sorted.push_back(items_[static_cast<size_t>(i)]);
    items_ = std::move(sorted);
    Changed();
}

std::vector<String> TStringList::Lines() const
{
    std::vector<String> lines;
    lines.reserve(items_.size());
    for (const Item& item : items_)
        lines.push_back(item.text);
    return lines;
}

// ---------------------------------------------------------------- TPersistent

void TPersistent::Assign(TPersistent* source)
{
    const String from = source ? source->ClassName() : String("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

// ---------------------------------------------------------------- TList

void TList::CheckIndex(int index, int limit) const
{
    if (index < 0 || index >= limit)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Growing fills the new places with null pointers; shrinking drops pointers from the end without
// freeing what they point to.
void TList::SetCount(int count)
{
    if (count < 0)
        throw EListError("List count out of bounds (" + std::to_string(count) + ")");
    items_.resize(static_cast<size_t>(count), nullptr);
}

void TList::SetCapacity(int capacity)
{
    if (capacity < Count())
        throw EListError("List capacity out of bounds (" + std::to_string(capacity) + ")");
    items_.reserve(static_cast<size_t>(capacity));
}

void* TList::Get(int index) const
{
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)];
}

void TList::Put(int index, void* item)
{
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)] = item;
}

int TList::Add(void* item)
{
    items_.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, void* item)
{
    // The limit is one higher than for access, because inserting at Count() appends.
    CheckIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index)
{
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
}

int TList::Remove(void* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void* TList::Extract(void* item)
{
    return Remove(item) >= 0 ? item : nullptr;
}

int TList::IndexOf(const void* item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == item)
            return static_cast<int>(i);
    return -1;
}

void TList::Exchange(int a, int b)
{
    CheckIndex(a, Count());
    CheckIndex(b, Count());
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
}

void TList::Move(int from, int to)
{
    if (from == to)
        return;
    // Both indexes are checked before anything is erased, so a bad one leaves the list as it was.
    // The target is the item's final index.
    CheckIndex(to, Count());
    void* item = Get(from);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, item);
}

void TList::Pack()
{
    items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
}

void TList::Sort(const TListSortCompare& compare)
{
    std::stable_sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

// ---------------------------------------------------------------- TStream

int64_t TStream::Size()
{
    const int64_t position = Seek(0, soCurrent);
    const int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(int64_t)
{
    throw EStreamError("Stream size cannot be changed");
}

// Takes the whole count or throws; a short Read counts as failure, though the stream may have
// advanced by then.
void TStream::ReadBuffer(void* buffer, long count)
{
    if (count < 0 || (count > 0 && Read(buffer, count) != count))
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, long count)
{
    if (count < 0 || (count > 0 && Write(buffer, count) != count))
        throw EWriteError("Stream write error");
}

// A count of 0 means the whole source from its beginning; a positive count copies from the
// source's current position. Data goes in blocks of at most 64 KiB, so 150000 bytes travel as
// 65536, 65536 and 18928. A failure part way throws and leaves the earlier blocks written.
int64_t TStream::CopyFrom(TStream* source, int64_t count)
{
    if (!source)
        return 0;
    if (count == 0) {
        source->SetPosition(0);
        count = source->Size();
    }
    const int64_t total = count;
    char buffer[64 * 1024];
    while (count > 0) {
        const long chunk = static_cast<long>(std::min<int64_t>(count, sizeof buffer));
        source->ReadBuffer(buffer, chunk);
        WriteBuffer(buffer, chunk);
        count -= chunk;
    }
    return total;
}

// ---------------------------------------------------------------- TMemoryStream

long TMemoryStream::Read(void* buffer, long count)
{
    if (count <= 0 || position_ >= Size())
        return 0;
    const long n = static_cast<long>(std::min<int64_t>(count, Size() - position_));
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

long TMemoryStream::Write(const void* buffer, long count)
{
    if (count <= 0)
        return 0;
    const int64_t end = position_ + count;
    // Seek may have left the position beyond the end; resizing then fills the gap with zeros. With
    // 4 bytes held and the position at 10, writing 3 bytes makes the size 13 and bytes 4 to 9
    // zero.
    if (end > Size())
        data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    if (origin == soCurrent)
        base = position_;
    else if (origin == soEnd)
        base = Size();
    // A target before the start is refused and the position kept. One past the end is allowed:
    // Read returns 0 there and Write extends the data.
    if (base + offset < 0)
        return -1;
    position_ = base + offset;
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError("Stream size cannot be negative");
    data_.resize(static_cast<size_t>(size));
    if (position_ > size)
        position_ = size;
}

void TMemoryStream::Clear()
{
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream)
{
    // Read into a separate buffer first, so that a failing read leaves the present contents and
    // position untouched. A null stream gives an empty result.
    std::vector<char> bytes;
    if (stream) {
        stream->SetPosition(0);
        bytes.resize(static_cast<size_t>(stream->Size()));
        if (!bytes.empty())
            stream->ReadBuffer(bytes.data(), static_cast<long>(bytes.size()));
    }
    data_ = std::move(bytes);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&file);
}

// Writes the full contents whatever the current position is.
void TMemoryStream::SaveToStream(TStream* stream)
{
    if (stream && !data_.empty())
        stream->WriteBuffer(data_.data(), static_cast<long>(data_.size()));
}

void TMemoryStream::SaveToFile(const String& fileName)
{
    // written aside and renamed over the file, as the text writer does: a failed save keeps the
    // earlier file whole and names the file and the cause
    try {
        WriteStringToFile(fileName, String(data_.data(), data_.size()));
    } catch (const EInOutError& e) {
        throw EFCreateError(e.Message());
    }
}

TStringStream::TStringStream(const String& data)
{
    WriteString(data);
    // Rewind, since writing left the position at the end and reading should start with the first
    // byte.
    SetPosition(0);
}

String TStringStream::ReadString(long count)
{
    // The length is cut to what remains: with size 10 and position 7, asking for 5 gives 3. A
    // negative count, or a position past the end, gives an empty string.
    String s(static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(count, Size() - Position()))), '\0');
    if (!s.empty())
        Read(s.data(), static_cast<long>(s.size()));
    return s;
}

// ---------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const String& fileName, unsigned mode) : fileName_(fileName)
{
    if ((mode & 0xFF00) == fmCreate) {
        // Creating empties a file that already exists and permits both reading and writing,
        // whatever the access bits say.
        file_ = std::fopen(FileNameToOs(fileName).SystemChars(), "w+b");
        if (!file_)
            throw EFCreateError("Cannot create file \"" + fileName + "\"");
        canRead_ = canWrite_ = true;
        return;
    }
    const unsigned access = mode & 0x3;
    canRead_ = access != fmOpenWrite;
    canWrite_ = access != fmOpenRead;
    // Write-only access also uses "r+b", because "wb" would empty the file; canRead_ is what
    // refuses the reads. The file must already exist in this mode.
    file_ = std::fopen(FileNameToOs(fileName).SystemChars(), canWrite_ ? "r+b" : "rb");
    if (!file_)
        throw EFOpenError("Cannot open file \"" + fileName + "\"");
}

TFileStream::~TFileStream()
{
    if (file_)
        std::fclose(file_);
}

long TFileStream::Read(void* buffer, long count)
{
    if (!canRead_ || count <= 0)
        return 0;
    return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

long TFileStream::Write(const void* buffer, long count)
{
    if (!canWrite_ || count <= 0)
        return 0;
    const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), file_);
    // A following read must see what was written: the C library asks for a positioning call
    // between a write and a read.
    std::fseek(file_, 0, SEEK_CUR);
    return static_cast<long>(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0)
        return -1;
    return static_cast<int64_t>(ftello(file_));
}

void TFileStream::SetSize(int64_t size)
{
    // Push out buffered bytes before the length is set through the descriptor; written later, they
    // could lengthen the file again.
    std::fflush(file_);
    if (!canWrite_ || size < 0 || ftruncate(fileno(file_), static_cast<off_t>(size)) != 0)
        throw EStreamError("Stream size cannot be changed");
    if (Position() > size)
        SetPosition(size);
}

// ---------------------------------------------------------------- collections

TCollectionItem::TCollectionItem(TCollection* collection)
{
    SetCollection(collection);
}

// Leaving the collection is part of destruction, which is why the collection can remove an item
// simply by deleting it.
TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

// Moves the item between collections, with null meaning none. RemoveItem and InsertItem set
// collection_ themselves, so it is not assigned here.
void TCollectionItem::SetCollection(TCollection* collection)
{
    if (collection == collection_)
        return;
    if (collection_)
        collection_->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!collection_)
        return -1;
    const auto& items = collection_->items_;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int index)
{
    const int current = Index();
    if (current < 0 || index == current)
        return;
    auto& items = collection_->items_;
    // Out-of-range targets go to the nearest end: among 5 items, -1 becomes 0 and 99 becomes 4.
    // The result is the item's index after the move.
    index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    Changed(true);
}

// Passes this item to Update when it alone changed, and null when the whole collection is
// affected, as after a reorder.
void TCollectionItem::Changed(bool allItems)
{
    if (collection_ && collection_->updateCount_ == 0)
        collection_->Update(allItems ? nullptr : this);
}

TCollection::TCollection(TItemFactory itemClass) : itemClass_(std::move(itemClass)) {}

TCollection::~TCollection()
{
    // The count is not lowered again, so the EndUpdate inside Clear brings it back to 1, not 0,
    // and OnChange is not called.
    ++updateCount_; // no Update while the collection goes
    Clear();
}

TCollectionItem* TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

TCollectionItem* TCollection::Add()
{
    if (!itemClass_)
        throw EInvalidOperation("Collection has no item class");
    // Updates wait until the item is whole: its own constructor runs after the base one has
    // put it into the collection.
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = itemClass_(this);
        // A factory may return an item that has not joined this collection; it is enrolled here.
        if (item && item->Collection() != this)
            item->SetCollection(this);
    } catch (...) {
        // Lower the count before passing the exception on, or the collection would stay silent
        // from then on.
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

TCollectionItem* TCollection::Insert(int index)
{
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(int index)
{
    // The item's destructor takes it out of items_, so no erase follows.
    delete Items(index);
}

void TCollection::Clear()
{
    if (items_.empty())
        return;
    BeginUpdate();
    // Each delete shortens items_ through the item's destructor and RemoveItem, which is what ends
    // this loop. A range loop would be invalidated by those removals.
    while (!items_.empty())
        delete items_.back();
    EndUpdate();
}

// Ids come from a counter in InsertItem, so an item keeps its id when its index changes but gets a
// new one on joining another collection.
TCollectionItem* TCollection::FindItemID(int id) const
{
    for (TCollectionItem* item : items_)
        if (item->id_ == id)
            return item;
    return nullptr;
}

void TCollection::Exchange(int a, int b)
{
    // Called just for their range checks, before either slot is touched.
    Items(a);
    Items(b);
    std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
    Changed();
}

// Calls nest, and the outermost one reports once, even if nothing was changed in between. A
// surplus call does nothing.
void TCollection::EndUpdate()
{
    if (updateCount_ > 0 && --updateCount_ == 0)
        Changed();
}

// Replaces the items with new ones made by this collection's own factory, each copying from its
// counterpart. A source that is null or no collection ends in the base method's exception.
void TCollection::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Clearing first would destroy the very items to be copied.
    if (other == this)
        return;
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* from : other->items_)
            Add()->Assign(from);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::Update(TCollectionItem*)
{
    if (OnChange)
        OnChange(this);
}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed()
{
    if (updateCount_ == 0)
        Update(nullptr);
}

// Runs from the base constructor of an item, so an override of Notify may see an item whose
// derived part is not yet built.
void TCollection::InsertItem(TCollectionItem* item)
{
    items_.push_back(item);
    item->collection_ = this;
    item->id_ = nextId_++;
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    // Notify comes first, while the item is still listed and linked. When the removal comes from
    // the item's destructor its derived part is already gone, so an override may use it as a plain
    // TCollectionItem and no more.
    Notify(item, cnDeleting);
    // Clear deletes from the back: that removal is constant time, so clearing stays linear
    if (!items_.empty() && items_.back() == item)
        items_.pop_back();
    else
        items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    // Reported last, so that Update sees the list without the item.
    Changed();
}
