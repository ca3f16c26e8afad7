/*
 * Opens spreadsheet files and gives access to their cells through workbook, sheet and range
 * objects. OpenWorkbook chooses by the first eight bytes: a compound file is read by freexl in a
 * forked child, anything else as a zip archive of XML parts. Both readers add cells through
 * SpreadsheetParts under a key made of row and column, and the cells must be in key order before
 * CellValue searches them. The child's workbook crosses a pipe, written by Encode and rebuilt by
 * Decode. Content that a reader refuses is raised as EOleException.
 */
#include "platform/win/SpreadsheetAutomation.h"
#include "platform/rtl/System.h"
#include "platform/win/LibraryOnDemand.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <freexl.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <zlib.h>

namespace {

[[noreturn]] void Fail(const String& what)
{
    throw EOleException("Workbook cannot be read: " + what);
}

uint32_t U32(const std::string& b, size_t at)
{
    // The first test has to come first: with at beyond the end, the unsigned subtraction would
    // wrap to a huge number and pass the second.
    if (at > b.size() || b.size() - at < 4)
        Fail("the zip archive is truncated");
    // Put together byte by byte, lowest first, whatever the machine's own order. The step through
    // uint8_t keeps a byte such as 0xFF from being sign-extended over the higher bits.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t U16(const std::string& b, size_t at)
{
    if (at > b.size() || b.size() - at < 2)
        Fail("the zip archive is truncated");
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// The parts of a zip archive by name, read through its central directory.
class ZipArchive {
public:
    // Finds the end record, then walks the central directory and notes where each part lies;
    // nothing is inflated until Part asks for it. The archive keeps a reference to bytes, which
    // must outlive it.
    explicit ZipArchive(const std::string& bytes) : b_(bytes)
    {
        if (b_.size() < 22)
            Fail("the file is not a zip archive");
        // the end record lies in the last 22 + 65535 bytes
        size_t end = std::string::npos;
        // 22 bytes is the end record without its comment and 65535 the longest comment. In a file
        // of 100000 bytes the search stops at 34443; a small file is searched down to 0.
        const size_t lowest = b_.size() > 22 + 65535 ? b_.size() - 22 - 65535 : 0;
        // The index drops before the body runs, so the first place tried is size - 22, the last
        // where a whole record fits. Going backwards finds the last signature in the file.
        for (size_t i = b_.size() - 22 + 1; i-- > lowest;)
            if (U32(b_, i) == 0x06054b50) {
                end = i;
                break;
            }
        if (end == std::string::npos)
            Fail("the file is not a zip archive");
        // In the end record, offset 10 holds the number of entries and offset 16 the start of the
        // central directory.
        const uint16_t count = U16(b_, end + 10);
        size_t at = U32(b_, end + 16);
        for (uint16_t k = 0; k < count; ++k) {
            if (U32(b_, at) != 0x02014b50)
                Fail("the zip directory is damaged");
            Entry e;
            e.method = U16(b_, at + 10);
            e.compressed = U32(b_, at + 20);
            e.size = U32(b_, at + 24);
            const uint16_t nameLen = U16(b_, at + 28), extraLen = U16(b_, at + 30), commentLen = U16(b_, at + 32);
            e.local = U32(b_, at + 42);
            // The reads above have already shown that the fixed fields lie inside the file; this
            // checks the name that follows them, before substr takes it.
            if (at + 46 + nameLen > b_.size())
                Fail("the zip directory is damaged");
            // If a name occurs twice, the later entry replaces the earlier.
            entries_[b_.substr(at + 46, nameLen)] = e;
            // A directory record is 46 fixed bytes, then name, extra field and comment. A 20-byte
            // name with neither of the others puts the next record 66 bytes on.
            at += 46 + size_t(nameLen) + extraLen + commentLen;
        }
    }

    bool Has(const std::string& name) const { return entries_.count(name) > 0; }

    std::string Part(const std::string& name) const
    {
        auto it = entries_.find(name);
        if (it == entries_.end())
            Fail("the part " + name + " is missing");
        const Entry& e = it->second;
        if (U32(b_, e.local) != 0x04034b50)
            Fail("the part " + name + " is damaged");
        // The local header has its own name and extra lengths, and its extra field may differ from
        // the directory's, so the data's start is worked out from these and not from the entry.
        const size_t data = size_t(e.local) + 30 + U16(b_, e.local + 26) + U16(b_, e.local + 28);
        if (data > b_.size() || b_.size() - data < e.compressed)
            Fail("the part " + name + " is truncated");
        // Checked before the output buffer is made, because the size is only what the file claims.
        if (e.size > kMaxPartBytes)
            Fail("the part " + name + " is too large");
        // Method 0 is stored data, copied as it is, so both sizes must agree.
        if (e.method == 0) {
            if (e.compressed != e.size)
                Fail("the part " + name + " is damaged");
            return b_.substr(data, e.compressed);
        }
        if (e.method != 8)
            Fail("the part " + name + " uses an unknown compression");
        std::string out(e.size, '\0');
        z_stream z{};
        // Negative window bits ask for a raw deflate stream: a zip part has no zlib header or
        // checksum around it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            Fail("inflate failed");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b_.data() + data));
        z.avail_in = e.compressed;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // All input and the full output buffer are at hand, so one call with Z_FINISH must reach
        // the end of the stream.
        const int rc = inflate(&z, Z_FINISH);
        const size_t produced = out.size() - z.avail_out;
        inflateEnd(&z);
        // Both tests are needed: a stream longer than the claimed size does not reach
        // Z_STREAM_END, and a shorter one ends with too few bytes produced.
        if (rc != Z_STREAM_END || produced != e.size)
            Fail("the part " + name + " does not inflate");
        return out;
    }

private:
    // One directory record: compression method, both sizes, and the offset of the part's local
    // header.
    struct Entry {
        uint16_t method = 0;
        uint32_t compressed = 0, size = 0, local = 0;
    };
    const std::string& b_;
    std::map<std::string, Entry> entries_;
};

// A missing attribute gives an empty string, which callers cannot tell from an empty one.
QString Attr(const QXmlStreamReader& x, const char* name)
{
    return x.attributes().value(QLatin1String(name)).toString();
}

String Latin1(const QString& s)
{
    return Utf8ToString(s.toUtf8().toStdString());
}

// Column letters and row of an A1 reference ("$B$12" -> 2, 12); false when malformed.
bool ParseCellRef(const String& ref, int& col, int& row)
{
    size_t i = 0;
    if (i < ref.size() && ref[i] == '$')
        ++i;
    col = 0;
    size_t letters = 0;
    // The caps of three letters and seven digits keep col and row far from overflow. A fourth
    // letter is left standing where a digit must follow, so the reference is refused.
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && letters < 3) {
        // Letters count from A = 1 with no zero: "AB" gives 1 * 26 + 2 = 28.
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        ++i;
        ++letters;
    }
    if (i < ref.size() && ref[i] == '$')
        ++i;
    row = 0;
    size_t digits = 0;
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i])) && digits < 7) {
        row = row * 10 + (ref[i] - '0');
        ++i;
        ++digits;
    }
    // The whole text must be used up, so "B2x" is refused, and the cell must lie within 16384
    // columns and 1048576 rows.
    return letters > 0 && digits > 0 && i == ref.size() && row > 0 && col > 0 && col <= 16384 && row <= 1048576;
}

