// Texts, fonts and escape sequences.
#include "plotwell/app/graphics/text_fonts.h"

#include "plotwell/app/graphics/postscript_back_end.h"

#include "plotwell/core/plot_settings.h"
#include "platform/rtl/CheckedNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plotwell {

namespace {
// Advance widths per 1000 units of characters 33..126.
const short afm_widths[5][94] = {
    {278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556, 556, 556, 556, 556, 556,
     556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667,
     778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, 222, 556, 556, 500, 556, 556, 278, 556, 556,
     222, 222, 500, 222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584},
    {333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556, 556, 556, 556, 556, 556,
     556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667,
     778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556, 278, 556, 611, 556, 611, 556, 333, 611, 611,
     278, 278, 556, 278, 889, 611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584},
    {333, 408, 500, 500, 833, 778, 333, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500, 500, 500, 500, 500, 500, 500,
     500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722, 556,
     722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500,
     278, 278, 500, 278, 778, 500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541},
    {333, 555, 500, 500, 1000, 833, 333, 333, 333, 500, 570, 250, 333, 250, 278, 500, 500, 500, 500, 500, 500, 500, 500, 500,
     500, 333, 333, 570, 570, 570, 500, 930, 722, 667, 722, 722, 667, 611, 778, 778, 389, 500, 778, 667, 944, 722, 778, 611,
     778, 722, 556, 667, 722, 722, 1000, 722, 722, 667, 333, 278, 333, 581, 500, 333, 500, 556, 444, 556, 444, 333, 500, 556,
     278, 333, 556, 278, 833, 556, 500, 556, 556, 444, 389, 333, 556, 500, 722, 500, 500, 444, 394, 220, 394, 520},
    {333, 713, 500, 549, 833, 778, 439, 333, 333, 500, 549, 250, 549, 250, 278, 500, 500, 500, 500, 500, 500, 500, 500, 500,
     500, 278, 278, 549, 549, 549, 444, 549, 722, 667, 722, 612, 611, 763, 603, 722, 333, 631, 722, 686, 889, 722, 722, 768,
     741, 556, 592, 611, 690, 439, 768, 645, 795, 611, 333, 863, 333, 658, 500, 500, 631, 549, 549, 494, 439, 521, 411, 603,
     329, 603, 549, 549, 576, 521, 549, 549, 521, 549, 603, 439, 576, 713, 686, 493, 686, 494, 480, 200, 480, 549},
};

// One row of exact widths as fractions of the character height; w is indexed by the same table
// number as afm_widths.
struct exact_width { char c; float w[5]; };
// The widths the tables hold exactly.
const exact_width exact_widths[] = {
    {'!', {0.191f, 0.226f, 0.228f, 0.228f, 0.230f}}, {'A', {0.461f, 0.496f, 0.499f, 0.498f, 0.484f}},
    {'M', {0.569f, 0.571f, 0.611f, 0.649f, 0.588f}}, {'W', {0.652f, 0.655f, 0.648f, 0.690f, 0.518f}},
    {'a', {0.383f, 0.383f, 0.306f, 0.342f, 0.425f}}, {'i', {0.150f, 0.191f, 0.191f, 0.190f, 0.221f}},
    {'m', {0.567f, 0.610f, 0.535f, 0.573f, 0.392f}},
};
// The ten digits share one width per table. The value is also the yardstick by which
// postscript_char_width scales the rest of that table.
const float digit_widths[5] = {0.383f, 0.383f, 0.346f, 0.342f, 0.336f};

// A base character, the mark typed after it and the single byte that stands for both. Not every
// pair is an accented letter: '1' with '2' gives 189, the one-half sign.
struct accent { char base, mark; unsigned char code; };
const accent accents[] = {
    {'A', '`', 192}, {'A', '\'', 193}, {'A', '^', 194}, {'A', '~', 195}, {'A', '"', 196}, {'A', 'o', 197}, {'A', 'e', 198},
    {'a', '`', 224}, {'a', '\'', 225}, {'a', '^', 226}, {'a', '~', 227}, {'a', '"', 228}, {'a', 'o', 229}, {'a', 'e', 230},
    {'E', '`', 200}, {'E', '\'', 201}, {'E', '^', 202}, {'E', '"', 203}, {'e', '`', 232}, {'e', '\'', 233}, {'e', '^', 234},
    {'e', '"', 235}, {'I', '`', 204}, {'I', '\'', 205}, {'I', '^', 206}, {'I', '"', 207}, {'i', '`', 236}, {'i', '\'', 237},
    {'i', '^', 238}, {'i', '"', 239}, {'O', '`', 210}, {'O', '\'', 211}, {'O', '^', 212}, {'O', '~', 213}, {'O', '"', 214},
    {'O', '/', 216}, {'o', '`', 242}, {'o', '\'', 243}, {'o', '^', 244}, {'o', '~', 245}, {'o', '"', 246}, {'o', '/', 248},
    {'O', 'r', 174}, {'o', 'r', 174}, {'O', 'c', 169}, {'o', 'c', 169}, {'U', '`', 217}, {'U', '\'', 218}, {'U', '^', 219},
    {'U', '"', 220}, {'u', '`', 249}, {'u', '\'', 250}, {'u', '^', 251}, {'u', '"', 252}, {'N', '~', 209}, {'n', '~', 241},
    {'Y', '\'', 221}, {'Y', '"', 223}, {'y', '\'', 253}, {'y', '"', 255}, {'1', '2', 189}, {'1', '4', 188}, {'3', '4', 190},
    {'+', '-', 177}, {'-', '.', 247}, {'c', '/', 162}, {'c', ',', 231}, {'C', ',', 199},
};
} // namespace

