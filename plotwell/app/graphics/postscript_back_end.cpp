// PostScript side of the graphics layer.
#include "plotwell/app/graphics/postscript_back_end.h"
#include "platform/rtl/System.h"

#include "plotwell/core/plot_settings.h"
#include "platform/rtl/CheckedNumbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace plotwell {

// Gives the page size in device units. The landscape sizes are the upright ones with width and
// height swapped, and ps_open_page derives both the clip rectangle and the full-page viewport from
// them.
ps_page postscript_page(bool landscape, bool a3)
{
    if (landscape) return a3 ? ps_page{4650, 3295} : ps_page{3295, 2273};
    return a3 ? ps_page{3295, 4650} : ps_page{2273, 3295};
}

// Prepares text for a PostScript string in parentheses. Brackets get a backslash so that an
// unpaired one cannot end the string early: "a(b" becomes "a\(b".
std::string postscript_escape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            out += ' ';
        } else if (c == '(' || c == ')' || c == '[' || c == ']') {
            out += '\\';
            out += c;
        } else if (c == '\\') {
            std::size_t j = i + 1;
            while (j < text.size() && text[j] == ' ') ++j;
            // A backslash leading to a digit, blanks between them skipped, is kept single, so an
            // octal code such as \344 still reaches the interpreter as one character. Before
            // anything else, or at the end of the text, it is doubled and prints as a backslash.
            if (!(j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))) out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Does nothing while no page file is open, so callers need no check of their own. The text is a
// printf format: a literal per cent sign has to be doubled, and outside text belongs in an
// argument.
void plot_graphics::ps_write(const char* format, ...)
{
    if (!ps_file_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(ps_file_, format, args);
    va_end(args);
}

// Writes the bytes as they are, so per cent signs need no doubling and no terminating zero is
// needed.
void plot_graphics::ps_put(const char* text, std::size_t length)
{
    if (ps_file_) std::fwrite(text, 1, length, ps_file_);
}

double ps_coordinate(double v)
{
    // NaN alone differs from itself. It has to be caught here because clamp would hand it through,
    // while infinities do end at the limits.
    if (!(v == v)) return 0;
    return std::clamp(v, -ps_coordinate_limit, ps_coordinate_limit);
}

// Writes at `out` and returns the position after the last character; callers must not count on a
// terminating zero. Usual values need at most 24 characters, but one near the top of the double
// range takes over 300.
char* ps_rounded(char* out, double value)
{
    // printf's "%.0f": the nearest whole number, halves to even, and "-0" for a negative value that
    // rounds to zero; far values go through printf itself
    if (!(std::fabs(value) < 1e15)) return out + std::sprintf(out, "%.0f", value);
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(value);
    // The conversion to an integer below would lose the sign: -0.4 has to come out as "-0", not
    // "0".
    if (r == 0 && std::signbit(value)) {
        *out++ = '-';
        *out++ = '0';
        return out;
    }
    return std::to_chars(out, out + 24, static_cast<long long>(r)).ptr;
}

namespace {
// The name as given wins over the same name in the folder, and an absolute name is never looked up
// there. Returns null when neither opens; the caller closes the file.
std::FILE* open_in_folder(const std::string& name, const std::string& folder, const char* mode)
{
    std::FILE* f = open_named_file(name, mode);
    if (!f && !folder.empty() && (name.empty() || name[0] != '/')) f = open_named_file(folder + "/" + name, mode);
    return f;
}

// Splits at white space and stops after `max` words, dropping the rest of the line.
std::vector<std::string> blank_words(const std::string& line, std::size_t max)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < max) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Without this, blanks at the end of the line, such as the newline fgets keeps, would add
        // an empty word.
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}
} // namespace

