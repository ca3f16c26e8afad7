#include "platform/win/WinFontFile.h"
#include "platform/win/WinStandardFonts.h"
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/OsName.h"

#include <QGuiApplication>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr char16_t kLastMeasured = 0x58F; // the Armenian block's end
// Past it, the punctuation of texts (dashes, quotation marks, the per mille sign, bullets,
// daggers) and the currency signs, of which the code page holds many, and the trade mark sign:
// each a glyph of its own; the spaces and the invisible marks of direction and joining among
// them (U+2000 to U+200F, U+2028 to U+202F, U+205F on) are left to the toolkit.
constexpr char16_t kFirstPunctuation = 0x2010, kLastPunctuation = 0x2027;
constexpr char16_t kFirstMorePunctuation = 0x2030, kLastMorePunctuation = 0x205E;
constexpr char16_t kFirstCurrency = 0x20A0, kLastCurrency = 0x20C0;
constexpr char16_t kTradeMark = 0x2122;
constexpr std::size_t kMeasuredSlots = std::size_t(kLastMeasured) + 1 + (kLastCurrency - kFirstPunctuation + 1) + 1;

// A measured character's place in a face's advances, or -1 for one the files do not measure.
int MeasuredSlot(char16_t c)
{
    if (c <= kLastMeasured)
        return c;
    if ((c >= kFirstPunctuation && c <= kLastPunctuation) || (c >= kFirstMorePunctuation && c <= kLastMorePunctuation) ||
        (c >= kFirstCurrency && c <= kLastCurrency))
        return int(kLastMeasured) + 1 + (c - kFirstPunctuation);
    return c == kTradeMark ? int(kMeasuredSlots) - 1 : -1;
}

// One face at one size: its file's face (opened once for all its sizes) at that size, and the
// advances of its characters as they are asked for.
struct Face {
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face()
    {
        if (size)
            FT_Done_Size(size);
    }
    char name[LF_FACESIZE] = {};
    int pixels = 0;
    bool bold = false, italic = false;
    std::string file;       // the file the toolkit draws it from, where it has the style as such
    int index = 0;          // the face in it
    FT_Face face = nullptr; // none where the toolkit must measure this font
    FT_Size size = nullptr; // the face's size this font is measured at
    int height = 0;
    std::vector<std::int16_t> advance; // by MeasuredSlot; -2 not yet loaded, -1 not measured here
    std::vector<bool> laidOut;         // by glyph: one the layout the toolkit applies may change
};

// ---------------------------------------------------------------- the layout tables

// A font table's bytes, read with their bounds checked: a read past the end marks the table
// unreadable (and reads 0).
struct FontTable {
    std::vector<unsigned char> bytes;
    bool readable = true;
    unsigned U16(std::size_t at)
    {
        if (at > bytes.size() || bytes.size() - at < 2) {
            readable = false;
            return 0;
        }
        return unsigned(bytes[at] << 8 | bytes[at + 1]);
    }
    unsigned long U32(std::size_t at) { return (unsigned long)U16(at) << 16 | U16(at + 2); }
    // The table an offset at `at` leads to from `base`; an offset of none is unreadable.
    std::size_t At(std::size_t base, std::size_t at)
    {
        const unsigned offset = U16(at);
        readable = readable && offset != 0;
        return base + offset;
    }
};

// A face's table by its tag; false where the face has none.
bool LoadFontTable(FT_Face face, const char* tag, FontTable& t)
{
    FT_ULong length = 0;
    const FT_ULong name = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    if (FT_Load_Sfnt_Table(face, name, 0, nullptr, &length) != 0 || length == 0)
        return false;
    t.bytes.resize(length);
    t.readable = FT_Load_Sfnt_Table(face, name, 0, t.bytes.data(), &length) == 0;
    return true;
}

void AddGlyphs(std::vector<bool>& glyphs, unsigned first, unsigned last)
{
    for (unsigned g = first; g <= last && g < glyphs.size(); ++g)
        glyphs[g] = true;
}