// Tries three sources in turn: the digit width, the exact widths, and last the standard table
// scaled to match the digits.
double postscript_char_width(int table, unsigned char c)
{
    // This test has to come first, because c - 33 and table index the arrays below unchecked. A
    // blank or a byte above 126 gets the flat 0.4.
    if (c < 33 || c > 126 || table < 0 || table > 4) return 0.4;
    if (c >= '0' && c <= '9') return digit_widths[table];
    for (const exact_width& e : exact_widths)
        if (e.c == static_cast<char>(c)) return e.w[table];
    // the tables scale the standard widths so that the digits get their listed widths
    static const short digit_afm[5] = {556, 556, 500, 500, 500};
    // For 'B' in table 0 this is 667 * 0.383 / 556, about 0.459 of the character height.
    return afm_widths[table][c - 33] * (digit_widths[table] / digit_afm[table]);
}

// Letters go through two tables and a few signs through the switch.
char16_t math_font_character(unsigned char c)
{
    // Indexed by c - 'A', so the order is that of the Latin keys and not of the Greek alphabet:
    // 'C' gives chi and 'G' gives gamma. The lower-case table is laid out the same way.
    static const char16_t upper[26] = {u'Α', u'Β', u'Χ', u'Δ', u'Ε', u'Φ', u'Γ', u'Η', u'Ι', u'ϑ', u'Κ', u'Λ', u'Μ',
                                       u'Ν', u'Ο', u'Π', u'Θ', u'Ρ', u'Σ', u'Τ', u'Υ', u'ς', u'Ω', u'Ξ', u'Ψ', u'Ζ'};
    static const char16_t lower[26] = {u'α', u'β', u'χ', u'δ', u'ε', u'φ', u'γ', u'η', u'ι', u'ϕ', u'κ', u'λ', u'μ',
                                       u'ν', u'ο', u'π', u'θ', u'ρ', u'σ', u'τ', u'υ', u'ϖ', u'ω', u'ξ', u'ψ', u'ζ'};
    if (c >= 'A' && c <= 'Z') return upper[c - 'A'];
    if (c >= 'a' && c <= 'z') return lower[c - 'a'];
    switch (c) {
    case '"': return u'∀';
    case '$': return u'∃';
    case '\'': return u'∋';
    case '*': return u'∗';
    case '-': return u'−';
    case '@': return u'≅';
    case '\\': return u'∴';
    case '^': return u'⊥';
    case '`': return u'‾';
    case '~': return u'∼';
    case 0xB0: return u'°';
    case 0xB1: return u'±';
    case 0xB3: return u'≥';
    case 0xA3: return u'≤';
    case 0xA5: return u'∞';
    case 0xB4: return u'×';
    case 0xB8: return u'÷';
    case 0xB9: return u'≠';
    case 0xBB: return u'≈';
    case 0xD6: return u'√';
    case 0xE5: return u'∑';
    case 0xF2: return u'∫';
    // A byte without an entry, such as a digit, keeps its own code, so the result has exactly one
    // UTF-16 unit per input byte.
    default: return static_cast<char16_t>(c);
    }
}

