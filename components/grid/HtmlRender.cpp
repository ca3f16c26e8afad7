/*
 * Lays a mini-HTML text out line by line inside a rectangle and draws it, measures it or tests a
 * point against it. For each line, Render runs Line twice: the measuring pass decides how much
 * text fits and how wide and high the line is, and the second pass repeats the text taken, in its
 * aligned box, to draw or hit-test it. Tags act on the canvas font and brush and on the renderer's
 * fields, so what a line changes is saved, rewound or carried over between the passes. Text sizes
 * come from a cache shared by all calls. DrawHtml is the entry point, and DrawHtmlText wraps it
 * with separate parameters.
 */
#include "components/grid/HtmlRender.h"
#include "platform/rtl/System.h"

#include "components/grid/HtmlFormat.h"
#include "components/grid/HtmlUtils.h"
#include "platform/win/WinFrameControl.h"
#include "platform/win/WinShellIcons.h"
#include "platform/win/WinUxTheme.h"

#include <cmath>
#include <sys/stat.h>
#include <unordered_map>

namespace {

// Text metrics of the fonts met, kept across calls: a font's height does not depend on the
// text, and a run's width depends only on the font, the run and (with an ellipsis) the box.
// The renderer runs on the user-interface thread only.
struct RunMetrics {
    int Width = 0;
    int Height = 0;
};
// The key is the font key, a letter for the kind of measurement, the box width when an ellipsis
// applies, and the text.
std::unordered_map<String, RunMetrics> gMetrics;
// When the map reaches this size it is emptied as a whole, so the references handed out by Metrics
// must not be kept across another call to it.
constexpr size_t kMaxMetrics = 16384;

// Joins the font properties that affect text size into the first part of a cache key. The colour
// is left out, so runs that differ in colour alone share their metrics. The separator keeps
// neighbouring numbers apart: without it, height 1 with style 2 would read like height 12.
String FontKey(const TFont& f)
{
    String key = f.Name;
    key += '\x1f';
    key += std::to_string(f.Height);
    key += '\x1f';
    // The four styles form one number from 0 to 15, stored as a single character. Bold and italic
    // give '3', and all four give the character 15 places after '0'. As it is one character wide,
    // the orientation can follow without a separator.
    key += char('0' + (f.Style.Contains(fsBold) ? 1 : 0) + (f.Style.Contains(fsItalic) ? 2 : 0) +
                (f.Style.Contains(fsUnderline) ? 4 : 0) + (f.Style.Contains(fsStrikeOut) ? 8 : 0));
    key += std::to_string(f.Orientation);
    key += '\x1f';
    key += std::to_string(int(f.Charset) * 4 + int(f.Pitch));
    key += '\x1f';
    return key;
}

// DT_BOTTOM puts each run on the bottom edge of its box, so runs of different heights share one
// base, and subscript, superscript and raised text are placed just by moving that edge.
// DT_NOPREFIX keeps an ampersand as a character instead of an underline mark.
constexpr UINT kTextFlags = DT_BOTTOM | DT_SINGLELINE | DT_EXPANDTABS | DT_EXTERNALLEADING | DT_NOPREFIX;

// Shared by all renderers and changed by SetHtmlHighlightColors; the highlight tag reads them at
// the moment it is drawn.
TColor gHighlightBackground = clHighlight;
TColor gHighlightText = clHighlightText;
// While this is false, ApplyBiDiTextFlags returns its flags unchanged, whatever the BiDi mode.
bool gMiddleEastLocale = false;

TColor TagColor(const String& value)
{
    return TColor(HtmlColorValueToColor(value));
}

// Numbers of tags are kept within +-100000 pixels, so that no position sum can overflow.
bool ValidNumber(const String& value, int& number)
{
    // A missing attribute arrives here as an empty text and is answered with false. Callers with a
    // default set it again after false, so they do not depend on what the failed conversion left
    // in number.
    if (!TryStrToInt(value, number))
        return false;
    number = std::clamp(number, -100000, 100000);
    return true;
}

// Text runs up to and including a blank, or up to the next tag.
struct Run {
    size_t Length = 0; // as written
};

// One object serves one call of DrawHtml. It keeps references to the arguments and the result,
// which must outlive it, and uses the canvas itself as the store for the current font and brush.
class Renderer {
public:
    Renderer(TCanvas* canvas, const TRect& textRect, const THtmlDrawArgs& args, THtmlDrawResult& out)
        : c_(canvas), textRect_(textRect), a_(args), out_(out)
    {
    }

    bool Render(const String& html);

private:
    // What one pass over a line has laid out so far: the text taken as written, the decoded runs,
    // the box of the next run (D) and the width of the blank that ends the last run.
    struct LineProgress {
        // Holds tags as well as text, exactly as written, because the second pass parses it again.
        // A hidden run is not added, so the second pass does not meet it.
        String taken;
        // Without tags; its last character tells whether the next run starts a new word.
        String lineSoFar;
        TRect D;
        // EndLine takes this width off again, so that a blank at a line's end does not shift
        // right-aligned or centred text.
        int trailingBlank = 0;
    };
    // One pass over one line: answers the text it took and removes it from text.
    String Line(String& text, TRect R, bool measuring, bool firstPass);
    // Steps of Line. BeginLine clears the line's marks, keeps R clear of the last subscript and
    // paints the paragraph's background; NextRunLength is the length of the text run at the start
    // (up to a blank when wrapping, or up to the next tag); TakeTextRun lays out that run (measured
    // or drawn) and takes it when it fits, answering false for a hidden run (skipped whole);
    // TakeTag applies the tag at the start and takes it; EndLine sets the line's width and draws
    // the focus rectangle of a link that goes on past the line.
    void BeginLine(TRect& R, bool measuring);
    size_t NextRunLength(const String& text) const;
    bool TakeTextRun(String& text, size_t n, const TRect& R, bool measuring, bool firstPass, LineProgress& line);
    // A run measured at D (from R) with the hit point tested against it; a run drawn at D, which
    // then moves on past it. Both answer the run's width.
    int MeasureRunOnLine(const String& run, const TRect& R, TRect& D);
    int DrawRunOnLine(const String& run, const TRect& R, TRect& D);
    void TakeTag(String& text, TRect& R, LineProgress& line, bool measuring, bool firstPass);
    void EndLine(const TRect& R, const LineProgress& line, bool measuring);
    void OpeningTag(const String& text, const THtmlTagInfo& info, TRect& R, TRect& D, bool measuring,
                    bool firstPass);
    void ClosingTag(const THtmlTagInfo& info, TRect& R, TRect& D, bool measuring);
    // Steps of OpeningTag for the tags that take more than a mark: each applies its tag (tag is
    // the tag's text up to its ">") to the font, the brush, the line or the state kept for the call.
    void AnchorTag(const String& tag, const TRect& R, const TRect& D, bool drawing);
    void BodyTag(const String& tag);
    void FontTag(const String& tag, bool drawing);
    void HorizontalRuleTag(const TRect& R, const TRect& D, bool drawing);
    void IndentTag(const String& tag, TRect& D);
    void ListItemTag(TRect& D, bool drawing);
    void ParagraphTag(const String& tag, const TRect& R, bool drawing);
    void RotateTag(const String& tag);
    void ControlTag(const String& tag, TRect& R, TRect& D, bool measuring);
    void ImageTag(const String& tag, TRect& R, TRect& D, bool measuring);
    void BodyBackground(const String& source);
    THTMLPicture* FindPicture(const String& source);

