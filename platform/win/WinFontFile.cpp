#include "platform/win/WinFontFile.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

constexpr char16_t kLastMeasured = 0x58F; // the Armenian block's end

// One face at one size: its file opened at that size and the advances of its characters as they
// are asked for.
struct Face {
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face()
    {
        if (face)
            FT_Done_Face(face);
    }
    char name[LF_FACESIZE] = {};
    int pixels = 0;
    bool bold = false, italic = false;
    FT_Face face = nullptr; // none where the toolkit must measure this font
    int height = 0;
    std::vector<std::int16_t> advance; // by character; -2 not yet loaded, -1 not measured here
};

// The faces the standard faces are drawn in, in order, where they are not installed themselves.
const char* const* Substitutes(const char* name)
{
    static const char* const sans[] = {"Liberation Sans", "DejaVu Sans", nullptr};
    static const char* const serif[] = {"Liberation Serif", "DejaVu Serif", nullptr};
    static const char* const mono[] = {"Liberation Mono", "DejaVu Sans Mono", nullptr};
    static const char* const plain[] = {"DejaVu Sans", nullptr};
    static const struct {
        const char* name;
        const char* const* faces;
    } table[] = {{"Arial", sans},       {"Helvetica", sans},     {"Times New Roman", serif}, {"Times", serif},
                 {"Courier New", mono}, {"Courier", mono},       {"Tahoma", plain},          {"MS Sans Serif", plain},
                 {"Verdana", plain},    {"Segoe UI", plain}};
    for (const auto& entry : table)
        if (strcasecmp(entry.name, name) == 0)
            return entry.faces;
    return nullptr;
}

unsigned U16(const std::vector<unsigned char>& t, std::size_t at)
{
    return at + 1 < t.size() ? unsigned(t[at] << 8 | t[at + 1]) : 0;
}

// Whether a layout table may change what a text measures beyond each glyph's own advance, with
// kerning off: any substitution, any positioning feature other than kerning and marks.
bool LayoutChanges(FT_Face face, FT_ULong tag, bool positioning)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) || length == 0)
        return false;
    std::vector<unsigned char> t(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, t.data(), &length) || length < 10)
        return true;
    if (!positioning) {
        const unsigned lookups = U16(t, 8);
        return lookups != 0 && U16(t, lookups) != 0;
    }
    const unsigned features = U16(t, 6);
    const unsigned count = U16(t, features);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t record = features + 2 + 6 * std::size_t(i);
        if (record + 4 > t.size())
            return true;
        const char* tag4 = reinterpret_cast<const char*>(&t[record]);
        if (std::memcmp(tag4, "kern", 4) != 0 && std::memcmp(tag4, "mark", 4) != 0 && std::memcmp(tag4, "mkmk", 4) != 0)
            return true;
    }
    return false;
}

// Whether fontconfig draws a family in the style asked for from a file of its own, hinted as the
// toolkit hints it, with nothing faked. `file` (and `index`, the face in it) is set wherever the
// family is installed under that name, in whatever style.
bool FileOfFamily(const char* family, bool bold, bool italic, std::vector<char>& file, int& index)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    const int slant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    FcChar8* name = nullptr;
    FcChar8* path = nullptr;
    int matchedWeight = -1, matchedSlant = -1;
    FcBool embolden = FcFalse, autohint = FcFalse, hinting = FcTrue, antialias = FcTrue;
    int rgba = FC_RGBA_UNKNOWN;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        strcasecmp(reinterpret_cast<const char*>(name), family) == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight) == FcResultMatch &&
        FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant) == FcResultMatch) {
        FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
        FcPatternGetBool(match, FC_AUTOHINT, 0, &autohint);
        FcPatternGetBool(match, FC_HINTING, 0, &hinting);
        FcPatternGetBool(match, FC_ANTIALIAS, 0, &antialias);
        FcPatternGetInteger(match, FC_RGBA, 0, &rgba);
        index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // (and hinted for grey levels, as the toolkit hints it on a picture: not for single
        // pixels nor for the parts of a pixel)
        found = matchedWeight == weight && matchedSlant == slant && !embolden && !autohint && hinting && antialias &&
                (rgba == FC_RGBA_UNKNOWN || rgba == FC_RGBA_NONE);
        const std::size_t n = std::strlen(reinterpret_cast<const char*>(path));
        file.assign(path, path + n + 1);
    }
    if (match)
        FcPatternDestroy(match);
    return found;
}