// The reverse of the letters in ParseCellRef, last letter first. One is taken off because there is
// no zero digit: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1, "A", so "AB"; 26 gives "Z". Zero
// gives an empty text.
String ColumnLetters(int col)
{
    String s;
    while (col > 0) {
        s.insert(s.begin(), char('A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

// atEnd is also true after an error, so a reading loop ends in the same way on broken XML; this
// must follow each such loop, or a half-read part would pass for a whole one.
void CheckXml(const QXmlStreamReader& x, const std::string& part)
{
    if (x.hasError())
        Fail("the part " + part + " is not well-formed XML");
}

// Turns a relationship's target into a part name, which has no leading slash: "/xl/a.xml" becomes
// "xl/a.xml", and the relative "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
std::string PathOf(const std::string& target)
{
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    return "xl/" + target;
}

} // namespace

String TSpreadsheetValue::AsString() const
{
    switch (Kind) {
    case vkNumber: {
        char buf[40];
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 comes out as 0.3. The decimal
        // sign follows the C number locale.
        std::snprintf(buf, sizeof buf, "%.15g", Number);
        return buf;
    }
    case vkBoolean: return Number != 0 ? "True" : "False";
    case vkText:
    case vkError: return Text;
    default: return String();
    }
}

String TSpreadsheetRange::Address() const
{
    // A single cell gives "$B$12", a larger range "$A$1:$C$5".
    String a = "$" + ColumnLetters(FirstCol) + "$" + std::to_string(FirstRow);
    if (LastRow != FirstRow || LastCol != FirstCol)
        a += ":$" + ColumnLetters(LastCol) + "$" + std::to_string(LastRow);
    return a;
}

// Builds a value for every cell of the rectangle, empty ones included, so time and memory follow
// the range's area and not the number of stored cells. Row and column of the result count from 0.
std::vector<std::vector<TSpreadsheetValue>> TSpreadsheetRange::Value() const
{
    std::vector<std::vector<TSpreadsheetValue>> v(size_t(LastRow - FirstRow + 1),
                                                  std::vector<TSpreadsheetValue>(size_t(LastCol - FirstCol + 1)));
    for (int r = FirstRow; r <= LastRow; ++r)
        for (int c = FirstCol; c <= LastCol; ++c)
            v[size_t(r - FirstRow)][size_t(c - FirstCol)] = Sheet->CellValue(r, c);
    return v;
}

TSpreadsheetValue TSpreadsheetRange::Cells(int row, int column) const
{
    // Row and column count from 1 at the range's corner: in a range that starts at B2, Cells(1, 1)
    // is B2 and Cells(2, 3) is D3. They are not held to the range's end.
    return Sheet->CellValue(FirstRow + row - 1, FirstCol + column - 1);
}

TSpreadsheetRange TSpreadsheetSheet::UsedRange() const
{
    TSpreadsheetRange r;
    r.Sheet = this;
    // maxRow_ stays 0 until a cell is added; for such a sheet the range keeps its default bounds.
    if (maxRow_ > 0) {
        r.FirstRow = minRow_;
        r.FirstCol = minCol_;
        r.LastRow = maxRow_;
        r.LastCol = maxCol_;
    }
    return r;
}

TSpreadsheetRange TSpreadsheetSheet::Range(const String& address) const
{
    TSpreadsheetRange r;
    r.Sheet = this;
    const size_t colon = address.find(':');
    // Without a colon substr takes the whole address, and it serves as both corners: "B2" is the
    // range from B2 to B2.
    const String a = address.substr(0, colon);
    const String b = colon == String::npos ? a : address.substr(colon + 1);
    // Corners must run from top left to bottom right, so "C3:A1" is refused. A second colon stays
    // in the second half and fails there.
    if (!ParseCellRef(a, r.FirstCol, r.FirstRow) || !ParseCellRef(b, r.LastCol, r.LastRow) ||
        r.LastRow < r.FirstRow || r.LastCol < r.FirstCol)
        throw EOleException("Invalid range address " + address);
    return r;
}

TSpreadsheetRange TSpreadsheetSheet::Rows() const
{
    // Reaches to the last row and column a sheet can have, whatever is filled in; the first row
    // and column keep their defaults.
    TSpreadsheetRange r;
    r.Sheet = this;
    r.LastRow = 1048576;
    r.LastCol = 16384;
    return r;
}

TSpreadsheetValue TSpreadsheetSheet::CellValue(int row, int column) const
{
    // The row sits in the upper 32 bits, so ordering by key is ordering by row, then column. Row
    // 2, column 3 is 2 * 2^32 + 3 = 8589934595. AddCell builds the same key, and the two must stay
    // alike.
    const uint64_t key = uint64_t(uint32_t(row)) << 32 | uint32_t(column);
    // A binary search, right only while cells_ is in key order.
    auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                               [](const auto& e, uint64_t k) { return e.first < k; });
    // A cell that was never stored comes back as a default value, not as an error.
    return it != cells_.end() && it->first == key ? it->second : TSpreadsheetValue();
}

// Sheets count from 1 here and from 0 in the vector. The workbook still owns the sheet, so the
// pointer lasts no longer than it does.
TSpreadsheetSheet* TSpreadsheetWorkbook::Sheets(int index) const
{
    if (index < 1 || index > SheetCount())
        throw EOleException("Invalid sheet index");
    return sheets_[size_t(index - 1)].get();
}

// Leaves the workbook and pointers into it as they are; the application lets go of its books in
// Quit.
void TSpreadsheetWorkbook::Close(bool) {}

// The readers' way into a sheet and a workbook: cells added one by one, and the workbook sent
// from the child reader of binary workbooks to its parent.
struct SpreadsheetParts {
    static void AddCell(TSpreadsheetSheet& sheet, int row, int col, TSpreadsheetValue v)
    {
        // Appended without regard to order, so a reader whose cells may come out of order must
        // call SortCells at the end.
        sheet.cells_.emplace_back(uint64_t(uint32_t(row)) << 32 | uint32_t(col), std::move(v));
        sheet.maxRow_ = std::max(sheet.maxRow_, row);
        sheet.maxCol_ = std::max(sheet.maxCol_, col);
        // Zero stands for "no cell yet", which works because rows and columns count from 1; a
        // plain minimum would stay at 0.
        sheet.minRow_ = sheet.minRow_ == 0 ? row : std::min(sheet.minRow_, row);
        sheet.minCol_ = sheet.minCol_ == 0 ? col : std::min(sheet.minCol_, col);
    }

    static void SortCells(TSpreadsheetSheet& sheet)
    {
        std::sort(sheet.cells_.begin(), sheet.cells_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    static std::string Encode(const TSpreadsheetWorkbook& book);
    static std::unique_ptr<TSpreadsheetWorkbook> Decode(const std::string& body);
};

namespace {

// The texts of xl/sharedStrings.xml, in their order (phonetic runs left out).
std::vector<String> ReadSharedStrings(const ZipArchive& zip)
{
    std::vector<String> shared;
    // A workbook without shared strings may leave the part out. A cell that still refers to one is
    // refused in XmlCellValue.
    if (!zip.Has("xl/sharedStrings.xml"))
        return shared;
    const std::string part = zip.Part("xl/sharedStrings.xml");
    // fromRawData does not copy, so part has to live as long as the reader.
    QXmlStreamReader x(QByteArray::fromRawData(part.data(), qsizetype(part.size())));
    QString current;
    bool inSi = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("si")) {
            inSi = true;
            current.clear();
        } else if (x.isStartElement() && x.name() == QLatin1String("t") && inSi) {
            // A formatted string is split into several runs, each with its own <t>; their texts
            // are joined here.
            current += x.readElementText();
        } else if (x.isStartElement() && x.name() == QLatin1String("rPh")) {
            x.skipCurrentElement(); // phonetic runs are not part of the text
        } else if (x.isEndElement() && x.name() == QLatin1String("si")) {
            // Added even when empty: cells name a string by its position, and a gap would shift
            // all that follow.
            shared.push_back(Latin1(current));
            inSi = false;
        }
    }
    CheckXml(x, "xl/sharedStrings.xml");
    return shared;
}

// The workbook's relationships: id -> part.
std::map<QString, std::string> ReadRelationships(const ZipArchive& zip)
{
    std::map<QString, std::string> rels;
    // This part is required: unlike the shared strings, its absence is raised by Part.
    const std::string part = zip.Part("xl/_rels/workbook.xml.rels");
    QXmlStreamReader x(QByteArray::fromRawData(part.data(), qsizetype(part.size())));
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship"))
            rels[Attr(x, "Id")] = PathOf(Attr(x, "Target").toStdString());
    }
    CheckXml(x, "xl/_rels/workbook.xml.rels");
    return rels;
}

// The sheets of xl/workbook.xml (name and part) in their order, and the active tab.
std::vector<std::pair<String, std::string>> ReadSheetList(const ZipArchive& zip,
                                                          const std::map<QString, std::string>& rels, int& active)
{
    std::vector<std::pair<String, std::string>> sheetParts;
    const std::string part = zip.Part("xl/workbook.xml");
    QXmlStreamReader x(QByteArray::fromRawData(part.data(), qsizetype(part.size())));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("workbookView")) {
            bool ok = false; // no number, or one beyond an int: the first sheet
            const int tab = Attr(x, "activeTab").toInt(&ok);
            // Counts from 0. It may still lie outside the sheets; ReadWorkbookBytes checks it once
            // their number is known.
            active = ok ? tab : 0;
        } else if (x.name() == QLatin1String("sheet")) {
            QString id;
            // Compared by local name, since the namespace prefix of the relationship id is the
            // file's own choice. The sheet's other number, sheetId, has a different local name and
            // does not match.
            for (const auto& a : x.attributes())
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            auto it = rels.find(id);
            if (it == rels.end())
                Fail("a sheet has no part");
            sheetParts.emplace_back(Latin1(Attr(x, "name")), it->second);
        }
    }
    CheckXml(x, "xl/workbook.xml");
    return sheetParts;
}