// Searches the table from the front for an exact, case-sensitive match. The result 0 means there
// is no such pair; gr_text then draws both characters as they stand.
int plot_graphics::compose_accented_char(char base, char mark)
{
    for (const accent& a : accents)
        if (a.base == base && a.mark == mark) return a.code;
    return 0;
}

namespace {
// Ratio of the font's pixel height to the nominal character height, by family. With no height
// rounding, a nominal height of 10 pixels asks for a 13 pixel Helvetica, a 15 pixel Times or a 17
// pixel Courier font. The symbol family shares Helvetica's factor.
double size_factor(const text_font& f)
{
    if (f.family == font_family::times) return 1.5;
    if (f.family == font_family::courier) return 1.66;
    return 1.34;
}
} // namespace

// Records the choice and renumbers it, but makes no GDI font. That happens in gdi_make_font_of,
// which gr_set_char_height reaches, so on a device a height has to be set after the font.
void plot_graphics::gr_set_font(const text_font& font)
{
    text_font_ = font;
    gr_update_font_number();
}

void plot_graphics::gr_update_font_number()
{
    const text_font& f = text_font_;
    // Each family starts a block of four numbers: Times 11 to 14, Helvetica 15 to 18, Courier 19
    // to 22. Symbol is the single number 23.
    int n = f.family == font_family::courier ? 19 : f.family == font_family::times ? 11 : f.family == font_family::symbol ? 23 : 15;
    // Bold adds 1 and italic 2, so Times bold italic is 14. Symbol takes no styles, because the
    // rest of the code compares with 23 exactly to recognise the Math font.
    if (n != 23) {
        if (f.bold) n += 1;
        if (f.italic) n += 2;
    }
    font_number_ = n;
}

void plot_graphics::gr_set_char_height(double h)
{
    // Two heights are kept: text_char_height_ stays as requested, while char_height_ is adjusted
    // below to what the font really gives and is the one used for measuring.
    char_height_ = h;
    text_char_height_ = h;
    if (ps_output()) {
        if (trunc16(h * viewport_height_pct_) != ps_last_font_size_) gr_select_font();
        // the size in whole points, as it is written (a size beyond the int range is held at its end)
        const double points = std::nearbyint(h * viewport_height_pct_);
        ps_last_font_size_ = Saturated<int>(points);
        // gr_text_width multiplies by char_height_, so it has to follow the rounded size: 12.4
        // points become 12, and the height becomes 12 / viewport_height_pct_. A zero viewport
        // height leaves the requested value.
        if (viewport_height_pct_ != 0) char_height_ = points / viewport_height_pct_;
        return;
    }
    const double f = size_factor(text_font_);
    // Snaps h * f to a multiple of 1 / font_rounding_. With a rounding of 100 and a factor of
    // 1.34, a height of 0.05 gives 6.7, rounds to 7 and comes back as about 0.0522.
    // font_scale_ref_ only switches the step on here.
    if (font_scale_ref_ != 0 && font_rounding_ != 0)
        char_height_ = std::nearbyint(h * font_rounding_ * f) / font_rounding_ / f;
    const double H = viewport_height_pct_;
    const double exact = char_height_ * H * f;
    int p = trunc16(exact);
    // Rounds the truncated pixel height half up: 13.4 stays 13 and 13.5 becomes 14.
    if (exact - p >= 0.5) ++p;
    gdi_make_font_of(p);
}