// Starts a new page file: resets what is remembered of the former output, copies the prolog with
// some lines replaced, then writes the page setup. The code relies on fatal_error not returning,
// so each failure closes the prolog before calling it.
void plot_graphics::ps_open_page()
{
    // A new file knows no colour, font or encoding of the former one, so nothing remembered may
    // suppress writing them again.
    ps_force_colour_ = ps_force_fill_ = true;
    ps_reencoded_.fill(false);
    ps_fill_defined_.fill(false);
    ps_reencode_request_ = false;
    ps_last_font_key_ = ps_written_font_key_ = 0;
    // gr_select_font never gives a size below 1, so "0" matches no real selection and the first
    // text after one writes its font.
    ps_last_size_ = ps_written_size_ = "0";
    gr_update_font_number();

    const plot_settings& s = *settings;
    const std::string prolog = "pscinit.xy";
    std::FILE* in = open_in_folder(prolog, settings_folder, "r");
    if (!in) fatal_error("Cannot open %s\n", prolog.c_str());
    ps_discard_page();
    ps_target_ = std::make_unique<temporary_target>(s.postscript_file_name);
    if (!ps_target_->temporary.empty()) ps_file_ = std::fopen(FileNameToOs(ps_target_->temporary).SystemChars(), "w");
    if (!ps_file_) {
        std::fclose(in);
        ps_target_.reset();
        fatal_error("Cannot open %s\n", s.postscript_file_name.c_str());
    }
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(ps_file_, nullptr, _IOFBF, 1 << 20);
    const bool landscape = s.postscript_landscape != 0;
    const bool a3 = s.paper_a3 != 0;
    const bool colour = colour_hardcopy();
    const std::string& out_name = s.postscript_file_name;
    const bool wps = out_name.size() >= 3 &&
                     (out_name.compare(out_name.size() - 3, 3, "wps") == 0 || out_name.compare(out_name.size() - 3, 3, "WPS") == 0);
    char buffer[512];
    bool version_ok = false;
    // A line of more than 511 characters arrives in pieces, each tested as a line of its own, so
    // the lines recognised below must be shorter.
    while (std::fgets(buffer, sizeof buffer, in)) {
        std::string line = buffer;
        if (line.rfind("%%BoundingBox:", 0) == 0) {
            int a, b, c;
            if (!landscape) {
                if (colour) a = 120, b = 576, c = 782;
                else a = 22, b = 567, c = 812;
            } else {
                if (colour) a = 120, b = 684, c = 674;
                else a = 22, b = 812, c = 567;
            }
            // The four per cent signs print as two. A portrait page in colour gets "22 120 576
            // 782".
            ps_write("%%%%BoundingBox:  22 %d %d %d\n", a, b, c);
            if (s.print_papersize) ps_write(a3 ? "a3\n" : "a4\n");
        } else if (line.rfind("%%BeginProcSet:", 0) == 0) {
            ps_write("%s", line.c_str());
            const std::vector<std::string> words = blank_words(line, 10);
            // The version is the third word of the line, after the keyword and a name.
            if (words.size() < 3 || words[2] != prolog_version) {
                std::fclose(in);
                ps_discard_page();
                fatal_error("wrong version of pscinit.xy (needs 2.1.7)\n");
            }
            version_ok = true;
        } else if (line.rfind("/LT", 0) == 0 && line.find('[') != std::string::npos) {
            // Rewrites a dash pattern with each length divided: with a divisor of 2, "/LT1 [40 20]
            // def" becomes "/LT1 [20 10 ] def". At most ten lengths are kept, and whatever follows
            // the bracket is replaced by "def".
            const std::size_t open = line.find('[');
            std::size_t close = line.find(']', open);
            if (close == std::string::npos) close = line.size();
            ps_write("%s[", line.substr(0, open).c_str());
            const std::vector<std::string> numbers = blank_words(line.substr(open + 1, close - open - 1), 10);
            const double divisor = s.dash_divisor != 0 ? s.dash_divisor : 1.0;
            for (const std::string& n : numbers) {
                // a dash length is a finite number (text that is none counts as 0)
                double length = 0;
                if (ReadRealNumber(n, length, -1e15, 1e15, NumberText::Prefix) == NumberRead::OutOfRange) {
                    std::fclose(in);
                    ps_discard_page();
                    fatal_error("the dash length %s in pscinit.xy is out of range\n", n.c_str());
                }
                const double written = length / divisor;
                // A length within range can still leave it through a small divisor; the negated
                // test refuses NaN as well.
                if (!(std::fabs(written) <= ps_coordinate_limit)) {
                    std::fclose(in);
                    ps_discard_page();
                    fatal_error("the dash length %s in pscinit.xy divided by %g is out of range\n", n.c_str(), divisor);
                }
                ps_write("%.0f ", written);
            }
            ps_write("] def\n");
        } else {
            ps_write("%s", line.c_str());
        }
    }
    std::fclose(in);
    // A prolog without any version line is refused too, not just one with the wrong version.
    if (!version_ok) {
        ps_discard_page();
        fatal_error("wrong version of pscinit.xy (needs 2.1.7)\n");
    }
    ps_write("/#copies %d def\n", std::min(std::max(s.copies, 1), 99));
    ps_write("/SAVEOBJ save def\n");
    const ps_page page = postscript_page(landscape, a3);
    const int code = landscape && !wps ? 1 : 2;
    ps_write(" 300 %d 22 %d %.0f %.0f\nIntlsePge\n", code, 22, page.width, page.height);
    ps_write(" 0 0\n %.0f %.0f\nStClpRctngle\n", page.width, page.height);
    ps_write("0\nStHrzntlAlgnmnt\n 0\nStVrtclAlgnmnt\n 0.000000\nStSpcng\n");
    ps_write("0.000000 1.000000\nStChrctrUpvctr\n");
    ps_write("0\nStTxtPth\n");
    // One hundredth of the page each way: 22.73 by 32.95 units for the smaller portrait page.
    page_width_pct_ = page.width / 100;
    page_height_pct_ = page.height / 100;
    drawn_extent.reset();
    gr_set_viewport(0, 0, page.width, page.height);
}