// The text of an inline string (<is>): its <t> and the <t> of its runs.
QString ReadInlineText(QXmlStreamReader& x)
{
    // Starts with the reader on <is>. readNextStartElement returns false at the end of the
    // enclosing element, so each child must be read or skipped whole for the nesting to stay
    // right.
    QString text;
    while (x.readNextStartElement()) {
        if (x.name() == QLatin1String("t"))
            text += x.readElementText();
        else if (x.name() == QLatin1String("r")) {
            while (x.readNextStartElement())
                if (x.name() == QLatin1String("t"))
                    text += x.readElementText();
                else
                    x.skipCurrentElement();
        } else
            x.skipCurrentElement();
    }
    return text;
}

// A cell's value from its type attribute and its stored text.
TSpreadsheetValue XmlCellValue(const QString& type, const QString& raw, const std::vector<String>& shared,
                               const String& sheetName)
{
    TSpreadsheetValue v;
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = raw.toInt(&ok);
        // Both bounds are checked before the index is used: with 3 strings, 0 to 2 are accepted,
        // and "3", "-1" or "x" are refused.
        if (!ok || index < 0 || size_t(index) >= shared.size())
            Fail("a cell of sheet " + sheetName + " names a missing shared string");
        v.Kind = TSpreadsheetValue::vkText;
        v.Text = shared[size_t(index)];
    } else if (type == QLatin1String("inlineStr") || type == QLatin1String("str")) {
        v.Kind = TSpreadsheetValue::vkText;
        v.Text = Latin1(raw);
    } else if (type == QLatin1String("b")) {
        v.Kind = TSpreadsheetValue::vkBoolean;
        // Only "1" counts as true; other text gives 0.
        v.Number = raw.trimmed() == QLatin1String("1") ? 1 : 0;
    } else if (type == QLatin1String("e")) {
        v.Kind = TSpreadsheetValue::vkError;
        v.Text = Latin1(raw);
    } else {
        bool ok = false;
        v.Number = raw.toDouble(&ok);
        if (!ok)
            Fail("a number of sheet " + sheetName + " is not a number");
        v.Kind = TSpreadsheetValue::vkNumber;
    }
    return v;
}