// Runs the before_first_text hook once, ahead of the first text that is measured or drawn.
void plot_graphics::gdi_text_ready()
{
    if (!before_first_text) return;
    const std::function<void()> ready = std::move(before_first_text);
    // The member is emptied before the call, so a hook that itself draws or measures text finds
    // nothing to run and cannot recurse. The explicit null is needed because a moved-from
    // std::function is left in an unspecified state.
    before_first_text = nullptr;
    ready();
}

// Makes the GDI font for a height of p pixels from the current family, style and direction, and
// selects it into the target contexts. The font is kept until one of these inputs changes.
void plot_graphics::gdi_make_font_of(int p)
{
    const bool bold = text_font_.bold, italic = text_font_.italic;
    // gr_text switches to the Math font in the middle of a text by setting font_number_ to 23 and
    // leaves text_font_ alone, so both have to be looked at.
    const bool math = text_font_.family == font_family::symbol || font_number_ == 23;
    std::string face = math ? "Math"
                       : text_font_.family == font_family::courier ? "Courier"
                       : text_font_.family == font_family::times   ? "Times Roman"
                                                              : "Helvetica";
    // gr_text comes here after every device segment, mostly with nothing changed, so the existing
    // font is kept if all its inputs match. An input added to the CreateFont call has to be added
    // to this test as well.
    if (font_made_ && font_ && p == font_pixels_ && text_vertical_ == font_vertical_ && bold == font_bold_ &&
        italic == font_italic_ && face == font_face_)
        return;
    const std::vector<HDC> dcs = targets();
    if (font_) {
        // GDI does not delete a font properly while it is selected in a context, so the stock font
        // takes its place before the old one is retired.
        for (HDC dc : dcs) SelectObject(dc, GetStockObject(SYSTEM_FONT));
        retire(font_);
    }
    // GDI counts angles in tenths of a degree, so 900 turns the text a quarter turn to read
    // upward.
    const int escapement = text_vertical_ ? 900 : 0;
    BYTE pitch_family = VARIABLE_PITCH | FF_SWISS;
    if (face == "Courier") pitch_family = FIXED_PITCH | FF_MODERN;
    else if (face != "Helvetica") pitch_family = VARIABLE_PITCH | FF_ROMAN;
    // The negative height asks for a character height of p pixels; a positive one would mean the
    // cell height, with the internal leading included.
    font_ = CreateFont(-p, 0, escapement, escapement, bold ? 700 : 400, italic, 0, 0,
                       math ? SYMBOL_CHARSET : ANSI_CHARSET, 1, 2, 2, pitch_family, face.c_str());
    font_made_ = true;
    // From here on the inputs are remembered for the comparison at the top.
    font_pixels_ = p;
    font_vertical_ = text_vertical_;
    font_bold_ = bold;
    font_italic_ = italic;
    font_face_ = face;
    for (HDC dc : dcs) SelectObject(dc, font_);
}