// Adds the glyphs of a coverage table.
void AddCoverage(FontTable& t, std::size_t at, std::vector<bool>& glyphs)
{
    const unsigned format = t.U16(at), count = t.U16(at + 2);
    for (unsigned i = 0; i < count && t.readable; ++i) {
        if (format == 1) {
            const unsigned g = t.U16(at + 4 + 2 * std::size_t(i));
            AddGlyphs(glyphs, g, g);
        } else if (format == 2) {
            const std::size_t range = at + 4 + 6 * std::size_t(i);
            AddGlyphs(glyphs, t.U16(range), t.U16(range + 2));
        }
    }
    t.readable = t.readable && (format == 1 || format == 2);
}

// Adds the glyphs a lookup of a layout table (substitution, or `positioning`) may act at: those
// its subtables cover first. Whatever a lookup does to a text, it does where the glyph under it is
// one of these (a lookup of a context acts on the glyphs after it only where that one matches).
void AddLookupStarts(FontTable& t, std::size_t lookup, bool positioning, std::vector<bool>& glyphs)
{
    const unsigned type = t.U16(lookup), count = t.U16(lookup + 4);
    const unsigned context = positioning ? 7 : 5, chained = positioning ? 8 : 6, extension = positioning ? 9 : 7;
    for (unsigned i = 0; i < count && t.readable; ++i) {
        std::size_t sub = t.At(lookup, lookup + 6 + 2 * std::size_t(i));
        unsigned kind = type;
        if (kind == extension) { // (the subtable lies further on, of the kind it names)
            kind = t.U16(sub + 2);
            sub += t.U32(sub + 4);
        }
        if (kind == 0 || kind == extension || kind > 8) {
            t.readable = false;
            break;
        }
        const unsigned format = t.U16(sub);
        std::size_t coverage = sub + 2;
        if (kind == context && format == 3) {
            t.readable = t.readable && t.U16(sub + 2) != 0;
            coverage = sub + 6; // (the first input glyph's)
        } else if (kind == chained && format == 3) {
            const std::size_t inputs = sub + 4 + 2 * std::size_t(t.U16(sub + 2)); // (past the glyphs before)
            t.readable = t.readable && t.U16(inputs) != 0;
            coverage = inputs + 2;
        }
        AddCoverage(t, t.At(sub, coverage), glyphs);
    }
}

// Whether the shaper applies a feature to horizontal text of the measured scripts by default,
// and the toolkit leaves it on: kerning it turns off; in positioning, the placing of marks moves
// no advance (a mark by the font's classes loses its advance: see AddMarkGlyphs).
bool AppliedByDefault(const unsigned char* tag, bool positioning)
{
    static const char* const applied[] = {"rvrn", "ltra", "ltrm", "rand", "trak", "ccmp", "locl", "rlig", "calt",
                                          "clig", "liga", "rclt", "abvm", "blwm", "curs", "dist", "mark", "mkmk"};
    for (const char* a : applied)
        if (std::memcmp(tag, a, 4) == 0)
            return !positioning || (std::memcmp(a, "mark", 4) != 0 && std::memcmp(a, "mkmk", 4) != 0);
    return false;
}