// One sheet's part: every cell with a value, sorted by row, then column.
std::unique_ptr<TSpreadsheetSheet> ReadXmlSheet(const ZipArchive& zip, const String& name, const std::string& path,
                                                const std::vector<String>& shared)
{
    auto sheet = std::make_unique<TSpreadsheetSheet>();
    const std::string part = zip.Part(path);
    QXmlStreamReader x(QByteArray::fromRawData(part.data(), qsizetype(part.size())));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement() || x.name() != QLatin1String("c"))
            continue;
        int col = 0, row = 0;
        if (!ParseCellRef(Latin1(Attr(x, "r")), col, row))
            Fail("a cell of sheet " + name + " has no valid reference");
        const QString type = Attr(x, "t");
        QString raw;
        bool hasValue = false;
        // Reads all the children up to the end of <c>; others, such as a formula, are skipped and
        // only the stored result is taken.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("v")) {
                raw = x.readElementText();
                hasValue = true;
            } else if (x.name() == QLatin1String("is")) {
                raw = ReadInlineText(x);
                hasValue = true;
            } else {
                x.skipCurrentElement();
            }
        }
        // A cell that carries only formatting has no value and is left out, so it does not widen
        // the used range.
        if (hasValue)
            SpreadsheetParts::AddCell(*sheet, row, col, XmlCellValue(type, raw, shared, name));
    }
    CheckXml(x, path);
    // The file need not list its cells in order, but CellValue's search depends on it.
    SpreadsheetParts::SortCells(*sheet);
    return sheet;
}

} // namespace