// Draws one run in the current font with its base line starting at (x, y) in device pixels, on
// every target context. Escape sequences are not interpreted here; gr_text has already resolved
// them.
void plot_graphics::gdi_text_out(double x, double y, const std::string& text)
{
    gdi_text_ready();
    // The position is recorded before the tests below, so it changes even when the text is left
    // out.
    text_x_ = x;
    text_y_ = y;
    if (cutting_at_clip()) {
        // A text wholly outside the clip is left out (one that reaches into it is written whole):
        // its box from the base line, a font's height up and half of it down.
        const double w = gdi_text_extent(text), up = font_pixels_, down = font_pixels_ / 2.0;
        // Vertical text runs up from y with its letters to the left of x. With a 20 pixel font and
        // a width of 80 at (100, 300), the horizontal box is 100 to 180 by 280 to 310, and the
        // vertical one 80 to 110 by 220 to 300.
        const double left = text_vertical_ ? x - up : x, right = text_vertical_ ? x + down : x + w;
        const double top = text_vertical_ ? y - w : y - up, bottom = text_vertical_ ? y : y + down;
        if (right < clip_rect_.left || left >= clip_rect_.right || bottom < clip_rect_.top || top >= clip_rect_.bottom) return;
    }
    // Past the first band of a picture drawn a band at a time, a text wholly above or below the
    // band is left out: its letters reach at most a font height and a half above the base line (a
    // capital's accents) and half of one below it, and a vertical text's as far beyond its start
    // and its end; three pixels more for a slanted or bold face and the edges' shading.
    if (band_rows > 0 && band_top > 0) {
        const double fp = std::max(font_pixels_, 1);
        // Only vertical text needs its length for a test in y, so horizontal text is spared the
        // measuring.
        const double length = text_vertical_ ? gdi_text_extent(text) + fp : 0;
        const double top = y - length - 1.5 * fp, bottom = y + 0.5 * fp;
        if (beyond_later_band(static_cast<long long>(std::floor(top)), static_cast<long long>(std::ceil(bottom)), 3)) return;
    }
    const bool math = font_face_ == "Math";
    for (HDC dc : targets()) {
        // gdi_make_font_of selected the font only into the contexts that were targets at that
        // time; selecting it again covers one that has joined since.
        if (font_) SelectObject(dc, font_);
        if (math) {
            // The Math bytes are turned into Unicode characters and need the wide call;
            // gdi_text_extent makes the same conversion, so that measured and drawn widths agree.
            std::u16string w;
            for (unsigned char c : text) w += math_font_character(c);
            TextOutW(dc, trunc16(x), trunc16(y), w.data(), static_cast<int>(w.size()));
        } else {
            TextOut(dc, trunc16(x), trunc16(y), text.data(), static_cast<int>(text.size()));
        }
    }
}

// Width in pixels of a run in the current font, without interpreting escapes.
double plot_graphics::gdi_text_extent(const std::string& text)
{
    gdi_text_ready();
    // An export is measured on the context it is written to, the metafile before the bitmap,
    // because a font's advances can differ between devices. If that context is missing, the last
    // target is used.
    HDC dc = exporting ? (metafile_dc ? metafile_dc : export_bitmap_dc) : draw_dc;
    if (!dc) {
        const std::vector<HDC> dcs = targets();
        if (!dcs.empty()) dc = dcs.back();
    }
    // With no context at all the width is estimated at 0.6 of the font height per character: five
    // characters at 20 pixels give 60.
    if (!dc) return 0.6 * font_pixels_ * static_cast<double>(text.size());
    if (font_) SelectObject(dc, font_);
    SIZE size{0, 0};
    if (font_face_ == "Math") {
        std::u16string w;
        for (unsigned char c : text) w += math_font_character(c);
        GetTextExtentPoint32W(dc, w.data(), static_cast<int>(w.size()), &size);
    } else {
        GetTextExtentPoint32(dc, text.data(), static_cast<int>(text.size()), &size);
    }
    return size.cx;
}