// Adds the glyphs at which a layout table (GSUB, or GPOS where `positioning`) may change what a
// text measures as the toolkit draws it: the glyphs the lookups of its features applied by default,
// in any script and language, and of every language's required feature, act at. False where the
// table cannot be read so (or varies its features by the font's axes).
bool AddLayoutStarts(FT_Face face, bool positioning, std::vector<bool>& glyphs)
{
    FontTable t;
    if (!LoadFontTable(face, positioning ? "GPOS" : "GSUB", t))
        return true;
    if (t.U16(0) != 1 || (t.U16(2) >= 1 && t.U32(10) != 0))
        return false;
    const std::size_t scripts = t.At(0, 4), features = t.At(0, 6), lookups = t.At(0, 8);
    const unsigned featureCount = t.U16(features), lookupCount = t.U16(lookups);
    std::vector<bool> applied(featureCount);
    const auto required = [&](std::size_t languages) {
        const unsigned index = t.U16(languages + 2);
        if (index < featureCount)
            applied[index] = true;
        else if (index != 0xFFFF)
            t.readable = false;
    };
    for (unsigned i = 0, count = t.U16(scripts); i < count && t.readable; ++i) {
        const std::size_t script = t.At(scripts, scripts + 2 + 6 * std::size_t(i) + 4);
        if (t.U16(script) != 0)
            required(t.At(script, script));
        for (unsigned j = 0, n = t.U16(script + 2); j < n && t.readable; ++j)
            required(t.At(script, script + 4 + 6 * std::size_t(j) + 4));
    }
    for (unsigned i = 0; i < featureCount && t.readable; ++i) {
        const std::size_t record = features + 2 + 6 * std::size_t(i);
        if (t.U16(record + 4) == 0 || (!applied[i] && !AppliedByDefault(&t.bytes[record], positioning)))
            continue;
        const std::size_t feature = t.At(features, record + 4);
        for (unsigned k = 0, n = t.U16(feature + 2); k < n && t.readable; ++k) {
            const unsigned index = t.U16(feature + 4 + 2 * std::size_t(k));
            t.readable = t.readable && index < lookupCount;
            if (t.readable)
                AddLookupStarts(t, t.At(lookups, lookups + 2 + 2 * std::size_t(index)), positioning, glyphs);
        }
    }
    return t.readable;
}

// Adds the glyphs the font's classes call marks: the shaper takes their advances away. False
// where the classes cannot be read.
bool AddMarkGlyphs(FT_Face face, std::vector<bool>& glyphs)
{
    FontTable t;
    if (!LoadFontTable(face, "GDEF", t) || t.U16(4) == 0)
        return t.readable;
    const std::size_t classes = t.At(0, 4);
    const unsigned format = t.U16(classes);
    constexpr unsigned kMark = 3;
    if (format == 1) {
        const unsigned first = t.U16(classes + 2);
        for (unsigned i = 0, n = t.U16(classes + 4); i < n && t.readable; ++i)
            if (t.U16(classes + 6 + 2 * std::size_t(i)) == kMark)
                AddGlyphs(glyphs, first + i, first + i);
    } else if (format == 2) {
        for (unsigned i = 0, n = t.U16(classes + 2); i < n && t.readable; ++i) {
            const std::size_t range = classes + 4 + 6 * std::size_t(i);
            if (t.U16(range + 4) == kMark)
                AddGlyphs(glyphs, t.U16(range), t.U16(range + 2));
        }
    }
    return t.readable && (format == 1 || format == 2);
}

// ---------------------------------------------------------------- the face the toolkit draws