// A font's height in whole pixels as the toolkit takes it from the font's tables: the ascent and
// descent of the OS/2 table where it has them (its typographic ones where the font asks for
// them, else its window's), else of the horizontal header, each to a 64th of a pixel, then to a
// pixel.
int HeightOf(FT_Face face, const TT_HoriHeader& hhea, int pixels)
{
    const double scale = double(pixels) / face->units_per_EM;
    const auto sixtyFourths = [&](double units) { return long(std::lround(units * scale * 64)); };
    long ascent = sixtyFourths(hhea.Ascender), descent = -sixtyFourths(hhea.Descender);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && (os2->sTypoAscender != 0 || os2->sTypoDescender != 0)) {
        if (os2->fsSelection & 0x80) { // the typographic ascent and descent
            ascent = sixtyFourths(os2->sTypoAscender);
            descent = -sixtyFourths(os2->sTypoDescender);
        } else if (os2->usWinAscent != 0 || os2->usWinDescent != 0) {
            ascent = sixtyFourths(os2->usWinAscent);
            descent = sixtyFourths(os2->usWinDescent);
        }
    }
    const auto pixel = [](long v) { return (v + 32) >> 6; };
    return int(pixel(ascent) + pixel(descent));
}

// Opens the face a font is drawn in at its size, where its measures can be told from the file.
void Open(Face& f)
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0 || !FcInit())
            l = nullptr;
        return l;
    }();
    if (!library)
        return;
    // (the face as it is named, else the first of its substitutes that is installed)
    const char* const* substitutes = Substitutes(f.name);
    std::vector<char> file;
    int index = 0;
    bool found = FileOfFamily(f.name, f.bold, f.italic, file, index);
    for (const char* const* s = substitutes; !found && file.empty() && s && *s; ++s)
        found = FileOfFamily(*s, f.bold, f.italic, file, index);
    // (a family found in a style it does not have is drawn faked: measured by the toolkit)
    if (!found || FT_New_Face(library, file.data(), index, &f.face) != 0)
        return;
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_HHEA));
    FT_ULong outlines = 0; // (TrueType outlines, hinted by their own instructions)
    if (!hhea || !FT_IS_SFNT(f.face) || FT_HAS_FIXED_SIZES(f.face) ||
        FT_Load_Sfnt_Table(f.face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &outlines) != 0 || outlines == 0 || FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(f.pixels)) != 0 ||
        LayoutChanges(f.face, FT_MAKE_TAG('G', 'S', 'U', 'B'), false) ||
        LayoutChanges(f.face, FT_MAKE_TAG('G', 'P', 'O', 'S'), true)) {
        FT_Done_Face(f.face);
        f.face = nullptr;
        return;
    }
    f.height = HeightOf(f.face, *hhea, f.pixels);
    f.advance.assign(std::size_t(kLastMeasured) + 1, -2);
}

// The face of a font, opened once; none for a font measured by the toolkit.
Face* FaceOf(const LOGFONT& font)
{
    const bool bold = font.lfWeight == FW_BOLD;
    // (the sizes and styles the toolkit draws as the file has them)
    if (font.lfHeight >= 0 || font.lfHeight < -4096 || font.lfWidth != 0 ||
        (font.lfWeight != 0 && font.lfWeight != FW_NORMAL && !bold) || font.lfQuality == NONANTIALIASED_QUALITY ||
        font.lfFaceName[0] == 0)
        return nullptr;
    static std::vector<std::unique_ptr<Face>> faces;
    const int pixels = -font.lfHeight;
    const bool italic = font.lfItalic != 0;
    for (const auto& f : faces)
        if (f->pixels == pixels && f->bold == bold && f->italic == italic &&
            std::strncmp(f->name, font.lfFaceName, LF_FACESIZE) == 0)
            return f->face ? f.get() : nullptr;
    constexpr std::size_t kMostFaces = 32; // past that many the oldest is closed
    if (faces.size() >= kMostFaces)
        faces.erase(faces.begin());
    auto f = std::make_unique<Face>();
    std::memcpy(f->name, font.lfFaceName, LF_FACESIZE);
    f->name[LF_FACESIZE - 1] = 0;
    f->pixels = pixels;
    f->bold = bold;
    f->italic = italic;
    Open(*f);
    faces.push_back(std::move(f));
    return faces.back()->face ? faces.back().get() : nullptr;
}

// A character's hinted advance in whole pixels, or -1 for one the face does not draw on its own.
int AdvanceOf(Face& f, char16_t c)
{
    if (c > kLastMeasured)
        return -1;
    std::int16_t& a = f.advance[c];
    if (a == -2) {
        const bool alone = c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0x300 && c < 0x370);
        const FT_UInt glyph = alone ? FT_Get_Char_Index(f.face, c) : 0;
        a = -1;
        if (glyph != 0 && FT_Load_Glyph(f.face, glyph, FT_LOAD_DEFAULT) == 0)
            a = std::int16_t(std::clamp<FT_Pos>((f.face->glyph->advance.x + 32) >> 6, 0, 32767));
    }
    return a;
}

} // namespace

bool MeasureFromFontFile(const LOGFONT& font, const char16_t* text, std::size_t count, int* width, int* height,
                         int* each)
{
    Face* f = FaceOf(font);
    if (!f)
        return false;
    long long sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int a = AdvanceOf(*f, text[i]);
        if (a < 0)
            return false;
        if (each)
            each[i] = a;
        sum += a;
    }
    if (sum > 0x7fffffff)
        return false;
    if (width)
        *width = int(sum);
    if (height)
        *height = f->height;
    return true;
}