    // Folds the brush style and colour into one value, with clNone for a clear brush, so a tag can
    // save the brush in one field and hand it back to SetBrush later.
    TColor BrushOrNone() const { return c_->Brush->Style == bsClear ? clNone : c_->Brush->Color; }
    void SetBrush(TColor color)
    {
        if (color == clNone) {
            c_->Brush->Style = bsClear;
        } else {
            c_->Brush->Style = bsSolid;
            c_->Brush->Color = color;
        }
    }
    void SetStyle(TFontStyle s, bool on)
    {
        if (on)
            c_->Font->Style << s;
        else
            c_->Font->Style >> s;
    }
    // Cached text metrics of the canvas font.
    const String& CurrentFontKey()
    {
        const TFont& f = *c_->Font;
        // Tags and Assign calls change the font in many places, so the key is checked against a
        // copy of the font instead of being marked stale at each change. A property added to
        // FontKey must be added to this comparison and to the copying below, or an outdated key
        // would be used.
        if (!(keyValid_ && f.Name == keyFont_.Name && f.Height == keyFont_.Height && f.Style == keyFont_.Style &&
              f.Orientation == keyFont_.Orientation && f.Charset == keyFont_.Charset && f.Pitch == keyFont_.Pitch)) {
            keyFont_.Name = f.Name;
            keyFont_.Height = f.Height;
            keyFont_.Style = f.Style;
            keyFont_.Orientation = f.Orientation;
            keyFont_.Charset = f.Charset;
            keyFont_.Pitch = f.Pitch;
            fontKey_ = FontKey(f);
            keyValid_ = true;
        }
        return fontKey_;
    }
    // Measures a text once per font and kind: "h" asks for the height, "w" for the canvas width,
    // and another kind for the width and height DrawTextEx computes with the given flags. The
    // reference stays valid until a later call empties the map.
    const RunMetrics& Metrics(const String& kind, const String& text, int box, UINT flags)
    {
        String key = CurrentFontKey();
        key += kind;
        // With an ellipsis the text is cut to the box, so its width depends on the box too.
        // Otherwise the box is left out, and one entry serves every box width.
        if (flags & DT_END_ELLIPSIS)
            key += std::to_string(box);
        key += '\x1f';
        key += text;
        auto it = gMetrics.find(key);
        if (it != gMetrics.end())
            return it->second;
        // Emptying comes before the insertion, so the entry returned below is not lost with the
        // others.
        if (gMetrics.size() >= kMaxMetrics)
            gMetrics.clear();
        RunMetrics m;
        if (kind == "h") {
            m.Height = c_->TextHeight(text);
        } else if (kind == "w") {
            m.Width = c_->TextWidth(text);
        } else {
            // DT_CALCRECT draws nothing; it resizes r to the text, starting from the box width as
            // the limit.
            RECT r{0, 0, box, 0};
            ::DrawTextEx(Dc(), text.data(), int(text.size()), &r, flags | DT_CALCRECT, nullptr);
            m.Width = r.right - r.left;
            m.Height = r.bottom - r.top;
        }
        return gMetrics.emplace(std::move(key), m).first->second;
    }
    // Letters with an ascender and a descender stand for the full height of a line in the current
    // font.
    int GhHeight() { return TextHeight("gh"); }
    // a single line's height does not depend on its text
    int TextHeight(const String&) { return Metrics("h", "gh", 0, 0).Height; }
    int TextWidth(const String& text) { return Metrics("w", text, 0, 0).Width; }
    // Raw text, theme and frame calls take the handle from here, so that RequiredState has brought
    // the canvas up to date before they use it.
    HDC Dc()
    {
        c_->RequiredState();
        return c_->Handle();
    }
    // The width of D on entry limits the run when an ellipsis applies. On return, D has shrunk or
    // grown to the run, with its left and top edges unchanged, so a caller that still needs the
    // old right edge must save it first.
    int MeasureRun(const String& run, TRect& D)
    {
        const RunMetrics& m = Metrics("c", run, std::max(0, D.Right - D.Left), flags_);
        D.Right = D.Left + m.Width;
        D.Bottom = D.Top + m.Height;
        return m.Width;
    }
    // Draws the runs gathered by DrawRunOnLine. They are drawn with the font, colours and brush
    // the canvas has now, so this must be called before one of these changes; TakeTag does so
    // before it applies a tag, and EndLine when the line is done.
    void FlushPending()
    {
        if (!pending_)
            return;
        pending_ = false;
        DrawRun(pendingText_, pendingRect_);
    }
    // The run once more in the shadow colour, moved down and right by the shadow offset.
    void DrawRunShadow(const String& run, const TRect& D)
    {
        // The waiting runs belong to the normal colour, so they go out before the font colour is
        // switched. DrawRunOnLine draws the run itself after this, on top of its shadow.
        FlushPending();
        const TColor fontColor = c_->Font->Color;
        c_->Font->Color = a_.ShadowColor;
        TRect s = D;
        s.Left += a_.ShadowOffset;
        s.Right += a_.ShadowOffset;
        s.Top += a_.ShadowOffset;
        s.Bottom += a_.ShadowOffset;
        DrawRun(run, s);
        c_->Font->Color = fontColor;
    }
    // The red zigzag of an error mark from left to right on the line base; the pen stays.
    void DrawErrorMark(int left, int right, int base)
    {
        const TColor pen = c_->Pen->Color;
        const int penWidth = c_->Pen->Width;
        c_->Pen->Color = clRed;
        c_->Pen->Width = 1;
        // Moves the start to an even position at or left of left, for negative values too: 7 gives
        // 6, and -3 gives -4.
        const int x0 = left - (((left % 2) + 2) % 2);
        // The height depends on the absolute position: 2 pixels lower where x is a multiple of 4,
        // level with the base at the even positions between. Marks of neighbouring runs therefore
        // meet in one unbroken zigzag: starting at 6 gives heights 0, 2, 0 at 6, 8, 10.
        int offset = (x0 % 4 != 0) ? 0 : 2;
        c_->MoveTo(x0, base + offset);
        for (int x = x0 + 2; x <= right; x += 2) {
            offset = offset ? 0 : 2;
            c_->LineTo(x, base + offset);
        }
        c_->Pen->Color = pen;
        c_->Pen->Width = penWidth;
    }
    void DrawRun(const String& run, const TRect& D)
    {
        RECT r = D;
        ::DrawText(Dc(), run.data(), int(run.size()), &r, flags_);
    }
    bool PointIn(int x, int y, int left, int top, int right, int bottom) const
    {
        return left < x && x < right && top < y && y < bottom;
    }

    TCanvas* c_;
    TRect textRect_;
    const THtmlDrawArgs& a_;
    THtmlDrawResult& out_;
    UINT flags_ = kTextFlags;
    // The font at entry. Closing tags such as those of FONT and A return to it and not to the
    // enclosing tag's values, and Render puts it back at the end.
    TFont base_;
    // The brush colour before Render cleared the brush, or clNone. Blinking text is hidden in it,
    // and animated pictures are drawn over a rectangle of it.
    TColor entryBrush_ = clNone;

    // state kept for the whole call
    int align_ = 0; // 0 left, 1 right, 2 centre
    int indent_ = 0;
    bool inLink_ = false;
    String linkTarget_, linkTitle_;
    // Counts the anchors opened so far, so inside a link it is that link's number starting at 1.
    // HoverLink and MouseLink use the same numbering, while FocusLink starts at 0: FocusLink 0
    // matches a counter of 0 just before the first anchor is counted and 1 within it.
    int linkCounter_ = 0;
    int listLevel_ = 0;
    int pictureCounter_ = 0;
    // The number of the linked picture under the point. As the measuring pass can set it, the
    // second pass over the same line can already show that picture's ALT source.
    int hoveredPicture_ = -1;
    // Set when the point meets a run of a link, and cleared by the closing tag, which then knows
    // the full extent and reports the hover rectangle.
    bool hoverLinkFound_ = false;
    TRect hoverLinkRect_;
    TRect focusRect_;
    bool shadow_ = false, hidden_ = false, sub_ = false, sup_ = false;
    bool errorMark_ = false, paragraphBackground_ = false;
    // The brush that the closing FONT tag puts back: the colour set by BODY, or the one in use
    // when a FONT tag with a background was opened.
    TColor bodyBackground_ = clNone;
    TColor anchorBrush_ = clNone, anchorFont_ = clBlack, hiFont_ = clBlack, hiBrush_ = clNone,
           paragraphBrush_ = clNone;
    bool themed_ = false;
    // The room taken by the latest control or picture, used for the hit test, the fit test and the
    // line's height.
    int boxWidth_ = 0, boxHeight_ = 0;
    bool rotated_ = false;
    int rotatedSaved_ = 0;