// The file the toolkit draws a family in, in a style, as its font database chooses it: of the
// fonts fontconfig lists to it (in the order it lists them, which follows the properties asked
// for), those whose first family name is the one asked for, of that weight and slant; of several
// widths the toolkit takes the one nearest the normal width, and of several files of that width
// the last one listed.
// Returns whether the family is installed under that name; `file` (and `index`, the face in it)
// is set where it has that style as such (else it is drawn faked or in another style) and the
// toolkit's choice is told by these alone (not where founders differ).
bool ToolkitFileOf(const char* family, bool bold, bool italic, std::string& file, int& index)
{
    static const char* const listed[] = {FC_FAMILY, FC_STYLE,   FC_WEIGHT,   FC_SLANT,       FC_SPACING,
                                         FC_FILE,   FC_INDEX,   FC_LANG,     FC_CHARSET,     FC_FOUNDRY,
                                         FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH, FC_FAMILYLANG, FC_CAPABILITY};
    FcObjectSet* properties = FcObjectSetCreate();
    for (const char* p : listed)
        FcObjectSetAdd(properties, p);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_VARIABLE, FcFalse);
    FcFontSet* set = FcFontList(nullptr, pattern, properties);
    FcPatternDestroy(pattern);
    FcObjectSetDestroy(properties);
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    const int slant = italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    bool installed = false, told = true;
    FcPattern* chosen = nullptr;
    const auto text = [](FcPattern* p, const char* property) {
        FcChar8* value = nullptr;
        return FcPatternGetString(p, property, 0, &value) == FcResultMatch ? reinterpret_cast<const char*>(value) : "";
    };
    const auto width = [](FcPattern* p) {
        int w = FC_WIDTH_NORMAL;
        FcPatternGetInteger(p, FC_WIDTH, 0, &w);
        return w;
    };
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        if (strcasecmp(text(font, FC_FAMILY), family) != 0)
            continue;
        installed = true;
        int w = -1, s = -1;
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &w) != FcResultMatch ||
            FcPatternGetInteger(font, FC_SLANT, 0, &s) != FcResultMatch || w != weight || s != slant)
            continue;
        if (chosen && std::strcmp(text(chosen, FC_FOUNDRY), text(font, FC_FOUNDRY)) != 0)
            told = false;
        const int nearer = std::abs(width(font) - FC_WIDTH_NORMAL) - (chosen ? std::abs(width(chosen) - FC_WIDTH_NORMAL) : 0);
        if (!chosen || nearer < 0 || width(font) == width(chosen))
            chosen = font;
    }
    file.clear();
    if (chosen && told && *text(chosen, FC_FILE)) {
        file = text(chosen, FC_FILE);
        index = 0;
        FcPatternGetInteger(chosen, FC_INDEX, 0, &index);
    }
    if (set)
        FcFontSetDestroy(set);
    return installed;
}

// Whether the toolkit draws a font's file hinted for grey levels by its own instructions, with
// nothing faked, as fontconfig tells it for that file at that size (of the machine's fonts or
// those a program added).
bool DrawnAsMeasured(const char* family, const std::string& file, int index, int pixels)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file.c_str()));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcPattern* match = nullptr;
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        FcFontSet* fonts = FcConfigGetFonts(nullptr, which);
        for (int i = 0; fonts && !match && i < fonts->nfont; ++i) {
            FcChar8* path = nullptr;
            int at = -1;
            FcBool variable = FcFalse;
            FcPatternGetBool(fonts->fonts[i], FC_VARIABLE, 0, &variable);
            if (!variable && FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch &&
                FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &at) == FcResultMatch && at == index &&
                file == reinterpret_cast<const char*>(path))
                match = FcFontRenderPrepare(nullptr, pattern, fonts->fonts[i]);
        }
    }
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcBool embolden = FcFalse, autohint = FcFalse, hinting = FcTrue, antialias = FcTrue;
    int rgba = FC_RGBA_UNKNOWN;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcPatternGetBool(match, FC_AUTOHINT, 0, &autohint);
    FcPatternGetBool(match, FC_HINTING, 0, &hinting);
    FcPatternGetBool(match, FC_ANTIALIAS, 0, &antialias);
    FcPatternGetInteger(match, FC_RGBA, 0, &rgba);
    FcPatternDestroy(match);
    // (not for single pixels nor for the parts of a pixel)
    return !embolden && !autohint && hinting && antialias && (rgba == FC_RGBA_UNKNOWN || rgba == FC_RGBA_NONE);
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

// The file a font is drawn from as fontconfig tells it: `file` and `index` where the face, or its
// stand-in, is installed in its style as such (empty where not), and whether the toolkit draws
// that file as it is measured at the font's size.
bool ChooseFile(const Face& f, std::string& file, int& index)
{
    // (the face as it is named, else the first of its stand-ins that is installed, as the
    // toolkit's substitutions take them; a family found in a style it does not have is drawn
    // faked: measured by the toolkit)
    const char* family = f.name;
    index = 0;
    bool installed = ToolkitFileOf(family, f.bold, f.italic, file, index);
    if (const StandardFace* standard = StandardFaceNamed(f.name))
        for (const char* stand : {standard->metric, standard->fallback})
            if (!installed && stand)
                installed = ToolkitFileOf(family = stand, f.bold, f.italic, file, index);
    return !file.empty() && DrawnAsMeasured(family, file, index, f.pixels);
}