// Writes the points as device coordinates in batches, each followed by its count and operator.
// With no points only NwPth is written.
void plot_graphics::ps_write_path(int n, const float* xs, const float* ys, bool solid)
{
    ps_write("NwPth\n");
    std::vector<POINT> points;
    points.reserve(static_cast<std::size_t>(std::max(n, 0)));
    // The limit is applied before the cast, since converting NaN or a value too large for LONG is
    // undefined. The cast drops the fraction rather than rounding.
    const auto unit = [](double v) { return static_cast<LONG>(ps_coordinate(v)); };
    for (int j = 0; j < n; ++j) {
        const POINT p{unit(xs[j] / scale_x_ + vp_x1_), unit(ys[j] / scale_y_ + vp_y1_)};
        // Neighbours that fall on the same device unit are written once, but the first and last
        // points always stay: three equal points leave two, so a line shrunk to a dot keeps both
        // ends.
        if (j > 0 && j < n - 1 && p.x == points.back().x && p.y == points.back().y) continue;
        points.push_back(p);
    }
    if (solid) keep_column_ends(points);
    const int count = static_cast<int>(points.size());
    char text[64];
    for (int c = 1; c <= count; ++c) {
        const POINT& p = points[static_cast<std::size_t>(c - 1)];
        char* out = std::to_chars(text, text + 24, static_cast<long>(p.x)).ptr;
        *out++ = ' ';
        out = std::to_chars(out, out + 24, static_cast<long>(p.y)).ptr;
        *out++ = '\n';
        ps_put(text, static_cast<std::size_t>(out - text));
        const bool last = c == count;
        // At most 200 points wait on the operand stack before an operator takes them. 450 points
        // give 200 with CrtePth, then 200 and 50 with AppndPth.
        if (c <= 200) {
            if (c == 200 || last) ps_write("%d\nCrtePth\n", c);
        } else if (c % 200 == 0 || last) {
            const int rest = c % 200 == 0 ? 200 : c % 200;
            ps_write("%d\nAppndPth\n", last ? rest : 200);
        }
    }
}

void plot_graphics::ps_set_colour()
{
    const auto& e = colour_table_[current_colour_];
    if (!ps_file_) return;
    // A colour equal to the last one written is skipped, unless a new page forces it out.
    if (!ps_force_colour_ && e[0] == ps_last_rgb_[0] && e[1] == ps_last_rgb_[1] && e[2] == ps_last_rgb_[2]) return;
    std::string& text = ps_colour_text_[current_colour_];
    // The text is kept per table entry and made anew only when that entry's colour has changed;
    // 255, 0, 51 gives "1 0 0.2".
    if (text.empty() || ps_colour_text_rgb_[current_colour_] != e) {
        char buffer[96];
        const int n = std::snprintf(buffer, sizeof buffer, "%g %g %g\nStRGBClr\n", e[0] / 255.0, e[1] / 255.0, e[2] / 255.0);
        text.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
        ps_colour_text_rgb_[current_colour_] = e;
    }
    ps_put(text.data(), text.size());
    ps_force_colour_ = false;
    for (int k = 0; k < 3; ++k) ps_last_rgb_[k] = e[k];
}