// Walks the escapes as gr_text does but only adds up advances, and stops at the first line break.
// The result is a fraction of the viewport: on a device gr_text multiplies it by
// viewport_width_pct_, or by viewport_height_pct_ for vertical text, to get pixels.
double plot_graphics::gr_text_width(const std::string& text_in)
{
    std::string text = text_in;
    const char E = escape_char();
    const bool ps = ps_output();
    double c = char_height_, z = 1.0;
    // gr_text sets math_measure_ while it closes a Math segment, so that the segment is still
    // measured with the Math table.
    bool math = math_measure_ || font_number_ == 23;
    const bool times = text_font_.family == font_family::times, courier = text_font_.family == font_family::courier, bold = text_font_.bold;
    int table = times ? (bold ? 3 : 2) : (bold ? 1 : 0);
    const double blank = times ? 0.172 : 0.19;
    double final_factor = 1.0;
    // The table widths are fractions of the character height. For horizontal text the ratio of the
    // viewport's height to its width turns them into fractions of the width.
    if (ps) final_factor = text_vertical_ ? 0.925 : (viewport_width_pct_ != 0 ? viewport_height_pct_ / viewport_width_pct_ : 1) * 1.453;
    const double across = text_vertical_ ? viewport_height_pct_ : viewport_width_pct_;
    bool sup = false, sub = false;
    // saved holds the sum at the point where the first open super- or subscript began.
    double saved = 0, sum = 0;
    // On a device the characters between two escapes are measured together, as they are drawn:
    // their advances as the font places them, not each rounded to a pixel (which made a long
    // legend text measure tens of pixels short of what it took on the picture).
    std::string run;
    const auto flush = [&] {
        // (a raised or lowered run is drawn at its smaller height)
        if (!run.empty() && across != 0) sum += gdi_text_extent(run) / across * z;
        run.clear();
    };
    // PostScript adds a table width at once, while a device only collects the character for the
    // next flush. The blank has its own width because the tables start at character 33.
    auto measure = [&](unsigned char ch, bool composed) {
        if (ps) {
            double w;
            if (composed) w = 0.4;
            else if (courier && !math) w = 0.4125;
            else if (ch == ' ') w = blank;
            else if (ch >= 33 && ch <= 126) w = postscript_char_width(math ? 4 : table, ch);
            else w = 0.4;
            sum += w * c * z;
        } else {
            run.push_back(static_cast<char>(ch));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\n') break;
        if (ch == '\t') ch = text[i] = ' ';
        if (ch == E && i + 1 < text.size() && std::strchr("PBSC", text[i + 1])) {
            const char k = text[i + 1];
            ++i;
            if (k == 'P') {
                // The run has to be measured before z changes, since flush applies the size factor
                // that is current when it is called.
                flush();
                if (sup) sup = false;
                else {
                    sup = true;
                    // A superscript opened inside a subscript starts where the subscript did, so
                    // the sum goes back to that point. The subscript branch mirrors this, and
                    // gr_text likewise leaves its pen unmoved.
                    if (sub) sum = saved;
                    else saved = sum;
                }
            } else if (k == 'B') {
                flush();
                if (sub) sub = false;
                else {
                    sub = true;
                    if (sup) sum = saved;
                    else saved = sum;
                }
            } else if (k == 'S') {
                math = !math;
            } else {
                // A composed letter needs two more characters; if the text ends before them, the
                // measuring ends too.
                if (i + 2 >= text.size()) break;
                const int code = compose_accented_char(text[i + 1], text[i + 2]);
                // i now stands on the mark, which is the character measured when the pair is
                // unknown.
                i += 2;
                z = (sup || sub) ? 0.63 : 1.0;
                measure(code ? static_cast<unsigned char>(code) : static_cast<unsigned char>(text[i]), true);
                continue;
            }
            z = (sup || sub) ? 0.63 : 1.0;
            continue;
        }
        // In text that has been through postscript_escape this backslash only protects the bracket
        // after it and prints nothing, so it gets no width.
        if (ps && ch == '\\' && i + 1 < text.size() && std::strchr("()[]", text[i + 1])) continue;
        measure(static_cast<unsigned char>(ch), false);
    }
    flush();
    return sum * final_factor;
}

// Draws a text at the current position by cutting it into segments of one font, height and base
// line. Characters gather in buffer, and each change of state calls end_segment, which draws the
// buffer and prepares the next segment. Font number and height are put back at the end.
void plot_graphics::gr_text(const std::string& text)
{
    const bool ps = ps_output();
    const char E = escape_char();
    // The requested height is saved and not char_height_, which is already rounded; every script
    // height is derived from h0, so rounding does not build up.
    const double h0 = text_char_height_;
    const int F0 = font_number_;
    double bx, by;
    if (ps) {
        // PostScript positions are taken from the viewport's corner and scaled, while the device
        // position is used as it is.
        bx = (cur_x_ - vp_x1_) * scale_x_;
        by = (cur_y_ - vp_y1_) * scale_y_;
    } else {
        bx = cur_x_;
        by = cur_y_;
    }
    double x = bx, y = by;
    // Letters beyond ASCII, and the quote and grave that the fonts' own encoding draws as curly
    // quotes: the whole text in the fonts re-encoded for the Western code page.
    const auto needs_code_page = [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\'' || c == '`'; };
    if (ps && std::any_of(text.begin(), text.end(), needs_code_page)) {
        ps_latin_text_ = true;
        gr_select_font();
        // These are the five codes that Windows code page 1252 leaves undefined. Each one found is
        // reported once per text, however often it occurs.
        for (const unsigned char c : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            if (text.find(static_cast<char>(c)) != std::string::npos && settings && settings->app.show_warning) {
                char note[96];
                std::snprintf(note, sizeof note, "The PostScript fonts have no letter for the code %d in a text.", c);
                settings->app.show_warning(note);
            }
    }
    const double ratio = viewport_width_pct_ != 0 ? viewport_height_pct_ / viewport_width_pct_ : 1;
    double u, d;
    if (ps) {
        // u and d are the raise and the drop per unit of character height. On a device y grows
        // downward, hence the opposite signs for horizontal text: at a height of 20 pixels a
        // superscript sits 13.4 pixels above the base line and a subscript 6 below it.
        u = text_vertical_ ? 0.5 * ratio : 0.5;
        d = text_vertical_ ? 0.28 * ratio : 0.23;
    } else {
        u = (text_vertical_ ? 0.67 : -0.67) * viewport_height_pct_;
        d = (text_vertical_ ? 0.3 : -0.3) * viewport_height_pct_;
    }
    const double a = ps && text_vertical_ ? 1.5873 : 1.0;
    // bs means that a subscript was opened inside a superscript, sb the reverse. With both scripts
    // open they tell which one is the inner one and so sets the base line.
    bool sup = false, sub = false, sym = false, bs = false, sb = false;
    bool accent_ended = false;
    char accent_base = 0;
    std::string buffer;

    // Draws the buffer with the font and height still in force, moves the pen by its width, then
    // sets up the next segment. Callers change sup, sub and sym first, so here the flags describe
    // the segment to come and not the one being drawn.
    auto end_segment = [&] {
        // (a segment drawn on a device is measured once, for its box and for the pen's next place)
        double measured = 0;
        if (!buffer.empty()) {
            if (ps) {
                ps_text_segment(x, y, buffer);
            } else {
                gdi_text_out(x, y, buffer);
                measured = gr_text_width(buffer);
                // the text box, from 0.4 character heights below the baseline to 1.1 above
                const double ch = char_height_ * viewport_height_pct_;
                const double w = measured * (text_vertical_ ? viewport_height_pct_ : viewport_width_pct_);
                if (text_vertical_) {
                    drawn_extent.widen(x + 0.4 * ch, y + 2);
                    drawn_extent.widen(x - 1.1 * ch, y - w - 2);
                } else {
                    drawn_extent.widen(x - 2, y + 0.4 * ch);
                    drawn_extent.widen(x + w + 2, y - 1.1 * ch);
                }
            }
        }
        double w;
        if (ps && accent_ended) {
            // The accent is the last four characters of the buffer, an octal escape that the width
            // tables would count as separate characters. It is cut off and the base letter
            // measured instead: for caf\351 the width is that of caf plus that of e.
            w = gr_text_width(buffer.substr(0, buffer.size() >= 4 ? buffer.size() - 4 : 0)) +
                gr_text_width(std::string(1, accent_base));
            ps_reencode_request_ = false;
            accent_ended = false;
        } else {
            w = buffer.empty() ? 0 : ps ? gr_text_width(buffer) : measured;
        }
        // Turns the fraction into pixels; vertical text advances upward, which is towards smaller
        // y on a device.
        if (!ps) w = text_vertical_ ? -w * viewport_height_pct_ : w * viewport_width_pct_;
        buffer.clear();
        math_measure_ = false;
        // The measuring above still needed the old font number, so it changes only now, and before
        // the font is selected by it.
        font_number_ = sym ? 23 : F0;
        if (ps) gr_select_font();
        else gdi_make_font_of(font_pixels_);
        // The superscript position applies unless a subscript was opened inside it. The pen moves
        // on only if no subscript is open, so in a stacked pair the second script starts at the
        // same place as the first.
        if (sup && !bs) {
            gr_set_char_height(0.63 * h0);
            if (!text_vertical_) {
                if (!sub) x += w;
                y = by + u * h0;
            } else {
                x = bx - u * h0;
                if (!sub) y += w * a;
            }
        } else if (sub && !sb) {
            gr_set_char_height(0.63 * h0);
            if (!text_vertical_) {
                if (!sup) x += w;
                y = by - d * h0;
            } else {
                x = bx + d * h0;
                if (!sup) y += w * a;
            }
        } else {
            gr_set_char_height(h0);
            if (!text_vertical_) {
                x += w;
                y = by;
            } else {
                y += w * a;
                x = bx;
            }
        }
        // gr_set_char_height has also overwritten text_char_height_, with 0.63 * h0 for a script,
        // so the full height is put back.
        text_char_height_ = h0;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == E) {
            if (i + 1 >= text.size()) break;
            const char k = text[i + 1];
            ++i;
            if (k == 'S') {
                sym = !sym;
                // Set only when Math is being switched off, so that the segment just finished is
                // measured as Math.
                math_measure_ = !sym;
                end_segment();
            } else if (k == 'P') {
                sup = !sup;
                if (!sup) sb = false;
                else if (sub) sb = true;
                end_segment();
            } else if (k == 'B') {
                sub = !sub;
                if (!sub) bs = false;
                else if (sup) bs = true;
                end_segment();
            } else if (k == 'C') {
                if (i + 2 >= text.size()) break;
                const char base = text[i + 1], mark = text[i + 2];
                i += 2;
                const int code = compose_accented_char(base, mark);
                if (code == 0) {
                    // an unknown pair is drawn as it stands
                    buffer += ps ? postscript_escape(std::string{base, mark}) : std::string{base, mark};
                    continue;
                }
                if (ps) {
                    // The request has to stand before the font is selected, so that the segment
                    // holding the accent is written with it; end_segment withdraws it afterwards.
                    ps_reencode_request_ = true;
                    gr_select_font();
                    char oct[8];
                    std::snprintf(oct, sizeof oct, "\\%03o", code);
                    buffer += oct;
                    accent_ended = true;
                    accent_base = base;
                    // Ending the segment at once keeps the octal escape at the very end of the
                    // buffer, which the width calculation in end_segment relies on.
                    end_segment();
                } else {
                    buffer += static_cast<char>(code);
                }
            } else {
                // After any other letter the escape character is dropped and the letter itself is
                // printed, so a doubled escape character prints one.
                buffer += ps ? postscript_escape(std::string(1, k)) : std::string(1, k);
            }
            continue;
        }
        if (ch == '\n') {
            end_segment();
        } else if (ch == '\t') {
            buffer += ' ';
        } else {
            buffer += ps ? postscript_escape(std::string(1, ch)) : std::string(1, ch);
        }
    }
    // Draws whatever followed the last escape; without this call a plain text would not appear at
    // all.
    end_segment();
    math_measure_ = false;
    // A text may end with Math or a script still open. The font number goes back first, so that
    // the fonts selected below are the caller's own again.
    font_number_ = F0;
    ps_latin_text_ = false;
    if (ps) gr_select_font();
    gr_set_char_height(h0);
}

} // namespace plotwell