// ---------------------------------------------------------------- the index of the files chosen

// The files fontconfig chose for the faces measured, kept between runs in a small index so that a
// run whose faces are all in it never loads the font configuration (parsing it is most of a small
// picture's work). The index holds what the choice was made from: the state (device, inode, size,
// times) of every configuration file and folder fontconfig read, of every file a configuration
// includes (present or not), of every font folder and cache folder, of each chosen font file, and
// the environment fontconfig reads; a run whose state differs in any of these, or whose toolkit
// has started (its fonts may add to fontconfig's), chooses anew.
class FileIndex {
public:
    static FileIndex& Instance()
    {
        static FileIndex index;
        return index;
    }
    // The choice made for a face, where the index holds it and still stands.
    bool Find(const Face& f, std::string& file, int& index, bool& drawn)
    {
        if (!valid_)
            return false;
        for (const Entry& e : entries_)
            if (e.pixels == f.pixels && e.bold == f.bold && e.italic == f.italic && e.name == f.name) {
                file = e.file;
                index = e.index;
                drawn = e.drawn;
                return true;
            }
        return false;
    }
    // Adds a choice fontconfig has just made (its configuration loaded) and writes the index.
    void Add(const Face& f, const std::string& file, int index, bool drawn)
    {
        if (path_.empty() || std::strpbrk(f.name, "\t\n") || file.find_first_of("\t\n") != std::string::npos)
            return;
        if (!valid_) { // (the configuration's state as loaded now)
            entries_.clear();
            states_.clear();
            Configuration();
            valid_ = true;
        }
        entries_.push_back({f.name, f.pixels, f.bold, f.italic, file, index, drawn});
        if (!file.empty())
            AddState(file);
        Write();
    }

private:
    struct Entry {
        std::string name;
        int pixels;
        bool bold, italic;
        std::string file;
        int index;
        bool drawn;
    };
    FileIndex()
    {
        // (only in a run whose toolkit has not started: its font database may add fonts)
        if (QGuiApplication::instance())
            return;
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        if (cache && *cache == '/')
            path_ = std::string(cache) + "/quelm";
        else if (home && *home == '/')
            path_ = std::string(home) + "/.cache/quelm";
        else
            return;
        path_ += "/font-files";
        Read();
    }
    static std::string Environment()
    {
        // (the program's name too, as fontconfig takes it: a configuration may match it)
        std::string e = "fontconfig " + std::to_string(FcGetVersion()) + ' ';
        char program[4096];
        if (const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program); n > 0 && n < ssize_t(sizeof program)) {
            const std::string path(program, std::size_t(n));
            e += path.substr(path.rfind('/') + 1);
        }
        for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CACHE_HOME", "FC_LANG", "LC_ALL", "LC_CTYPE",
                                 "LANG"}) {
            const char* value = std::getenv(name);
            e += ' ';
            e += name;
            e += value ? "=" : "-";
            if (value)
                e += value;
        }
        return e;
    }
    // A path's state: "-" where it is not there.
    static std::string StateOf(const std::string& path)
    {
        struct stat st{};
        if (::stat(TOsName::FromSystem(path).SystemChars(), &st) != 0)
            return "-";
        return std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
               std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ' ' +
               std::to_string(st.st_ctim.tv_sec) + '.' + std::to_string(st.st_ctim.tv_nsec);
    }
    void AddState(const std::string& path)
    {
        for (const auto& s : states_)
            if (s.first == path)
                return;
        states_.emplace_back(path, StateOf(path));
    }
    // The files a configuration file includes, as it names them (present or not).
    void AddIncludes(const std::string& config)
    {
        std::FILE* in = std::fopen(TOsName::FromSystem(config).SystemChars(), "rb");
        if (!in)
            return;
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, n);
        std::fclose(in);
        const char* home = std::getenv("HOME");
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        const std::string configHome = xdg && *xdg ? xdg : std::string(home ? home : "") + "/.config";
        for (std::size_t at = 0; (at = text.find("<include", at)) != std::string::npos;) {
            const std::size_t open = text.find('>', at), close = text.find("</include>", at);
            if (open == std::string::npos || close == std::string::npos || close < open)
                break;
            const bool underXdg = text.substr(at, open - at).find("prefix=\"xdg\"") != std::string::npos;
            std::string name = text.substr(open + 1, close - open - 1);
            name.erase(0, name.find_first_not_of(" \t\r\n"));
            name.erase(name.find_last_not_of(" \t\r\n") + 1);
            at = close;
            if (name.empty())
                continue;
            if (name.compare(0, 2, "~/") == 0)
                AddState(std::string(home ? home : "") + name.substr(1));
            else if (underXdg)
                AddState(configHome + '/' + name);
            else if (name[0] == '/')
                AddState(name);
            else // (looked for in the configuration's folders, as fontconfig looks)
                for (const std::string& folder : ConfigurationFolders(config))
                    AddState(folder + name);
        }
    }
    // The folders a relative include may be found in: those FONTCONFIG_PATH names, the one of the
    // configuration that fontconfig reads by default, and the including file's.
    static std::vector<std::string> ConfigurationFolders(const std::string& including)
    {
        std::vector<std::string> folders;
        const auto add = [&folders](std::string folder) {
            if (folder.empty())
                return;
            if (folder.back() != '/')
                folder += '/';
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(std::move(folder));
        };
        if (const char* path = std::getenv("FONTCONFIG_PATH"))
            for (std::string rest = path; !rest.empty();) {
                const std::size_t colon = rest.find(':');
                add(rest.substr(0, colon));
                rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
            }
        if (FcChar8* standard = FcConfigFilename(reinterpret_cast<const FcChar8*>("fonts.conf"))) {
            const std::string file = reinterpret_cast<const char*>(standard);
            FcStrFree(standard);
            add(file.substr(0, file.rfind('/') + 1));
        }
        add(including.substr(0, including.rfind('/') + 1));
        return folders;
    }
    // The state of everything the configuration just loaded was read from.
    void Configuration()
    {
        const auto each = [](FcStrList* list, const std::function<void(const std::string&)>& take) {
            if (!list)
                return;
            while (const FcChar8* s = FcStrListNext(list))
                take(reinterpret_cast<const char*>(s));
            FcStrListDone(list);
        };
        std::vector<std::string> configs;
        each(FcConfigGetConfigFiles(nullptr), [&](const std::string& s) { configs.push_back(s); });
        if (const char* file = std::getenv("FONTCONFIG_FILE"); file && *file == '/')
            configs.push_back(file);
        for (const std::string& c : configs) {
            AddState(c);
            AddIncludes(c);
        }
        const auto add = [this](const std::string& s) { AddState(s); };
        each(FcConfigGetConfigDirs(nullptr), add);
        each(FcConfigGetFontDirs(nullptr), add);
        each(FcConfigGetCacheDirs(nullptr), add);
    }
    void Read()
    {
        std::FILE* in = std::fopen(TOsName::FromSystem(path_).SystemChars(), "rb");
        if (!in)
            return;
        std::string text;
        char buffer[16384];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, n);
        std::fclose(in);
        // (its lines, each ended by a line feed: a line cut short is left out)
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.emplace_back(text, at, end - at);
        if (lines.size() < 2 || lines[0] != kFirstLine || lines[1] != Environment())
            return;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const std::size_t tab = l.find('\t');
            if (l.compare(0, 6, "state ") == 0 && tab != std::string::npos) {
                std::string path = l.substr(tab + 1), state = l.substr(6, tab - 6);
                if (StateOf(path) != state)
                    return;
                states_.emplace_back(std::move(path), std::move(state));
            } else if (l.compare(0, 5, "face ") == 0 && tab != std::string::npos) {
                Entry e;
                // "face <pixels> <bold> <italic> <index> <drawn> <name>\t<file>"
                std::string_view fields(l.data() + 5, tab - 5);
                const auto next = [&fields]() {
                    const std::size_t blank = fields.find(' ');
                    const std::string_view field = fields.substr(0, blank);
                    fields = blank == std::string_view::npos ? std::string_view() : fields.substr(blank + 1);
                    return field;
                };
                int bold = 0, italic = 0, drawn = 0;
                if (ReadWholeNumber(next(), e.pixels, 1, 4096) != NumberRead::Ok ||
                    ReadWholeNumber(next(), bold, 0, 1) != NumberRead::Ok ||
                    ReadWholeNumber(next(), italic, 0, 1) != NumberRead::Ok ||
                    ReadWholeNumber(next(), e.index, 0, 0xFFFF) != NumberRead::Ok ||
                    ReadWholeNumber(next(), drawn, 0, 1) != NumberRead::Ok)
                    return;
                e.bold = bold != 0;
                e.italic = italic != 0;
                e.drawn = drawn != 0;
                e.name = std::string(fields);
                e.file = l.substr(tab + 1);
                entries_.push_back(std::move(e));
            } else {
                return;
            }
        }
        valid_ = true;
    }
    void Write() const
    {
        std::string text = std::string(kFirstLine) + '\n' + Environment() + '\n';
        for (const auto& s : states_)
            text += "state " + s.second + '\t' + s.first + '\n';
        for (const Entry& e : entries_)
            text += "face " + std::to_string(e.pixels) + ' ' + std::to_string(int(e.bold)) + ' ' +
                    std::to_string(int(e.italic)) + ' ' + std::to_string(e.index) + ' ' + std::to_string(int(e.drawn)) +
                    ' ' + e.name + '\t' + e.file + '\n';
        const std::string folder = path_.substr(0, path_.rfind('/'));
        ::mkdir(TOsName::FromSystem(folder.substr(0, folder.rfind('/'))).SystemChars(), 0700);
        ::mkdir(TOsName::FromSystem(folder).SystemChars(), 0700);
        // (written whole beside it, then put in its place: a run reading it meanwhile reads the
        // old one or the new one)
        const TOsName temporary = TOsName::FromSystem(path_ + '.' + std::to_string(::getpid()));
        std::FILE* out = std::fopen(temporary.SystemChars(), "wb");
        if (!out)
            return;
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        if (std::fclose(out) == 0 && written && std::rename(temporary.SystemChars(), TOsName::FromSystem(path_).SystemChars()) == 0)
            return;
        std::remove(temporary.SystemChars());
    }
    static constexpr const char* kFirstLine = "quelm font files 1";
    std::string path_;
    bool valid_ = false;
    std::vector<std::pair<std::string, std::string>> states_; // path, state
    std::vector<Entry> entries_;
};

