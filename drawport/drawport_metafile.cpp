#include "drawport/drawport_metafile.h"
#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/System.h"

#include "platform/win/WinCommDlg.h"
#include "platform/win/WinMessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

int picture_kind = 0;
std::string conversion_shortfall;

namespace {

void error_box(HWND owner, const char* text, const char* caption)
{
    MessageBox(owner, text, caption, MB_OK);
}

// What a plain 16-bit metafile's records say of its size: the mapping mode and the window
// extent each first set (0 where none is).
struct TPlainExtent {
    int mapMode = 0;
    int x = 0, y = 0;
};

TPlainExtent plain_extent(const std::vector<BYTE>& bytes)
{
    constexpr std::uint16_t kSetMapMode = 0x0103, kSetWindowExt = 0x020C;
    const auto u16 = [&](size_t at) { return std::uint16_t(bytes[at] | bytes[at + 1] << 8); };
    TPlainExtent e;
    size_t at = 18;
    while (at + 8 <= bytes.size() && (e.mapMode == 0 || e.x == 0)) {
        const std::uint32_t words = std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
        if (words < 3 || words > (bytes.size() - at) / 2)
            break;
        const std::uint16_t function = u16(at + 4);
        if (function == kSetMapMode && words >= 4 && e.mapMode == 0)
            e.mapMode = u16(at + 6);
        else if (function == kSetWindowExt && words >= 5 && e.x == 0) {
            e.y = std::abs(int(std::int16_t(u16(at + 6))));
            e.x = std::abs(int(std::int16_t(u16(at + 8))));
            if (e.x == 0 || e.y == 0)
                e.x = e.y = 0;
        }
        at += size_t(words) * 2;
    }
    return e;
}

} // namespace

METAFILEPICT plain_metafile_size(const std::vector<BYTE>& bytes)
{
    // A plain 16-bit metafile holds no physical size of its own. Its window extent gives the
    // shape; its size is the extent in the units the file's mapping mode names (hundredths of a
    // millimetre and the like), device pixels at 96 per inch in the text mode. The scaled modes
    // name no unit: an extent of 1000 units or more on its longer side is read in hundredths
    // of a millimetre (the unit of metafile picture sizes, in which this program writes its
    // own), a smaller one as pixels (in hundredths of a millimetre it would be under 1 cm).
    // No picture is larger than 420 mm (the long side of A3) on its longer side; without an
    // extent it is a 10 mm square.
    METAFILEPICT size{MM_ANISOTROPIC, 1000, 1000, nullptr};
    const TPlainExtent e = plain_extent(bytes);
    if (e.x == 0)
        return size;
    constexpr double kPixel = 2540.0 / 96;
    double unit = kPixel; // hundredths of a millimetre per unit of the extent
    switch (e.mapMode) {
    case MM_LOMETRIC: unit = 10; break;
    case MM_HIMETRIC: unit = 1; break;
    case MM_LOENGLISH: unit = 25.4; break;
    case MM_HIENGLISH: unit = 2.54; break;
    case MM_TWIPS: unit = 2540.0 / 1440; break;
    case MM_ISOTROPIC: case MM_ANISOTROPIC: unit = std::max(e.x, e.y) >= 1000 ? 1 : kPixel; break;
    default: break;
    }
    const double longer = std::max(e.x, e.y) * unit, fit = std::min(1.0, 42000.0 / longer);
    size.xExt = std::max(1, int(std::lround(e.x * unit * fit)));
    size.yExt = std::max(1, int(std::lround(e.y * unit * fit)));
    return size;
}