    // per-line results
    int lineWidth_ = 0;
    int lineHeight_ = 0;
    // Extra pixels below and above the line for subscript and superscript, and the lift of the
    // text beside a picture aligned to the top or middle. All three are found while measuring and
    // kept for the second pass.
    int subExtra_ = 0, supExtra_ = 0, raise_ = 0;
    int gh_ = 0;
    bool linkHit_ = false;   // the point lies in a link's text (this pass)
    bool objectHit_ = false; // the point lies over a control or linked picture (this pass)
    // Ends the line after the current run or tag was dealt with. With overflow_ instead, the tag
    // did not fit and stays at the front of the text for the next line.
    bool lineEnded_ = false;
    bool overflow_ = false;
    bool listItemMet_ = false;
    // The width used on the line so far. The measuring of text runs advances it, whereas drawn
    // runs move the left edge of D instead.
    int runningWidth_ = 0;
    bool pending_ = false;
    bool keyValid_ = false;
    TFont keyFont_;
    String fontKey_;
    String pendingText_;
    TRect pendingRect_;
};

// Answers whether the point lies on a linked picture, on a control or, with HitTestOnly, in a
// link's text. It is false with MeasureOnly, which skips the second pass. The canvas gets back its
// pen, brush and font before the return.
bool Renderer::Render(const String& html)
{
    const TColor penColor = c_->Pen->Color;
    const int penWidth = c_->Pen->Width;
    const TColor brushColor = c_->Brush->Color;
    const TBrushStyle brushStyle = c_->Brush->Style;
    // Must be read before the brush is cleared below, or the entry colour would be lost.
    entryBrush_ = BrushOrNone();
    base_.Assign(c_->Font);
    // Each pass carries its own font from line to line, because the drawing pass also applies
    // hover and highlight colours that the measuring pass leaves out.
    TFont measureFont, drawFont;
    measureFont.Assign(c_->Font);
    drawFont.Assign(c_->Font);
    SetBrush(clNone);
    themed_ = IsThemeActive() != 0;

    // AnchorUnderPoint and HoverRect are not reset here, so they keep the caller's values when
    // nothing is hit.
    out_.ControlRect = TRect(0, 0, 0, 0);
    out_.ControlValue.clear();
    out_.ControlType.clear();
    // With HitTestOnly, the ID passed in names a control whose rectangle and value are wanted;
    // ControlTag compares against it, so it has to survive the reset.
    if (!a_.HitTestOnly)
        out_.ControlID.clear();
    out_.ExtentX = out_.ExtentY = out_.LinkCount = 0;
    out_.PlainText.clear();
    out_.FocusAnchor.clear();
    out_.AnchorTitle.clear();
    out_.MouseLink = -1;
    bool result = false;

    if (c_->Handle() || c_->AcquireHandle)
        ::SetBkMode(Dc(), TRANSPARENT);
    flags_ = ApplyBiDiTextFlags(kTextFlags, a_.BiDiMode);
    // An ellipsis is used just for text that does not wrap; wrapped text moves on to the next line
    // instead.
    if (!a_.WrapWords)
        flags_ |= DT_END_ELLIPSIS;

    String text = html;
    // &lt; and &gt; are left for the single runs, after the tags have been split off. Decoding
    // them here would turn written-out brackets into tags.
    if (text.find('&') != String::npos)
        text = DecodeFixedHtmlEntities(text);
    text = LineBreaksToBR(RemoveFieldMarks(text), true);

    TRect lineRect = textRect_;
    lineRect.Left += 1;
    while (!text.empty()) {
        // Compared at the end of the round: a round that took nothing would otherwise repeat for
        // ever.
        const size_t before = text.size();
        c_->Font->Assign(&measureFont);
        // A link may have been opened on an earlier line. The second pass has to start in the same
        // link state as the measuring pass, not in the state that pass ended in.
        const bool savedInLink = inLink_;
        const String savedTarget = linkTarget_, savedTitle = linkTitle_;
        sub_ = sup_ = false;
        subExtra_ = supExtra_ = raise_ = 0;
        // Starting from the height of the font in force gives a line without text, such as one
        // holding just a line break, its normal height.
        gh_ = GhHeight();
        lineHeight_ = gh_;
        const int minHeight = gh_;
        const int savedPictures = pictureCounter_;
        const int savedLinks = linkCounter_;
        const int savedLevel = listLevel_;

        const String taken = Line(text, lineRect, true, true);

        inLink_ = savedInLink;
        linkTarget_ = savedTarget;
        linkTitle_ = savedTitle;
        measureFont.Assign(c_->Font);

        // Takes the width just measured to shift the line. With a line from 1 to 201 and a width
        // of 50, right alignment starts at 151 and centring at 1 + (200 - 50) / 2 = 76. A line
        // wider than its box stays at the left edge.
        TRect aligned = lineRect;
        if (align_ == 1) {
            if (lineRect.Right - lineWidth_ > lineRect.Left)
                aligned.Left = lineRect.Right - lineWidth_;
        } else if (align_ == 2) {
            if (lineRect.Right - lineRect.Left - lineWidth_ > 0)
                aligned.Left = lineRect.Left + (lineRect.Right - lineRect.Left - lineWidth_) / 2;
        }
        // The indent is added after the alignment, so it moves right-aligned and centred lines as
        // well.
        aligned.Left += indent_;
        aligned.Bottom = aligned.Top + lineHeight_ + subExtra_ + supExtra_;

        if (!a_.MeasureOnly) {
            c_->Font->Assign(&drawFont);
            // The counters go back, so links and pictures get the same numbers in both passes. The
            // line height, the extra heights and raise_ are kept on purpose of the layout: text
            // that stands before a tall picture must already be placed for the finished line.
            linkCounter_ = savedLinks;
            listLevel_ = savedLevel;
            pictureCounter_ = savedPictures;
            // Line removes what it takes, so it works on a copy. As the first-pass flag is false,
            // the plain text is not collected a second time.
            String again = taken;
            Line(again, aligned, a_.HitTestOnly, false);
            if (objectHit_)
                result = true;
            // Line tests a link's text just loosely in height; this narrows it to the band of
            // text. With a bottom of 40, raise_ of 10 and gh_ of 13, the point must lie between 17
            // and 30.
            if (linkHit_ && aligned.Bottom - raise_ - gh_ < a_.HitY && a_.HitY < aligned.Bottom - raise_)
                result = true;
            drawFont.Assign(c_->Font);
        }

        const int step = lineHeight_ + subExtra_ + supExtra_;
        lineRect.Top += step;
        out_.ExtentY += step;
        // Stops once another line of the same starting height would pass the bottom. The test
        // follows the drawing, so the first line appears even in a box that is too low. With
        // MeasureOnly the layout goes on, and ExtentY covers the whole text.
        if (!a_.MeasureOnly && lineRect.Top + minHeight > lineRect.Bottom)
            text.clear();
        if (text.size() >= before)
            break; // nothing was taken: the rest cannot be laid out
    }
    // An empty text still reports the height of one line in the entry font.
    if (out_.ExtentY == 0) {
        c_->Font->Assign(&base_);
        out_.ExtentY = GhHeight();
    }
    out_.LinkCount = linkCounter_;
    c_->Pen->Color = penColor;
    c_->Pen->Width = penWidth;
    c_->Brush->Color = brushColor;
    c_->Brush->Style = brushStyle;
    c_->Font->Assign(&base_);
    return a_.MeasureOnly ? false : result;
}

// Takes R by value, because tags and the line start alter it. Each round handles at most one text
// run and the tag directly after it, until the text is used up, the line is ended or something
// does not fit. Answers the text taken, which Render feeds to the second pass.
String Renderer::Line(String& text, TRect R, bool measuring, bool firstPass)
{
    LineProgress line;
    line.D = R;
    BeginLine(R, measuring);
    while (!text.empty() && !lineEnded_ && !overflow_) {
        const size_t n = NextRunLength(text);
        if (n > 0 && !TakeTextRun(text, n, R, measuring, firstPass, line))
            continue;
        // A "<" with at most one character after it cannot be a tag. Without dropping it, the loop
        // would find neither a run nor a tag and would not end.
        if (!text.empty() && text[0] == '<' && text.size() <= 2)
            text.clear();
        // A run that ended at a blank may be followed by more text, in which case the next round
        // goes on with it.
        if (lineEnded_ || text.empty() || text[0] != '<' || text.size() < 3)
            continue;
        TakeTag(text, R, line, measuring, firstPass);
    }
    EndLine(R, line, measuring);
    return line.taken;
}

void Renderer::BeginLine(TRect& R, bool measuring)
{
    runningWidth_ = 0;
    lineEnded_ = false;
    overflow_ = false;
    listItemMet_ = false;
    linkHit_ = false;
    objectHit_ = false;
    R.Bottom -= subExtra_;
    // The paragraph tag paints the background of the line it stands on; this paints the lines that
    // follow while the paragraph is open. The pen takes the brush colour, as Rectangle would
    // otherwise draw a visible frame.
    if (paragraphBackground_ && !measuring) {
        const TColor pen = c_->Pen->Color;
        c_->Pen->Color = c_->Brush->Color;
        c_->Rectangle(textRect_.Left, R.Top, textRect_.Right, R.Top + lineHeight_);
        c_->Pen->Color = pen;
    }
}

// Answers 0 when a tag stands at the front. With wrapping, "ab cd" gives 3, the blank included,
// and "ab<B>c d" gives 2. Without wrapping, blanks do not end a run.
size_t Renderer::NextRunLength(const String& text) const
{
    const size_t lt = text.find('<');
    const size_t blank = a_.WrapWords ? text.find(' ') : String::npos;
    if (lt == String::npos || (blank != String::npos && blank < lt))
        return blank == String::npos ? text.size() : blank + 1;
    return lt;
}

bool Renderer::TakeTextRun(String& text, size_t n, const TRect& R, bool measuring, bool firstPass, LineProgress& line)
{
    const String written = text.substr(0, n);
    const String run = DecodeTextRunEntities(written);
    const int h = TextHeight(run);
    // Subscript and superscript each widen the line by a quarter of the run's height: a height of
    // 16 adds 4 pixels.
    if (sub_)
        subExtra_ = std::max(subExtra_, h / 4);
    if (sup_)
        supExtra_ = std::max(supExtra_, h / 4);
    lineHeight_ = std::max(lineHeight_, h);
    if (firstPass)
        out_.PlainText += run;
    // A hidden run takes no width and is not recorded in taken, though it has already counted for
    // the plain text and the line height.
    if (hidden_) {
        text.erase(0, n);
        return false;
    }
    const int w = measuring ? MeasureRunOnLine(run, R, line.D) : DrawRunOnLine(run, R, line.D);
    const int width = R.Right - R.Left;
    // While measuring, runningWidth_ already includes this run. A run is also accepted when it is
    // as wide as the whole line, since no later line would hold it either, and when the run before
    // it did not end in a blank: in "foo<B>bar" the two parts are one word and must stay together.
    const bool fits = runningWidth_ < width || w >= width || (!line.lineSoFar.empty() && line.lineSoFar.back() != ' ');
    const bool firstText = line.lineSoFar.empty();
    line.lineSoFar += run;
    if (fits || !a_.WrapWords) {
        line.taken += written;
        text.erase(0, n);
        // Reached without wrapping when a further run passes the right edge; the remaining text is
        // given up.
        if (measuring && !fits && !firstText)
            text.clear();
        // Decoding can make the run shorter than the written text, so its length is checked before
        // the last written position is used as an index.
        line.trailingBlank = (run.size() >= n && run[n - 1] == ' ') ? TextWidth(" ") : 0;
    } else {
        lineEnded_ = true;
        runningWidth_ -= w;
    }
    return true;
}

int Renderer::MeasureRunOnLine(const String& run, const TRect& R, TRect& D)
{
    // Measures from the line's left edge each time; the run's place on the line is known from
    // runningWidth_ alone.
    D = R;
    const int w = MeasureRun(run, D);
    runningWidth_ += w;
    const bool rtl = (flags_ & DT_RTLREADING) != 0;
    // The point's distance from the line's start, counted from the right edge when reading goes
    // from right to left.
    const int x = rtl ? (R.Right - a_.HitX) - D.Left : a_.HitX - D.Left;
    const int lineBottom = R.Top + lineHeight_ + subExtra_ + supExtra_;
    // The run covers the stretch from runningWidth_ - w to runningWidth_: after 60 pixels, a run
    // of 40 answers to x from 60 to 100. The mark set here still has its height checked by Render.
    if (x >= runningWidth_ - w && runningWidth_ >= x && inLink_ && a_.HitY < lineBottom) {
        linkHit_ = true;
        if (R.Top < a_.HitY) {
            out_.AnchorUnderPoint = linkTarget_;
            out_.AnchorTitle = linkTitle_;
            hoverLinkFound_ = true;
        }
    }
    return w;
}

// Draws a run or adds it to the waiting ones, then moves D to the place of the next run.
int Renderer::DrawRunOnLine(const String& run, const TRect& R, TRect& D)
{
    const bool rtl = (flags_ & DT_RTLREADING) != 0;
    // Text is aligned to the bottom of its box, so moving the bottom edge up or down is enough to
    // shift it.
    if (sup_)
        D.Bottom -= supExtra_;
    if (sub_)
        D.Bottom += subExtra_;
    D.Bottom -= raise_;
    if (shadow_)
        DrawRunShadow(run, D);
    // runs in one state are drawn together (one text call instead of one per word)
    const bool plain = !shadow_ && !errorMark_ && !rtl && !(flags_ & DT_END_ELLIPSIS);
    // Shadows, error marks, right-to-left text and ellipses need each run placed or cut by itself;
    // other runs can wait and be drawn as one text.
    if (plain) {
        if (!pending_) {
            pending_ = true;
            // Just the first run's box is kept, since the runs after it follow in the same text.
            pendingRect_ = D;
            pendingText_.clear();
        }
        pendingText_ += run;
    } else {
        FlushPending();
        DrawRun(run, D);
    }
    // MeasureRun overwrites the right edge, which right-to-left text needs as its starting point.
    const int right = D.Right;
    const int w = MeasureRun(run, D);
    if (inLink_ && linkCounter_ == a_.FocusLink + 1)
        out_.FocusAnchor = linkTarget_;
    if (errorMark_)
        DrawErrorMark(D.Left, D.Right, R.Bottom - 1);
    // From right to left, the box loses the run's width at its right end: a right edge of 200 and
    // a run of 40 leave 160. Otherwise the next box starts where this run ended and reaches to the
    // end of the line.
    if (rtl) {
        D.Right = right - w;
    } else {
        D.Left = D.Right;
        D.Right = R.Right;
    }
    // Undoes the shifts for subscript, superscript and raised text, as well as the height set by
    // MeasureRun.
    D.Top = R.Top;
    D.Bottom = R.Bottom;
    return w;
}

void Renderer::TakeTag(String& text, TRect& R, LineProgress& line, bool measuring, bool firstPass)
{
    // The tag may change the font, the colours or the position, so the waiting runs are drawn
    // first.
    FlushPending();
    const THtmlTagInfo info = IdentifyHtmlTag(text);
    if (text[1] == '/' && text.size() > 3)
        ClosingTag(info, R, line.D, measuring);
    else if (!info.Closing)
        OpeningTag(text, info, R, line.D, measuring, firstPass);
    // The tag is neither removed nor recorded: it will be the first thing on the next line.
    if (overflow_)
        return;
    const size_t gt = text.find('>');
    if (gt != String::npos) {
        line.taken += text.substr(0, gt + 1);
        text.erase(0, gt + 1);
    } else {
        // A tag without its ">" reaches to the end of the text, so nothing is left after it.
        text.clear();
    }
}

void Renderer::EndLine(const TRect& R, const LineProgress& line, bool measuring)
{
    FlushPending();
    runningWidth_ -= line.trailingBlank;
    out_.ExtentX = std::max(out_.ExtentX, runningWidth_);
    lineWidth_ = runningWidth_;
    // The focused link is still open at the end of the line. Its rectangle is closed and drawn
    // here, then restarted below this line at the left edge, so each line of the link gets a
    // rectangle of its own.
    if (inLink_ && linkCounter_ == a_.FocusLink + 1 && !measuring) {
        focusRect_.Right = line.D.Left;
        focusRect_.Bottom = line.D.Bottom;
        focusRect_.Left -= 1;
        focusRect_.Right += 1;
        c_->DrawFocusRect(focusRect_);
        focusRect_.Left = R.Left + 1;
        focusRect_.Top = focusRect_.Bottom;
    }
}

// The text of a tag up to its ">" (all of the text when it has none).
String TagText(const String& text)
{
    const size_t gt = text.find('>');
    return gt == String::npos ? text : text.substr(0, gt + 1);
}

// Tags that change sizes or positions act in both passes, or the two would disagree about the
// layout. Body, highlight and error mark affect just the painting and are applied only when
// drawing.
void Renderer::OpeningTag(const String& text, const THtmlTagInfo& info, TRect& R, TRect& D, bool measuring,
                          bool firstPass)
{
    const bool drawing = !measuring;
    const String tag = TagText(text);
    switch (info.Tag) {
    case THtmlTag::Anchor: AnchorTag(tag, R, D, drawing); break;
    case THtmlTag::Bold: SetStyle(fsBold, true); break;
    case THtmlTag::LineBreak:
        lineEnded_ = true;
        if (firstPass)
            out_.PlainText += '\r';
        break;
    case THtmlTag::Blink:
        // In its dark phase the text is written in the background colour instead of being left
        // out, so the layout does not jump.
        if (!a_.BlinkVisible)
            c_->Font->Color = entryBrush_ == clNone ? clWhite : entryBrush_;
        break;
    case THtmlTag::Body:
        if (drawing)
            BodyTag(tag);
        break;
    case THtmlTag::Control: ControlTag(tag, R, D, measuring); break;
    case THtmlTag::ErrorMark:
        if (drawing)
            errorMark_ = true;
        break;
    case THtmlTag::Font:
        if (text.find('>') != String::npos)
            FontTag(tag, drawing);
        break;
    case THtmlTag::Highlight:
        if (drawing) {
            hiFont_ = c_->Font->Color;
            hiBrush_ = BrushOrNone();
            SetBrush(gHighlightBackground);
            c_->Font->Color = gHighlightText;
        }
        break;
    case THtmlTag::HorizontalRule: HorizontalRuleTag(R, D, drawing); break;
    case THtmlTag::Italic: SetStyle(fsItalic, true); break;
    case THtmlTag::Indent: IndentTag(tag, D); break;
    case THtmlTag::Image: ImageTag(tag, R, D, measuring); break;
    case THtmlTag::ListItem: ListItemTag(D, drawing); break;
    case THtmlTag::Paragraph: ParagraphTag(tag, R, drawing); break;
    case THtmlTag::Rotate: RotateTag(tag); break;
    case THtmlTag::Strike: SetStyle(fsStrikeOut, true); break;
    case THtmlTag::Shadow: shadow_ = true; break;
    case THtmlTag::Subscript: sub_ = true; break;
    case THtmlTag::Superscript: sup_ = true; break;
    case THtmlTag::Underline: SetStyle(fsUnderline, true); break;
    case THtmlTag::List:
        // The new level starts on a line of its own; the items themselves add the indentation.
        ++listLevel_;
        lineEnded_ = true;
        break;
    case THtmlTag::Hidden: hidden_ = true; break;
    default: break;
    }
}

void Renderer::AnchorTag(const String& tag, const TRect& R, const TRect& D, bool drawing)
{
    // Tested before the counter goes up, because FocusLink counts from 0.
    if (a_.FocusLink == linkCounter_ && drawing) {
        focusRect_.Left = D.Left;
        focusRect_.Top = D.Top;
    }
    ++linkCounter_;
    // Without UnderlineOnHover every link is underlined and given the hover colours; with it, just
    // the hovered one is. The closing tag repeats this condition to undo the same changes, so the
    // two must be kept alike.
    if ((!a_.UnderlineOnHover || a_.HoverLink == linkCounter_) && drawing) {
        SetStyle(fsUnderline, true);
        if (a_.HoverBrushColor != clNone) {
            anchorBrush_ = BrushOrNone();
            SetBrush(a_.HoverBrushColor);
        }
        if (a_.HoverFontColor != clNone) {
            anchorFont_ = c_->Font->Color;
            c_->Font->Color = a_.HoverFontColor;
        }
    }
    // Overrides the hover font colour set above, except for the link under the mouse when
    // UnderlineOnHover is on. With KeepColors the link colour is not used at all.
    if (!a_.KeepColors && (a_.HoverFontColor == clNone || a_.HoverLink != linkCounter_ || !a_.UnderlineOnHover))
        c_->Font->Color = a_.LinkColor;
    const String upper = UpperCase(tag);
    // An anchor without HREF is counted as a link but does not react to the point.
    if (upper.find("HREF") != String::npos) {
        linkTarget_ = HtmlTagAttribute(tag, "HREF");
        inLink_ = true;
    }
    if (upper.find("TITLE") != String::npos)
        linkTitle_ = HtmlTagAttribute(tag, "TITLE");
    hoverLinkRect_.Left = R.Left + runningWidth_;
    hoverLinkRect_.Top = R.Top;
}

void Renderer::BodyTag(const String& tag)
{
    const String background = HtmlTagAttribute(tag, "BACKGROUND");
    if (!background.empty())
        BodyBackground(background);
    const String color = HtmlTagAttribute(tag, "BGCOLOR");
    if (color.empty())
        return;
    // The attribute arrives in upper case, so a name such as "clRed" is recognised by "CL".
    if (color.find("CL") != String::npos)
        SetBrush(TColor(HtmlColorNameToColor(color)));
    if (color.find('#') != String::npos)
        SetBrush(TColor(HexColorToColor(color)));
    bodyBackground_ = BrushOrNone();
    // The pen takes the fill colour, so the rectangle shows no border.
    const TColor pen = c_->Pen->Color;
    c_->Pen->Color = c_->Brush->Color;
    c_->Rectangle(textRect_);
    c_->Pen->Color = pen;
}

void Renderer::FontTag(const String& tag, bool drawing)
{
    const String face = HtmlTagAttribute(tag, "FACE");
    if (!face.empty())
        c_->Font->Name = face;
    // The blank before COLOR keeps the search from matching BGCOLOR.
    const String color = HtmlTagAttribute(tag, " COLOR");
    if (!color.empty() && !a_.KeepColors)
        c_->Font->Color = TagColor(color);
    const String background = HtmlTagAttribute(tag, "BGCOLOR");
    if (!background.empty() && drawing && !a_.KeepColors) {
        // The closing FONT tag restores the brush from this field.
        bodyBackground_ = BrushOrNone();
        SetBrush(TagColor(background));
    }
    int size = 0;
    // Size 3 gives 12 points, 7 stays 7, and 900 is held at 400. A missing, zero or negative size
    // leaves the font as it is.
    if (ValidNumber(HtmlTagAttribute(tag, "SIZE"), size) && size > 0)
        c_->Font->SetSize(std::min(HtmlFontSizeToPoints(size), 400));
}

void Renderer::HorizontalRuleTag(const TRect& R, const TRect& D, bool drawing)
{
    lineEnded_ = true;
    if (!drawing)
        return;
    const TColor pen = c_->Pen->Color;
    c_->Pen->Color = clBlack;
    c_->MoveTo(R.Left, D.Bottom + 1);
    c_->LineTo(R.Right, D.Bottom + 1);
    c_->Pen->Color = pen;
}

void Renderer::IndentTag(const String& tag, TRect& D)
{
    int x = 0;
    if (ValidNumber(HtmlTagAttribute(tag, "X"), x) && runningWidth_ < x) {
        runningWidth_ = x;
        D.Left = textRect_.Left + x;
    }
}

void Renderer::ListItemTag(TRect& D, bool drawing)
{
    runningWidth_ += 12 * listLevel_;
    // A second item on one line does not fit by definition: its tag is left for the next line.
    if (listItemMet_) {
        overflow_ = true;
        return;
    }
    listItemMet_ = true;
    // At level 2, D moves 12 pixels, the bullet is drawn, and 12 more follow. The text thus starts
    // 24 pixels in, which matches the 12 * 2 added to the line's width.
    D.Left += 12 * (listLevel_ - 1);
    if (drawing) {
        const String name = c_->Font->Name;
        c_->Font->Name = "Symbol";
        // Odd levels show the character B7 of the Symbol font, which is a bullet, and even levels
        // show the character at "o".
        const String bullet = (listLevel_ % 2 == 1) ? String(1, '\xB7') : String("o");
        RECT r = D;
        ::DrawText(Dc(), bullet.data(), 1, &r, 0);
        c_->Font->Name = name;
    }
    D.Left += 12;
}

void Renderer::ParagraphTag(const String& tag, const TRect& R, bool drawing)
{
    // Read in both passes, since Render aligns the line right after measuring, before the drawing
    // pass sees this tag.
    const String alignment = HtmlTagAttribute(tag, "ALIGN");
    if (alignment.find("RIGHT") != String::npos)
        align_ = 1;
    if (alignment.find("LEFT") != String::npos)
        align_ = 0;
    if (alignment.find("CENTER") != String::npos)
        align_ = 2;
    int indent = 0;
    if (ValidNumber(HtmlTagAttribute(tag, "INDENT"), indent))
        indent_ = indent;
    if (UpperCase(tag).find("BGCOLOR") == String::npos)
        return;
    const String value = HtmlTagAttribute(tag, "BGCOLOR");
    // BGCOLOR without a value clears the brush for the paragraph instead of painting a colour.
    const TColor color = value.empty() ? clNone : TagColor(value);
    if (!drawing)
        return;
    paragraphBackground_ = true;
    paragraphBrush_ = BrushOrNone();
    SetBrush(color);
    if (color != clNone) {
        c_->Pen->Color = color;
        c_->Rectangle(textRect_.Left, R.Top, textRect_.Right, R.Bottom);
    }
}

void Renderer::RotateTag(const String& tag)
{
    int angle = 0;
    if (!ValidNumber(HtmlTagAttribute(tag, "A"), angle))
        return;
    // Saved for the first of several rotation tags only, so the closing tag goes back to the
    // orientation before all of them.
    if (!rotated_)
        rotatedSaved_ = c_->Font->Orientation;
    rotated_ = true;
    // Font orientation is counted in tenths of a degree: an angle of 405 becomes 45 and is set as
    // 450.
    c_->Font->Orientation = (angle % 360) * 10;
}

void Renderer::ClosingTag(const THtmlTagInfo& info, TRect& R, TRect& D, bool measuring)
{
    const bool drawing = !measuring;
    switch (info.Tag) {
    case THtmlTag::Anchor:
        // The same condition as in AnchorTag, written the other way round; linkCounter_ still
        // holds the number of the link being closed.
        if (!(a_.UnderlineOnHover && a_.HoverLink != linkCounter_) && drawing) {
            SetStyle(fsUnderline, false);
            if (a_.HoverBrushColor != clNone)
                SetBrush(anchorBrush_);
            if (a_.HoverFontColor != clNone)
                c_->Font->Color = anchorFont_;
        }
        if (!a_.KeepColors)
            c_->Font->Color = base_.Color;
        inLink_ = false;
        if (hoverLinkFound_) {
            hoverLinkRect_.Right = R.Left + runningWidth_;
            hoverLinkRect_.Bottom = R.Bottom;
            // The link began on an earlier line, so the rectangle covers just its part on this
            // one, from the line's left edge.
            if (hoverLinkRect_.Top != R.Top) {
                hoverLinkRect_.Left = R.Left;
                hoverLinkRect_.Top = R.Top;
            }
            out_.HoverRect = hoverLinkRect_;
            out_.MouseLink = linkCounter_;
            hoverLinkFound_ = false;
        }
        // The counter is already one past the FocusLink numbering here. The rectangle follows the
        // band of text, gh_ high and lifted by raise_, not the full height of the line.
        if (linkCounter_ == a_.FocusLink + 1) {
            focusRect_.Right = D.Left;
            focusRect_.Bottom = D.Bottom - raise_;
            focusRect_.Top = focusRect_.Bottom - gh_;
            focusRect_.Left -= 1;
            focusRect_.Right += 1;
            if (drawing)
                c_->DrawFocusRect(focusRect_);
        }
        break;
    case THtmlTag::Bold: SetStyle(fsBold, false); break;
    case THtmlTag::ColorReset: c_->Font->Color = base_.Color; break;
    case THtmlTag::ErrorMark:
        if (drawing)
            errorMark_ = false;
        break;
    case THtmlTag::Font:
        // Returns to the entry font's face and height, also when FONT tags were nested.
        c_->Font->Name = base_.Name;
        c_->Font->Height = base_.Height;
        if (drawing && !a_.KeepColors) {
            c_->Font->Color = base_.Color;
            SetBrush(bodyBackground_);
        }
        break;
    case THtmlTag::Highlight:
        if (drawing) {
            c_->Font->Color = hiFont_;
            SetBrush(hiBrush_);
        }
        break;
    case THtmlTag::Italic: SetStyle(fsItalic, false); break;
    case THtmlTag::ListItem: lineEnded_ = true; break;
    case THtmlTag::Paragraph:
        lineEnded_ = true;
        if (drawing) {
            SetBrush(paragraphBrush_);
            paragraphBackground_ = false;
        }
        break;
    case THtmlTag::Rotate:
        if (rotated_)
            c_->Font->Orientation = rotatedSaved_;
        rotated_ = false;
        break;
    case THtmlTag::Subscript: sub_ = sup_ = false; break;
    case THtmlTag::Shadow: shadow_ = false; break;
    case THtmlTag::Strike: SetStyle(fsStrikeOut, false); break;
    case THtmlTag::Underline: SetStyle(fsUnderline, false); break;
    case THtmlTag::List:
        // When no list is open, the tag is taken as the end of underlining.
        if (listLevel_ > 0)
            --listLevel_;
        else
            SetStyle(fsUnderline, false);
        break;
    case THtmlTag::Hidden: hidden_ = false; break;
    default: break;
    }
}

void Renderer::ControlTag(const String& tag, TRect& R, TRect& D, bool measuring)
{
    const size_t gt = tag.find('>');
    // The first eight characters are "<CONTROL". The word is put back in front of the attributes
    // without its bracket, for ParseControlTag.
    const String attributes = tag.size() > 8 ? tag.substr(8, gt == String::npos ? String::npos : gt - 8) : String();
    const THtmlControlTag ctl = ParseControlTag("CONTROL " + attributes);
    int H = 25;
    if (!ValidNumber(ctl.Height, H))
        H = 25;
    // A control without a width is passed over and takes no room.
    if (ctl.Width.empty())
        return;
    int W = 0;
    if (ValidNumber(ctl.Width, W)) {
        W = std::max(W, 0);
        boxWidth_ = W;
        boxHeight_ = GhHeight() + 10;
    }
    const String type = UpperCase(ctl.Type);
    // Controls are drawn upwards from the line's bottom, and this height gives their upper edge. A
    // height of 40 gives 38, while 25 or less keeps the standard one.
    lineHeight_ = (type == "CHECK" || type == "RADIO") ? 16 : 23;
    if (H > 25)
        lineHeight_ = H - 2;
    if (!measuring) {
        const TColor frame = themed_ ? TColor(0xB99D7F) : TColor(0x808080);
        const int b = D.Bottom, lh = lineHeight_, x = D.Left;
        const int X = a_.HitX, Y = a_.HitY;
        auto themedPart = [&](const char16_t* cls, int part, int state, const TRect& r) {
            HTHEME theme = OpenThemeData(a_.ThemeWindow, cls);
            RECT rr = r;
            DrawThemeBackground(theme, Dc(), part, state, &rr, nullptr);
            CloseThemeData(theme);
        };
        auto frameControl = [&](const TRect& r, UINT kind, UINT state) {
            RECT rr = r;
            DrawFrameControl(Dc(), &rr, kind, state);
        };
        if (type == "EDIT" || type == "PASSWORD" || type == "MASK" || type == "COMBO") {
            SetBrush(clWhite);
            c_->Pen->Color = frame;
            c_->Rectangle(x, b - lh + 4, x + W, b + 2);
            // The fill is switched off again, so the value is written without a background of its
            // own.
            SetBrush(clNone);
            const String value = type == "PASSWORD" ? MaskText(ctl.Value) : ctl.Value;
            RECT r = type == "COMBO" ? RECT{x + 4, b - lh + 4, x + W - 18, b} : RECT{x + 2, b - lh + 4, x + W, b};
            ::DrawText(Dc(), value.data(), int(value.size()), &r, DT_SINGLELINE | DT_VCENTER);
            if (type == "COMBO") {
                const TRect button(x + W - 18, b - lh + 5, x + W - 1, b + 1);
                if (themed_) {
                    const bool hot = x - 2 < X && X < x + boxWidth_ - 2 && b - boxHeight_ - 2 < Y && Y < b - 2;
                    themedPart(u"combobox", 1, hot ? 2 : 1, button);
                } else {
                    frameControl(button, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
                }
            }
        } else if (type == "CHECK" || type == "RADIO") {
            boxWidth_ = boxHeight_ = W = 16;
            SetBrush(clNone);
            const bool check = type == "CHECK";
            const TRect r = check ? TRect(x + 2, b - 15, x + 15, b) : TRect(x + 2, b - 14, x + 14, b);
            const bool checked = UpperCase(ctl.Value) == "TRUE";
            if (themed_)
                themedPart(u"button", check ? 3 : 2, checked ? 5 : 1, r);
            else
                frameControl(r, DFC_BUTTON, (check ? 0x4000u : 0x4004u) | (checked ? 0x400u : 0u));
        } else if (type == "BUTTON") {
            boxHeight_ = 24;
            TRect r(x + 2, b - H, x + W - 2, b);
            const bool hot = x - 2 < X && X < x + boxWidth_ - 2 && b - boxHeight_ - 2 < Y && Y < b - 2;
            if (themed_)
                themedPart(u"button", 1, a_.ControlDown ? 3 : hot ? 2 : 1, r);
            else
                frameControl(r, DFC_BUTTON, (hot && a_.ControlDown) ? 0x210u : 0x10u);
            RECT inner{r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
            ::DrawText(Dc(), ctl.Value.data(), int(ctl.Value.size()), &inner, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        }
    }
    // The drawing code above, which does not run while measuring, sets sizes of its own. Setting
    // the final ones here makes both passes reserve the same room.
    if (type == "BUTTON" || type == "COMBO")
        boxHeight_ = 25;
    if (type == "CHECK" || type == "RADIO")
        boxWidth_ = boxHeight_ = 16;
    // The point is compared in distances from the line's left edge. With HitTestOnly, the control
    // whose ID the caller passed in counts as hit wherever the point is, which is how its
    // rectangle and value can be asked for.
    const int px = a_.HitX - R.Left;
    if ((runningWidth_ < px && px < runningWidth_ + boxWidth_ && D.Top < a_.HitY && a_.HitY < D.Top + boxHeight_) ||
        (a_.HitTestOnly && ctl.ID == out_.ControlID)) {
        objectHit_ = true;
        out_.AnchorUnderPoint = "ctrl";
        out_.ControlRect =
            TRect(R.Left + runningWidth_, D.Top, R.Left + runningWidth_ + boxWidth_, D.Top + boxHeight_);
        out_.ControlValue = ctl.Value;
        out_.ControlID = ctl.ID;
        out_.ControlType = type;
    }
    const int width = R.Right - R.Left;
    // A control that is too wide for the rest of the line but fits an empty one moves to the next:
    // 150 used plus 80 passes 200. One of 250 is placed here all the same, since moving it on
    // would never make it fit.
    if (width < runningWidth_ + boxWidth_ && boxWidth_ < width) {
        overflow_ = true;
    } else {
        runningWidth_ += boxWidth_;
        D.Left += boxWidth_;
        lineHeight_ = std::max(lineHeight_, boxHeight_);
    }
}

THTMLPicture* Renderer::FindPicture(const String& source)
{
    // A name without a colon comes from the container, and a URL from the cache, which loads it on
    // first use. Other prefixes, or a missing container or cache, give no picture.
    if (source.find(':') == String::npos)
        return a_.Pictures ? a_.Pictures->PictureByName(source) : nullptr;
    if (source.find("://") == String::npos || !a_.PictureCache)
        return nullptr;
    THTMLPicture* picture = a_.PictureCache->FindPicture(source);
    if (!picture) {
        THTMLPicture* added = a_.PictureCache->AddPicture();
        added->Asynch = false;
        try {
            added->LoadFromURL(source);
        } catch (const std::exception&) {
            // bytes that are no picture: the picture stays without an image and draws nothing
        }
        // Looked up again after loading, so a picture the cache does not find under this source
        // gives null, and callers must check for that.
        picture = a_.PictureCache->FindPicture(source);
    }
    return picture;
}

// The value of an attribute in the letter case it was written in.
String AttributeAsWritten(const String& tag, const String& name)
{
    // HtmlTagAttribute gives picture values in upper case, while names and URLs may depend on
    // their letter case. The value is located in the upper-cased tag and cut from the original at
    // the same place: for <IMG SRC="Logo.bmp"> the quote is at 9, so eight characters from 10 give
    // "Logo.bmp".
    const String upperTag = UpperCase(tag);
    const String upperValue = HtmlTagAttribute(tag, name);
    if (upperValue.empty())
        return upperValue;
    // the value stands in the tag at the same place in both letter cases
    const size_t at = upperTag.find(UpperCase(name), 2);
    if (at == String::npos)
        return upperValue;
    const size_t q = upperTag.find('"', at + name.size());
    // If the text after the quote is not the value that was read, the upper-cased value is the
    // answer.
    if (q == String::npos || upperTag.compare(q + 1, upperValue.size(), upperValue) != 0)
        return upperValue;
    return tag.substr(q + 1, upperValue.size());
}

void Renderer::ImageTag(const String& tag, TRect& R, TRect& D, bool measuring)
{
    ++pictureCounter_;
    String source = AttributeAsWritten(tag, "SRC");
    const String alt = AttributeAsWritten(tag, "ALT");
    // ALT serves as a second picture source here, shown while the point is on the picture.
    if (!alt.empty() && hoveredPicture_ == pictureCounter_)
        source = alt;
    int W = 0, H = 0;
    if (!ValidNumber(HtmlTagAttribute(tag, "WIDTH"), W))
        W = 0;
    if (!ValidNumber(HtmlTagAttribute(tag, "HEIGHT"), H))
        H = 0;
    W = std::clamp(W, 0, 32767);
    H = std::clamp(H, 0, 32767);
    // Cleared first, so that a picture that cannot be found takes no room and is not hit.
    boxWidth_ = boxHeight_ = 0;
    const int dpiX = GetDeviceCaps(Dc(), LOGPIXELSX), dpiY = GetDeviceCaps(Dc(), LOGPIXELSY);
    const String upper = UpperCase(source);
    if (upper.find("IDX:") != String::npos) {
        int n = -1;
        if (!ValidNumber(Trim(source.substr(std::min<size_t>(4, source.size()))), n))
            n = -1;
        if (a_.Images && n >= 0 && n < a_.Images->Count()) {
            // Room is reserved in device pixels: an image 16 wide takes 16 at 96 dots per inch and
            // 24 at 144.
            boxWidth_ = MulDiv(a_.Images->Width(), dpiX, 96);
            boxHeight_ = MulDiv(a_.Images->Height(), dpiY, 96);
            if (!measuring) {
                if (!a_.ScaleImages) {
                    a_.Images->Draw(c_, D.Left, D.Top, n, true);
                } else {
                    TBitmap bitmap;
                    a_.Images->GetBitmap(n, &bitmap);
                    StretchDrawBitmapDIB(c_,
                                         TRect(D.Left, D.Top, D.Left + int(std::lround(a_.Images->Width() * a_.ImageScale)),
                                               D.Top + int(std::lround(a_.Images->Height() * a_.ImageScale))),
                                         &bitmap);
                }
            }
        }
    } else if (upper.find("SSYS:") != String::npos || upper.find("LSYS:") != String::npos) {
        const bool large = upper.find("LSYS:") != String::npos;
        // Called in both passes, because the size is needed even when nothing is drawn.
        const TSize size = DrawSystemIcon(c_, D.Left, D.Top, a_.ImageScale, a_.ScaleImages, !measuring, large,
                                          source.substr(std::min<size_t>(5, source.size())));
        boxWidth_ = MulDiv(size.cx, dpiX, 96);
        boxHeight_ = MulDiv(size.cy, dpiY, 96);
    } else if (THTMLPicture* picture = FindPicture(source); picture && !picture->Empty()) {
        int w = picture->Width(), h = picture->Height();
        // With one side given, the other follows the picture's proportions: 100 by 50 with a width
        // of 40 becomes 40 by 20. The new side is computed before the known one is replaced, as
        // the division needs the original value.
        if (W > 0 && H > 0) {
            w = W;
            h = H;
        } else if (W > 0 && w > 0) {
            h = int(std::nearbyint(double(picture->Height()) * W / w));
            w = W;
        } else if (H > 0 && h > 0) {
            w = int(std::nearbyint(double(picture->Width()) * H / h));
            h = H;
        }
        const bool sized = W > 0 || H > 0;
        if (!measuring) {
            if (sized) {
                picture->Stretch = true;
                picture->Draw(c_, TRect(D.Left, D.Top, D.Left + w, D.Top + h));
            } else {
                // Frames of an animation can differ in size and position, so the full area is
                // first filled with the entry background to remove the frame shown before.
                if (picture->FrameCount() > 1 && entryBrush_ != clNone) {
                    const TColor pen = c_->Pen->Color;
                    const TColor brush = BrushOrNone();
                    c_->Pen->Color = entryBrush_;
                    SetBrush(entryBrush_);
                    c_->Rectangle(D.Left, D.Top, D.Left + picture->MaxWidth(), D.Top + picture->MaxHeight());
                    c_->Pen->Color = pen;
                    SetBrush(brush);
                }
                const int x = D.Left + picture->FrameLeft(), y = D.Top + picture->FrameTop();
                picture->Draw(c_, TRect(x, y, x + picture->Width(), y + picture->Height()));
            }
        }
        // Without a given size, the largest frame sets the room, so the line does not change while
        // the animation runs.
        boxWidth_ = MulDiv(sized ? w : picture->MaxWidth(), dpiX, 96);
        boxHeight_ = MulDiv(sized ? h : picture->MaxHeight(), dpiY, 96);
    }
    // Unlike a control, a picture reacts to the point only inside a link.
    const int px = a_.HitX - R.Left;
    if (runningWidth_ < px && px < runningWidth_ + boxWidth_ && D.Top < a_.HitY && a_.HitY < D.Top + boxHeight_ &&
        inLink_) {
        objectHit_ = true;
        out_.AnchorUnderPoint = linkTarget_;
        out_.AnchorTitle = linkTitle_;
        hoveredPicture_ = pictureCounter_;
    }
    const int width = R.Right - R.Left;
    if (width < runningWidth_ + boxWidth_ && boxWidth_ < width) {
        overflow_ = true;
    } else {
        runningWidth_ += boxWidth_;
        D.Left += boxWidth_;
        lineHeight_ = std::max(lineHeight_, boxHeight_);
    }
    const String upperTag = UpperCase(tag);
    // Relies on lineHeight_ including the picture by now. With a line of 40 and text of 13, "TOP"
    // lifts the text by 27 and "MIDDLE" by 13.
    if (upperTag.find("\"TOP") != String::npos) {
        raise_ = lineHeight_ - gh_;
    } else if (upperTag.find("\"MIDDLE") != String::npos) {
        raise_ = std::max(0, (lineHeight_ - gh_) / 2);
    }
}

void Renderer::BodyBackground(const String& source)
{
    THTMLPicture* picture = nullptr;
    if (source.find(':') == String::npos)
        picture = a_.Pictures ? a_.Pictures->PictureByName(source) : nullptr;
    else if (source.find("://") != String::npos)
        picture = FindPicture(source);
    // A width or height of zero would keep the tiling loops below from ending.
    if (!picture || picture->Empty() || picture->Width() <= 0 || picture->Height() <= 0)
        return;
    const int w = picture->Width(), h = picture->Height();
    HDC dc = Dc();
    // Clips to the text box, as the last column and row may reach beyond it: in a box 250 wide,
    // tiles of 100 need three columns, and the third is cut in half. Restoring the saved state
    // removes the clipping.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, textRect_.Left, textRect_.Top, textRect_.Right, textRect_.Bottom);
    for (int i = 0; i * w < textRect_.Right - textRect_.Left; ++i)
        for (int j = 0; j * h < textRect_.Bottom - textRect_.Top; ++j) {
            const int x = textRect_.Left + i * w, y = textRect_.Top + j * h;
            picture->Draw(c_, TRect(x, y, x + w, y + h));
        }
    RestoreDC(dc, saved);
}

} // namespace

// Answers false without a canvas and leaves Result untouched. A new renderer for each call means
// that just the metrics cache and the highlight and locale settings outlast it.
bool DrawHtml(TCanvas* Canvas, const String& HtmlText, const TRect& TextRect, const THtmlDrawArgs& Args,
              THtmlDrawResult& Result)
{
    if (!Canvas)
        return false;
    Renderer renderer(Canvas, TextRect, Args, Result);
    return renderer.Render(HtmlText);
}

bool DrawHtmlText(TCanvas* Canvas, const String& HtmlText, const TRect& TextRect, THtmlImages* Images, int HitX,
                  int HitY, int FocusLink, int HoverLink, int ShadowOffset, bool HitTestOnly, bool MeasureOnly,
                  bool ScaleImages, bool KeepColors, bool BlinkVisible, bool UnderlineOnHover, bool WrapWords,
                  bool ControlDown, double ImageScale, TColor LinkColor, TColor HoverBrushColor,
                  TColor HoverFontColor, TColor ShadowColor, String& AnchorUnderPoint, String& PlainText,
                  String& FocusAnchor, String& AnchorTitle, int& ExtentX, int& ExtentY, int& LinkCount,
                  int& MouseLink, TRect& HoverRect, TRect& ControlRect, String& ControlID, String& ControlValue,
                  String& ControlType, THTMLPictureCache* PictureCache, TPictureContainer* Pictures,
                  HWND ThemeWindow, int BiDiMode)
{
    THtmlDrawArgs args;
    args.Images = Images;
    args.HitX = HitX;
    args.HitY = HitY;
    args.FocusLink = FocusLink;
    args.HoverLink = HoverLink;
    args.ShadowOffset = ShadowOffset;
    args.HitTestOnly = HitTestOnly;
    args.MeasureOnly = MeasureOnly;
    args.ScaleImages = ScaleImages;
    args.KeepColors = KeepColors;
    args.BlinkVisible = BlinkVisible;
    args.UnderlineOnHover = UnderlineOnHover;
    args.WrapWords = WrapWords;
    args.ControlDown = ControlDown;
    args.ImageScale = ImageScale;
    args.LinkColor = LinkColor;
    args.HoverBrushColor = HoverBrushColor;
    args.HoverFontColor = HoverFontColor;
    args.ShadowColor = ShadowColor;
    args.PictureCache = PictureCache;
    args.Pictures = Pictures;
    args.ThemeWindow = ThemeWindow;
    args.BiDiMode = BiDiMode;
    THtmlDrawResult r;
    // These three are input as well as output: the first two keep their values when nothing is
    // hit, and the ID selects a control when HitTestOnly is set.
    r.AnchorUnderPoint = AnchorUnderPoint;
    r.HoverRect = HoverRect;
    r.ControlID = ControlID;
    const bool hit = DrawHtml(Canvas, HtmlText, TextRect, args, r);
    AnchorUnderPoint = r.AnchorUnderPoint;
    PlainText = r.PlainText;
    FocusAnchor = r.FocusAnchor;
    AnchorTitle = r.AnchorTitle;
    ExtentX = r.ExtentX;
    ExtentY = r.ExtentY;
    LinkCount = r.LinkCount;
    MouseLink = r.MouseLink;
    HoverRect = r.HoverRect;
    ControlRect = r.ControlRect;
    ControlID = r.ControlID;
    ControlValue = r.ControlValue;
    ControlType = r.ControlType;
    return hit;
}

void SetHtmlHighlightColors(TColor Background, TColor Text)
{
    gHighlightBackground = Background;
    gHighlightText = Text;
}

void SetHtmlMiddleEastLocaleForTest(bool On)
{
    gMiddleEastLocale = On;
}

UINT ApplyBiDiTextFlags(UINT Flags, int BiDiMode)
{
    if (!gMiddleEastLocale)
        return Flags;
    // Mode 1 mirrors the alignment: right becomes left, left becomes right, and centred text
    // stays. Left has no flag of its own, so it is recognised by the absence of the other two. The
    // other modes except 0 change just the reading direction.
    if (BiDiMode == 1) {
        if (Flags & DT_RIGHT)
            Flags &= ~UINT(DT_RIGHT);
        else if (!(Flags & DT_CENTER))
            Flags |= DT_RIGHT;
    }
    if (BiDiMode != 0)
        Flags |= DT_RTLREADING;
    return Flags;
}

// Answers the unscaled icon size, whether or not it draws, so a caller can measure with Draw off.
// An empty name means index 0.
TSize DrawSystemIcon(TCanvas* Canvas, int X, int Y, double Scale, bool Stretch, bool Draw, bool Large,
                     const String& Name)
{
    // a file's icon (by its kind; a missing file by its name) or an index into the list
    int index = 0;
    if (!Name.empty() && !ValidNumber(Name, index)) {
        struct stat st {};
        const bool exists = stat(FileNameToOs(Name).SystemChars(), &st) == 0;
        SHFILEINFO info;
        // For a file that does not exist, SHGFI_USEFILEATTRIBUTES makes the shell choose the icon
        // by the name alone, without looking for the file.
        SHGetFileInfo(Name.c_str(), 0, &info, sizeof info,
                      SHGFI_SYSICONINDEX | (exists ? 0 : SHGFI_USEFILEATTRIBUTES));
        index = info.iIcon;
    }
    SHFILEINFO listInfo;
    // With SHGFI_SYSICONINDEX the call returns the system's own image list. It belongs to the
    // system and must not be destroyed here.
    auto* list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo("", 0, &listInfo, sizeof listInfo, SHGFI_SYSICONINDEX | (Large ? 0 : SHGFI_SMALLICON)));
    int w = 0, h = 0;
    ImageList_GetIconSize(list, &w, &h);
    if (Draw && Canvas) {
        Canvas->RequiredState();
        if (!Stretch) {
            ImageList_Draw(list, index, Canvas->Handle(), X, Y, ILD_TRANSPARENT);
        } else {
            // The image list draws at its own size, so the icon goes into a bitmap first, which is
            // then stretched.
            TBitmap bitmap;
            bitmap.SetSize(w, h);
            ImageList_Draw(list, index, bitmap.Canvas()->Handle(), 0, 0, ILD_NORMAL);
            StretchDrawBitmapDIB(Canvas,
                                 TRect(X, Y, X + int(std::lround(w * Scale)), Y + int(std::lround(h * Scale))),
                                 &bitmap);
        }
    }
    return TSize{w, h};
}

// A null canvas, a null bitmap or an empty one is skipped without an error.
void StretchDrawBitmapDIB(TCanvas* Canvas, const TRect& Rect, TBitmap* Bitmap)
{
    if (Canvas && Bitmap && !Bitmap->Empty())
        Canvas->StretchDraw(Rect, Bitmap);
}

// An empty path, or one whose status cannot be read, counts as not existing.
bool DirExists(const String& Path)
{
    struct stat st {};
    return !Path.empty() && stat(FileNameToOs(Path).SystemChars(), &st) == 0 && S_ISDIR(st.st_mode);
}