// The glyphs of a face that the layout the toolkit applies may change (AddLayoutStarts,
// AddMarkGlyphs), read from its file once for all its sizes; false where its tables cannot be
// read so.
bool ReadLaidOut(Face& f)
{
    struct Read {
        bool readable;
        std::vector<bool> laidOut;
    };
    static std::map<std::pair<std::string, int>, Read> files;
    auto at = files.find({f.file, f.index});
    if (at == files.end()) {
        std::vector<bool> glyphs(std::size_t(std::max<FT_Long>(f.face->num_glyphs, 0)), false);
        const bool readable = AddLayoutStarts(f.face, false, glyphs) && AddLayoutStarts(f.face, true, glyphs) &&
                              AddMarkGlyphs(f.face, glyphs);
        at = files.emplace(std::make_pair(f.file, f.index), Read{readable, std::move(glyphs)}).first;
    }
    f.laidOut = at->second.laidOut;
    return at->second.readable;
}

// Whether the font configuration has been loaded here (a face not in the index was chosen).
bool configurationLoaded = false;

// The face of a file, opened once for the run: each size measured from it is a size of its own of
// that face (a face opened for each size mapped the file and read its tables again for each: a
// graph's texts in a few dozen sizes held megabytes more).
FT_Face OpenedFace(FT_Library library, const std::string& file, int index)
{
    struct Opened {
        std::string file;
        int index;
        FT_Face face;
    };
    static std::vector<Opened> opened;
    for (const Opened& o : opened)
        if (o.index == index && o.file == file)
            return o.face;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0)
        return nullptr;
    opened.push_back(Opened{file, index, face});
    return face;
}