namespace {

HENHMETAFILE read_metafile(const char* name, HWND owner)
{
    // Only a regular file is read: a FIFO nobody writes, a device or a link that leads nowhere
    // would stop the program or read without end.
    if (const String why = NotARegularFileReason(name ? name : ""); !why.empty() && name && *name) {
        const std::string text = std::string(name) + " " + why + ": it cannot be read as a metafile.";
        error_box(owner, text.c_str(), "Error Opening File");
        return nullptr;
    }
    conversion_shortfall.clear();
    if (HENHMETAFILE picture = GetEnhMetaFileA(name)) {
        picture_kind = 1;
        return picture;
    }
    picture_kind = 2;
    if (HMETAFILE windows = GetMetaFileA(name)) {
        const UINT size = GetMetaFileBitsEx(windows, 0, nullptr);
        if (size == 0) {
            DeleteMetaFile(windows);
            error_box(owner, "Failed to Get MetaFile Bits Size", "Error Reading MetaFile");
            return nullptr;
        }
        std::vector<BYTE> bits(size);
        if (GetMetaFileBitsEx(windows, size, bits.data()) == 0) {
            DeleteMetaFile(windows);
            error_box(owner, "Failed to Get MetaFile Bits", "Error Reading MetaFile");
            return nullptr;
        }
        const METAFILEPICT description = plain_metafile_size(bits);
        HENHMETAFILE picture = SetWinMetaFileBits(size, bits.data(), nullptr, &description);
        conversion_shortfall = EnhMetaFilePlayShortfall();
        // (the bits handed over are the sound records, closed: what the file's own bytes said
        // otherwise is the file's reading's to say)
        if (!windows->damage.empty())
            conversion_shortfall = windows->damage + (conversion_shortfall.empty() ? "" : " " + conversion_shortfall);
        DeleteMetaFile(windows);
        if (!picture)
            error_box(owner, "Failed to Create MetaFile from Bits", "Error Reading MetaFile");
        return picture;
    }
    // placeable: the 22-byte header, then a 16-bit metafile
    std::vector<std::uint8_t> bytes;
    if (!name || !ReadRegularFile(name, bytes, size_t(1) << 31)) {
        error_box(owner, "Error Opening File", name ? name : "");
        return nullptr;
    }
    TPlaceableHeader header;
    if (!ReadPlaceableHeader(bytes.data(), bytes.size(), &header)) {
        error_box(owner, "Not a Valid Metafile", name);
        return nullptr;
    }
    // A header without a size (no units per inch, an empty or inverted box) cannot give the
    // picture's extent: refused like a file without the key.
    if (header.unitsPerInch == 0 || header.right <= header.left || header.bottom <= header.top) {
        error_box(owner, "Not a Valid Metafile", name);
        return nullptr;
    }
    METAFILEPICT description;
    description.mm = MM_ANISOTROPIC;
    description.xExt = (int(header.right) - header.left) * 2540 / header.unitsPerInch;
    description.yExt = (int(header.bottom) - header.top) * 2540 / header.unitsPerInch;
    HENHMETAFILE picture = SetWinMetaFileBits(UINT(bytes.size() - 22), bytes.data() + 22, nullptr, &description);
    conversion_shortfall = EnhMetaFilePlayShortfall();
    picture_kind = 3;
    if (!picture)
        error_box(owner, "Failed to Create MetaFile from Bits", "Error Reading MetaFile");
    return picture;
}

} // namespace

HENHMETAFILE open_metafile(const char* name, HWND owner)
{
    // A file larger than the memory left (a picture is read whole before it is drawn) is said,
    // as a file that cannot be read is, not the end of the program.
    try {
        return read_metafile(name, owner);
    } catch (const std::bad_alloc&) {
        const std::string text = std::string(name ? name : "") +
                                 " cannot be opened: there is not enough memory to read it.";
        error_box(owner, text.c_str(), "Error Opening File");
        return nullptr;
    }
}

int save_windows_metafile(HENHMETAFILE picture, const char* name, std::string* lost)
{
    const std::vector<std::uint8_t> bits = WinMetaFileBytes(picture, lost);
    return name && !bits.empty() && WriteFileAtomically(name, bits.data(), bits.size()) ? 1 : 0;
}

void report_lost(HWND owner, const char* name, const std::string& lost)
{
    // the file is written; what its format could not keep is named, never dropped unseen
    const std::string text = std::string(name) + " was saved, but not all of the picture: " + lost;
    MessageBox(owner, text.c_str(), "Saved with Changes", MB_OK | MB_ICONWARNING);
}

void report_unsaved(HWND owner, const char* name, const std::string& why)
{
    // a save that did not reach the disk says so: the person would otherwise take it as done
    const std::string text = std::string("The picture could not be saved as ") + name + "." + (why.empty() ? "" : " " + why);
    error_box(owner, text.c_str(), "Error Saving File");
}

int choose_metafile_name(HWND owner, char* buffer, int save)
{
    OPENFILENAMEA ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = "All Metafiles (*.?MF)\0*.?MF\0\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = 260;
    if (save) {
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_SHAREAWARE | OFN_PATHMUSTEXIST;
        return GetSaveFileNameA(&ofn);
    }
    ofn.Flags = OFN_SHAREAWARE | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    return GetOpenFileNameA(&ofn);
}

HPALETTE metafile_palette(HENHMETAFILE picture)
{
    ENHMETAHEADER header{};
    if (!picture || GetEnhMetaFileHeader(picture, 88, &header) == 0 || header.nPalEntries == 0 ||
        header.nPalEntries > 0xFFFF)
        return nullptr;
    const UINT n = header.nPalEntries;
    std::vector<std::uint8_t> block(4 + 4 * size_t(n));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = WORD(n);
    if (GetEnhMetaFilePaletteEntries(picture, n, palette->palPalEntry) == GDI_ERROR)
        return nullptr;
    return CreatePalette(palette);
}
