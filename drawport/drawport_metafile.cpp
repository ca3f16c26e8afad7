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
#include <string>
#include <vector>

int picture_kind = 0;

namespace {

void error_box(HWND owner, const char* text, const char* caption)
{
    MessageBox(owner, text, caption, MB_OK);
}

// The extent of the first window-extent record of 16-bit metafile bytes; false when none gives one.
bool windows_extent(const std::vector<BYTE>& bytes, int* x, int* y)
{
    constexpr std::uint16_t kSetWindowExt = 0x020C;
    const auto u16 = [&](size_t at) { return std::uint16_t(bytes[at] | bytes[at + 1] << 8); };
    size_t at = 18;
    while (at + 10 <= bytes.size()) {
        const std::uint32_t words = std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16;
        if (words < 3 || words > (bytes.size() - at) / 2)
            return false;
        if (u16(at + 4) == kSetWindowExt && words >= 5) {
            *y = std::abs(int(std::int16_t(u16(at + 6))));
            *x = std::abs(int(std::int16_t(u16(at + 8))));
            return *x > 0 && *y > 0;
        }
        at += size_t(words) * 2;
    }
    return false;
}

} // namespace

HENHMETAFILE open_metafile(const char* name, HWND owner)
{
    // Only a regular file is read: a FIFO nobody writes, a device or a link that leads nowhere
    // would stop the program or read without end.
    if (const String why = NotARegularFileReason(name ? name : ""); !why.empty() && name && *name) {
        const std::string text = std::string(name) + " " + why + ": it cannot be read as a metafile.";
        error_box(owner, text.c_str(), "Error Opening File");
        return nullptr;
    }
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
        METAFILEPICT description;
        description.mm = MM_ANISOTROPIC;
        description.xExt = 1000;
        description.yExt = 1000;
        // A plain 16-bit metafile gives no physical size: its window extent, taken as screen
        // pixels (at most 2048 on the longer side), is the picture's size (a fixed 10 mm square
        // made every such picture a 37-pixel square on the clipboard and on paper at its
        // original size, whatever its shape).
        int extX = 0, extY = 0;
        if (windows_extent(bits, &extX, &extY)) {
            const double fit = std::min(1.0, 2048.0 / std::max(extX, extY));
            description.xExt = std::max(1, int(std::lround(extX * fit * 2540.0 / 96)));
            description.yExt = std::max(1, int(std::lround(extY * fit * 2540.0 / 96)));
        }
        HENHMETAFILE picture = SetWinMetaFileBits(size, bits.data(), nullptr, &description);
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
    picture_kind = 3;
    if (!picture)
        error_box(owner, "Failed to Create MetaFile from Bits", "Error Reading MetaFile");
    return picture;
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

void report_unsaved(HWND owner, const char* name)
{
    // a save that did not reach the disk says so: the person would otherwise take it as done
    const std::string text = std::string("The picture could not be saved as ") + name + ".";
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