std::unique_ptr<TSpreadsheetWorkbook> ReadWorkbookBytes(const std::string& bytes)
{
    ZipArchive zip(bytes);
    // Shared strings and relationships come first: the sheet list needs the relationships to find
    // each part, and the cells need the strings.
    const std::vector<String> shared = ReadSharedStrings(zip);
    const std::map<QString, std::string> rels = ReadRelationships(zip);
    auto book = std::make_unique<TSpreadsheetWorkbook>();
    const std::vector<std::pair<String, std::string>> sheetParts = ReadSheetList(zip, rels, book->active_);
    if (sheetParts.empty())
        Fail("the workbook has no sheet");
    for (const auto& [name, path] : sheetParts) {
        auto sheet = ReadXmlSheet(zip, name, path, shared);
        sheet->name_ = name;
        book->sheets_.push_back(std::move(sheet));
    }
    // active_ counts from 0; a tab that no sheet stands for falls back to the first.
    if (book->active_ < 0 || book->active_ >= book->SheetCount())
        book->active_ = 0;
    return book;
}

bool IsCompoundFile(const std::string& bytes)
{
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // The length is tested first, so a shorter file is simply not a compound one. Eight bytes are
    // compared, which leaves out the literal's closing zero.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0;
}

namespace {

// Words a freexl code as the end of Fail's sentence, hence the small first letter. Codes without a
// wording of their own keep their number in the text.
String BiffFailure(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
    case FREEXL_INSUFFICIENT_MEMORY: return "it needs more memory than there is";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "its texts are in a character set that cannot be read";
    case FREEXL_CRAFTED_FILE: return "the workbook is malformed";
    case FREEXL_BIFF_INVALID_SST:
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "its shared strings are damaged";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "the compound file holds no workbook";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_BIFF_INVALID_BOF:
    case FREEXL_CFBF_EMPTY_FAT_CHAIN:
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
    case FREEXL_CFBF_INVALID_SECTOR_SIZE:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "the compound file is damaged";
    default: return "the binary workbook is damaged (error " + std::to_string(code) + ")";
    }
}

// The reader of binary workbooks, loaded when the first one is read.
struct BiffLibrary {
    // decltype takes the types from freexl's header without using the functions, so the compiler
    // checks the calls and the program need not link to the library.
    decltype(&freexl_open) open = nullptr;
    decltype(&freexl_close) close = nullptr;
    decltype(&freexl_get_info) info = nullptr;
    decltype(&freexl_get_worksheet_name) sheetName = nullptr;
    decltype(&freexl_select_active_worksheet) selectSheet = nullptr;
    decltype(&freexl_worksheet_dimensions) dimensions = nullptr;
    decltype(&freexl_get_cell_value) cellValue = nullptr;
    std::string error; // empty when every function is there
};