// Opens the face a font is drawn in at its size, where its measures can be told from the file.
void Open(Face& f)
{
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    if (!library)
        return;
    int index = 0;
    bool drawn = false;
    FileIndex& files = FileIndex::Instance();
    if (!files.Find(f, f.file, index, drawn)) {
        static const bool configured = FcInit();
        configurationLoaded = true;
        if (!configured)
            return;
        drawn = ChooseFile(f, f.file, index);
        files.Add(f, f.file, index, drawn);
    }
    f.index = index;
    if (!drawn)
        return;
    f.face = OpenedFace(library, f.file, index);
    if (!f.face || FT_New_Size(f.face, &f.size) != 0 || FT_Activate_Size(f.size) != 0) {
        f.face = nullptr;
        return;
    }
    const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_HHEA));
    FT_ULong outlines = 0; // (TrueType outlines, hinted by their own instructions)
    if (!hhea || !FT_IS_SFNT(f.face) || FT_HAS_FIXED_SIZES(f.face) ||
        FT_Load_Sfnt_Table(f.face, FT_MAKE_TAG('g', 'l', 'y', 'f'), 0, nullptr, &outlines) != 0 || outlines == 0 ||
        FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(f.pixels)) != 0 || !ReadLaidOut(f)) {
        FT_Done_Size(f.size);
        f.size = nullptr;
        f.face = nullptr;
        return;
    }
    f.height = HeightOf(f.face, *hhea, f.pixels);
    f.advance.assign(kMeasuredSlots, -2);
}