// Only records the font and size wanted, and defines a re-encoded font when first needed.
// ps_text_segment writes the selection itself, so changes with no text between them cost no
// output.
void plot_graphics::gr_select_font()
{
    if (!ps_output() || !ps_file_) return;
    static const char* const names[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
                                        "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                        "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
    char s[64];
    // (a font scaled to nothing cannot show its texts: a text too small to see is a device unit high)
    std::snprintf(s, sizeof s, "%.0f", std::max(1.0, std::round(ps_coordinate(char_height_ * viewport_height_pct_))));
    if (font_number_ == 23) ps_reencode_request_ = false;
    // The range also guards the name table, which is indexed by font_number_ - 11.
    const bool reencode = (ps_reencode_request_ || ps_latin_text_) && font_number_ >= 11 && font_number_ <= 22;
    if (font_number_ == ps_last_font_key_ && ps_last_size_ == s && !reencode) return;
    if (reencode && !ps_reencoded_[font_number_]) {
        // The shared encoding is written once per page file, before the first font that uses it;
        // the test must therefore precede setting this font's flag.
        if (std::none_of(ps_reencoded_.begin(), ps_reencoded_.end(), [](bool b) { return b; })) {
            // The encoding of the re-encoded fonts: ISO Latin-1 with the Western code page's
            // letters and signs in the codes that ISO Latin-1 leaves to control characters (the
            // accents that escape sequences compose lie above them), and ASCII's quote, grave
            // and hyphen as ASCII has them.
            ps_write("/PlotwellLatin1Encoding ISOLatin1Encoding dup length array copy def\n"
                     "PlotwellLatin1Encoding 16#80 [/Euro /.notdef /quotesinglbase /florin /quotedblbase /ellipsis\n"
                     " /dagger /daggerdbl /circumflex /perthousand /Scaron /guilsinglleft /OE /.notdef /Zcaron\n"
                     " /.notdef /.notdef /quoteleft /quoteright /quotedblleft /quotedblright /bullet /endash\n"
                     " /emdash /tilde /trademark /scaron /guilsinglright /oe /.notdef /zcaron /Ydieresis]\n"
                     "putinterval\n"
                     "PlotwellLatin1Encoding dup 16#27 /quotesingle put dup 16#60 /grave put 16#2D /hyphen put\n");
        }
        ps_reencoded_[font_number_] = true;
        const char* n = names[font_number_ - 11];
        ps_write("/%s findfont\n", n);
        ps_write("dup length dict begin\n");
        // Copies every entry but FID, which definefont supplies for the new font.
        ps_write("  {1 index /FID ne {def} {pop pop} ifelse} forall\n");
        ps_write("  /Encoding PlotwellLatin1Encoding def\n");
        ps_write("  currentdict\n");
        ps_write("end\n");
        ps_write("/%s-ISOLatin1 exch definefont pop\n", n);
    }
    // Re-encoded fonts use keys 20 higher, so font 15 becomes 35 and switching between the two
    // forms counts as a change of font.
    const int key = font_number_ + (reencode ? 20 : 0);
    if (key == ps_last_font_key_ && ps_last_size_ == s) return;
    ps_last_font_key_ = key;
    ps_last_size_ = s;
}

// The text goes between parentheses unchanged, so it must already be escaped as postscript_escape
// does.
void plot_graphics::ps_text_segment(double x, double y, const std::string& buffer)
{
    if (ps_last_font_key_ != ps_written_font_key_ || ps_last_size_ != ps_written_size_) {
        ps_write("-%d %s 9\nStTxtFnt\n", ps_last_font_key_, ps_last_size_.c_str());
        ps_written_font_key_ = ps_last_font_key_;
        ps_written_size_ = ps_last_size_;
    }
    // The move comes first because the position written with the text is read from cur_x_ and
    // cur_y_.
    gr_move_to(x, y);
    ps_write("NwPth\n(%s)\n%.0f %.0f\nTxt\n", buffer.c_str(), ps_coordinate(cur_x_), ps_coordinate(cur_y_));
}

} // namespace plotwell