const BiffLibrary& Biff()
{
    // Runs once, even with several threads calling, and a failure is remembered too: a missing
    // library is not looked for again. The function pointers outlast file, because the library
    // stays loaded.
    static const BiffLibrary library = [] {
        BiffLibrary l;
        TLibraryOnDemand file{"libfreexl.so.1", "libfreexl.so"};
        // The chain stops at the first function that cannot be had, and Error names that one.
        if (!file.Resolve("freexl_open", l.open) || !file.Resolve("freexl_close", l.close) ||
            !file.Resolve("freexl_get_info", l.info) || !file.Resolve("freexl_get_worksheet_name", l.sheetName) ||
            !file.Resolve("freexl_select_active_worksheet", l.selectSheet) ||
            !file.Resolve("freexl_worksheet_dimensions", l.dimensions) ||
            !file.Resolve("freexl_get_cell_value", l.cellValue))
            l.error = "the reader of binary workbooks is missing: " + file.Error();
        return l;
    }();
    return library;
}

// The reader's functions, or the reason why they are missing raised.
const BiffLibrary& BiffOrFail()
{
    const BiffLibrary& library = Biff();
    if (!library.error.empty())
        Fail(library.error);
    return library;
}

// Closes the library's handle on every way out.
struct BiffHandle {
    const void* handle = nullptr;
    ~BiffHandle()
    {
        if (handle)
            Biff().close(handle);
    }
};

} // namespace

// Reads a binary workbook in this process. The reading library is not safe on every damaged file
// (it can read outside its buffers), so callers run this in a child process.
std::unique_ptr<TSpreadsheetWorkbook> ReadBinaryWorkbookHere(const String& fileName)
{
    const BiffLibrary& lib = BiffOrFail();
    BiffHandle h;
    if (const int rc = lib.open(FileNameToOs(fileName).SystemChars(), &h.handle); rc != FREEXL_OK) {
        h.handle = nullptr; // nothing to close after a failed open
        Fail(BiffFailure(rc));
    }
    unsigned int info = 0;
    // Only a definite answer that the file is encrypted stops the reading here; if the question
    // itself fails, the checks below go on.
    if (lib.info(h.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        Fail("the workbook is protected by a password");
    unsigned int sheets = 0;
    if (const int rc = lib.info(h.handle, FREEXL_BIFF_SHEET_COUNT, &sheets); rc != FREEXL_OK)
        Fail(BiffFailure(rc));
    if (sheets == 0)
        Fail("the workbook has no sheet");
    // sheets are numbered in 16 bits: a count past them is a damaged file (a 16-bit counter
    // would wrap round and never reach it)
    if (sheets > 0xFFFFu)
        Fail("the workbook claims " + IntToStr(static_cast<int64_t>(sheets)) + " sheets, more than a workbook can hold");
    auto book = std::make_unique<TSpreadsheetWorkbook>();
    for (unsigned int index = 0; index < sheets; ++index) {
        auto sheet = std::make_unique<TSpreadsheetSheet>();
        const char* name = nullptr;
        if (const int rc = lib.sheetName(h.handle, static_cast<unsigned short>(index), &name); rc != FREEXL_OK)
            Fail(BiffFailure(rc));
        sheet->name_ = Latin1(QString::fromUtf8(name ? name : ""));
        // The size and cell calls take no sheet number and work on the selected one, so this must
        // come before them.
        if (const int rc = lib.selectSheet(h.handle, static_cast<unsigned short>(index)); rc != FREEXL_OK)
            Fail(BiffFailure(rc));
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (const int rc = lib.dimensions(h.handle, &rows, &cols); rc != FREEXL_OK)
            Fail(BiffFailure(rc));
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue cell{};
                if (const int rc = lib.cellValue(h.handle, r, c, &cell); rc != FREEXL_OK)
                    Fail(BiffFailure(rc));
                TSpreadsheetValue v;
                switch (cell.type) {
                // Whole numbers and doubles both end up as vkNumber, whose double holds any 32-bit
                // integer exactly.
                case FREEXL_CELL_INT:
                    v.Kind = TSpreadsheetValue::vkNumber;
                    v.Number = cell.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    v.Kind = TSpreadsheetValue::vkNumber;
                    v.Number = cell.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // freexl hands out dates and times as text, so they arrive as vkText and not as
                // serial numbers.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    v.Kind = TSpreadsheetValue::vkText;
                    v.Text = Latin1(QString::fromUtf8(cell.value.text_value ? cell.value.text_value : ""));
                    break;
                // This continues the column loop and so passes over AddCell: empty cells are
                // neither stored nor counted in the bounds.
                default: continue; // empty
                }
                // The library counts rows and columns from 0, the sheet from 1.
                SpreadsheetParts::AddCell(*sheet, int(r) + 1, int(c) + 1, std::move(v));
            }
        }
        book->sheets_.push_back(std::move(sheet)); // cells_ are in row, then column order
    }
    return book;
}