// The face of a font, opened once; none for a font whose size or style the file does not have.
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
            return f.get();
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
    return faces.back().get();
}

// Whether the shaper draws a character as a glyph of its own with the advance of its glyph,
// whatever the glyph's font: not a control character, a combining mark nor a soft hyphen (which
// the shaper draws with no advance).
bool StandsAlone(char16_t c)
{
    return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c != 0xAD && !(c >= 0x300 && c < 0x370) &&
           !(c >= 0x483 && c < 0x48A);
}

// A character's hinted advance in whole pixels, or -1 for one the face does not draw on its own
// or whose glyph the layout the toolkit applies may change.
int AdvanceOf(Face& f, char16_t c)
{
    const int slot = MeasuredSlot(c);
    if (slot < 0)
        return -1;
    std::int16_t& a = f.advance[std::size_t(slot)];
    if (a == -2) {
        const FT_UInt glyph = StandsAlone(c) ? FT_Get_Char_Index(f.face, c) : 0;
        a = -1;
        if (glyph != 0 && (glyph >= f.laidOut.size() || !f.laidOut[glyph]) && FT_Activate_Size(f.size) == 0 &&
            FT_Load_Glyph(f.face, glyph, FT_LOAD_DEFAULT) == 0)
            a = std::int16_t(std::clamp<FT_Pos>((f.face->glyph->advance.x + 32) >> 6, 0, 32767));
    }
    return a;
}

} // namespace

bool MeasureFromFontFile(const LOGFONT& font, const char16_t* text, std::size_t count, int* width, int* height,
                         int* each)
{
    Face* f = FaceOf(font);
    if (!f || !f->face)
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

std::string MeasuredFontFile(const LOGFONT& font)
{
    const Face* f = FaceOf(font);
    return f ? f->file : std::string();
}

bool MeasuredFaceFile(const LOGFONT& font, std::string& file, int& index)
{
    const Face* f = FaceOf(font);
    if (!f || !f->face)
        return false;
    file = f->file;
    index = f->index;
    return true;
}

bool FontConfigurationLoadedForFiles()
{
    return configurationLoaded;
}