namespace {

// The child's answer on the pipe: 'E' and a message, or 'B' and the workbook, all numbers in
// this machine's byte order (the reader is the same program).
template <class T> void Put(std::string& out, T v)
{
    // The width sent is that of T, so callers name the type outright; it must match the Get on the
    // other side.
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutText(std::string& out, const String& text)
{
    // The length goes first, so a text may hold any byte, zero included: "AB" takes 4 + 2 = 6
    // bytes.
    Put<uint32_t>(out, uint32_t(text.size()));
    out += text;
}

// Reads the answer from front to back, checking before each step that enough bytes are left. It
// keeps a reference, so the text must outlive it.
class AnswerReader {
public:
    explicit AnswerReader(const std::string& b) : b_(b) {}
    template <class T> T Get()
    {
        T v{};
        Need(sizeof v);
        // Copied and not read through a pointer, since a number may start at any offset after a
        // text of odd length.
        std::memcpy(&v, b_.data() + at_, sizeof v);
        at_ += sizeof v;
        return v;
    }
    String GetText()
    {
        const uint32_t n = Get<uint32_t>();
        Need(n);
        String s = b_.substr(at_, n);
        at_ += n;
        return s;
    }
    bool AtEnd() const { return at_ == b_.size(); }

private:
    void Need(size_t n)
    {
        // at_ moves only after this check and so never passes the end, which keeps the subtraction
        // from wrapping.
        if (b_.size() - at_ < n)
            Fail("the reader of binary workbooks stopped early");
    }
    const std::string& b_;
    size_t at_ = 0;
};

// Writes all of <data> to <fd>, across short writes.
void WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Gives up without a message, as the child has no other way to send one; the parent finds
        // the answer empty or cut short.
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

} // namespace

// Lays out 'B', the sheet count, then for each sheet its name, four bounds, cell count and cells.
// Each cell has key, kind, number and text whatever its kind. Decode reads the same fields in the
// same order and widths, so the two must change together.
std::string SpreadsheetParts::Encode(const TSpreadsheetWorkbook& book)
{
    std::string out;
    out += 'B';
    Put<uint32_t>(out, uint32_t(book.sheets_.size()));
    for (const auto& sheet : book.sheets_) {
        PutText(out, sheet->name_);
        for (int v : {sheet->minRow_, sheet->minCol_, sheet->maxRow_, sheet->maxCol_})
            Put<int32_t>(out, v);
        Put<uint64_t>(out, sheet->cells_.size());
        for (const auto& [key, value] : sheet->cells_) {
            Put<uint64_t>(out, key);
            Put<uint8_t>(out, uint8_t(value.Kind));
            Put<double>(out, value.Number);
            PutText(out, value.Text);
        }
    }
    return out;
}

std::unique_ptr<TSpreadsheetWorkbook> SpreadsheetParts::Decode(const std::string& body)
{
    // The body comes without its leading letter. A count larger than the data cannot run on,
    // because each turn of the loops reads something and the reader raises at the end.
    AnswerReader in(body);
    auto book = std::make_unique<TSpreadsheetWorkbook>();
    const uint32_t sheets = in.Get<uint32_t>();
    for (uint32_t i = 0; i < sheets; ++i) {
        auto sheet = std::make_unique<TSpreadsheetSheet>();
        sheet->name_ = in.GetText();
        sheet->minRow_ = in.Get<int32_t>();
        sheet->minCol_ = in.Get<int32_t>();
        sheet->maxRow_ = in.Get<int32_t>();
        sheet->maxCol_ = in.Get<int32_t>();
        const uint64_t cells = in.Get<uint64_t>();
        for (uint64_t c = 0; c < cells; ++c) {
            const uint64_t key = in.Get<uint64_t>();
            TSpreadsheetValue v;
            const uint8_t kind = in.Get<uint8_t>();
            // Checked while still a plain number, before it is turned into the enumeration.
            if (kind > TSpreadsheetValue::vkError)
                Fail("the reader of binary workbooks sent a damaged answer");
            v.Kind = decltype(v.Kind)(kind);
            v.Number = in.Get<double>();
            v.Text = in.GetText();
            // Appended in the order sent, which is the sorted order of the child's sheet, so no
            // sorting is needed; the bounds were sent too and are not worked out again.
            sheet->cells_.emplace_back(key, std::move(v));
        }
        book->sheets_.push_back(std::move(sheet));
    }
    // Bytes left over mean that the two sides disagree about the layout.
    if (!in.AtEnd())
        Fail("the reader of binary workbooks sent a damaged answer");
    return book;
}

namespace {

// The child reads the file and sends its cells; whatever the library does to its memory stays
// in this process. _exit keeps the parent's exit handlers from running here.
[[noreturn]] void RunBinaryReaderChild(const String& fileName, int answerFd)
{
    // what the library or a memory checker would print about a damaged file is not the user's
    if (const int devnull = ::open("/dev/null", O_WRONLY); devnull >= 0)
        ::dup2(devnull, STDERR_FILENO);
    // The whole answer is built before a byte is sent, so a crash in the library leaves the pipe
    // empty and not half filled.
    std::string out;
    try {
        out = SpreadsheetParts::Encode(*ReadBinaryWorkbookHere(fileName));
    } catch (const std::exception& e) {
        out = 'E';
        out += e.what();
    } catch (...) {
        out = "Ethe binary workbook cannot be read";
    }
    WriteAll(answerFd, out);
    ::_exit(0);
}

// Everything the child sends until it closes its end. A damaged file may also send the library
// into an endless loop: the reader gets a minute without sending anything before it is stopped.
std::string CollectChildAnswer(int fd, pid_t child, bool& timedOut)
{
    std::string answer;
    char chunk[65536];
    timedOut = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The minute starts again with every chunk. Since the child sends nothing until it has
        // read the workbook, the reading itself has to fit into one such wait.
        const int ready = ::poll(&p, 1, 60000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            // The child is killed here so that the caller's waitpid returns; the flag tells this
            // end apart from a crash.
            timedOut = true;
            ::kill(child, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that the write end is closed, which also happens when the child crashes; what
        // came before is kept for the caller to judge.
        if (n <= 0)
            break;
        answer.append(chunk, size_t(n));
    }
    return answer;
}

} // namespace

std::unique_ptr<TSpreadsheetWorkbook> ReadBinaryWorkbook(const String& fileName)
{
    // the reader is loaded here, before the child starts: the child of a program with threads
    // runs no more than it must
    BiffOrFail();
    int fds[2];
    // O_CLOEXEC keeps a program started by another thread from inheriting the write end, which
    // would hold back the end of the answer.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        Fail("no pipe for the reader of binary workbooks");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        Fail("the reader of binary workbooks cannot be started");
    }
    if (child == 0) {
        ::close(fds[0]);
        // Does not return, so everything below runs in the parent alone.
        RunBinaryReaderChild(fileName, fds[1]);
    }
    ::close(fds[1]);
    // The parent's own write end had to be closed first: while it is open, read never reports the
    // end of the answer.
    bool timedOut = false;
    const std::string answer = CollectChildAnswer(fds[0], child, timedOut);
    ::close(fds[0]);
    // Waited for only after the answer is read: a child with more to send than the pipe holds
    // would block in write while the parent blocked here. The wait is made after a timeout as
    // well, so no dead process is left behind.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Asked before the status, since a child killed for taking too long would otherwise be
    // reported as a damaged workbook.
    if (timedOut)
        Fail("reading the binary workbook did not end");
    // A child ended by a signal did not exit normally and is caught here, as is one that exited
    // without sending anything.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty())
        Fail("the binary workbook is damaged");
    if (answer[0] == 'E') {
        // the child's message is the whole text of its exception
        throw EOleException(answer.substr(1));
    }
    if (answer[0] != 'B')
        Fail("the binary workbook is damaged");
    return SpreadsheetParts::Decode(answer.substr(1));
}

TSpreadsheetWorkbook* TSpreadsheetApplication::OpenWorkbook(const String& FileName)
{
    // The content decides which reader is used, not the file's extension. For a binary workbook
    // these bytes serve only that test; the child opens the file again by name.
    std::ifstream in(FileNameToOs(FileName).SystemPath(), std::ios::binary);
    if (!in)
        throw EOleException("Workbook cannot be opened: " + FileName);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A reader that raises does so before anything is added, so the books already open stay as
    // they were.
    books_.push_back(IsCompoundFile(bytes) ? ReadBinaryWorkbook(FileName) : ReadWorkbookBytes(bytes));
    // The application keeps ownership. Opening more books moves only the owning pointers, so this
    // one stays valid until Quit or the application's end.
    return books_.back().get();
}

void TSpreadsheetApplication::Quit()
{
    // Destroys the workbooks, and with them the sheets that earlier pointers and ranges refer to.
    books_.clear();
}

std::unique_ptr<TSpreadsheetApplication> CreateSpreadsheetApplication(const String& progID)
{
    // An unknown name gives null and no exception, so the caller has to check the result.
    if (CompareText(progID, "excel.application") != 0)
        return nullptr;
    return std::make_unique<TSpreadsheetApplication>();
}
