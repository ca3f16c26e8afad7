/*
 * Checks colours, fonts, canvases and bitmaps by drawing into device contexts in memory. A canvas
 * draws once SetHandle has given it a context; a TGdiRecorder on that context notes each drawing
 * call with the pen, brush and modes in force. The tests compare these records, the pixels, or the
 * object selected in the context with what the canvas was told. SetHandle(nullptr) ends the work
 * and takes the canvas's own objects out of the context.
 */
#include "platform/framework/Graphics.h"

#include "platform/testing/quelm_test_support.h"

#include <gtest/gtest.h>

TEST(Graphics, ColoursResolveSystemEntries)
{
    EXPECT_EQ(ColorToRGB(clBtnFace), TColor(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    // A system colour is an index marked by 0xFF in the top byte, not a colour in itself;
    // ColorToRGB looks it up and passes plain colours such as clRed through.
    EXPECT_EQ(clInfoBk, TColor(0xFF000018));
    EXPECT_EQ(ColorToColorRef(clWindowText), COLORREF(0));
    TFont font;
    EXPECT_EQ(font.Size(), 8);
    font.SetSize(10);
    // 10 points at 96 dots per inch are 10 * 96 / 72 = 13.3 pixels, so 13. The minus sign says
    // that the height is that of the characters, not of the whole line.
    EXPECT_EQ(font.Height, -13);
}

namespace {

// A canvas on a white device that records what it draws.
struct RecordedCanvas {
    // The context points to the log and the canvas to the context, so the struct must stay where
    // it was built. The canvas is declared last and so goes first, while its context still exists.
    RecordedCanvas(int width, int height) : dc(width, height)
    {
        dc.Recorder = &log;
        canvas.SetHandle(&dc);
    }
    DeviceContext dc;
    TGdiRecorder log;
    TCanvas canvas;
};

} // namespace

TEST(Graphics, CanvasSelectsItsObjectsAndColours)
{
    RecordedCanvas recorded(40, 20);
    DeviceContext& dc = recorded.dc;
    TGdiRecorder& log = recorded.log;
    TCanvas& canvas = recorded.canvas;
    canvas.Brush->Color = clYellow;
    canvas.Pen->Color = clBlue;
    canvas.Pen->Width = 2;
    canvas.Rectangle(0, 0, 10, 10);
    // Setting colours and widths records nothing; only the drawing call does.
    ASSERT_EQ(log.Records.size(), 1u);
    // The record's text writes red first, so blue is #0000FF here, while as a COLORREF, with red
    // in the lowest byte, 0x0000FF is red.
    EXPECT_EQ(log.Records[0].ToString(), "Rectangle(0,0,10,10) pen=#0000FF/2 brush=#FFFF00");
    // a clear brush makes text transparent; TextRect with a solid brush fills the box first
    canvas.Brush->Color = clRed;
    canvas.TextRect(TRect(20, 0, 40, 20), 22, 2, "");
    // The right and bottom edges of a TRect lie outside it, so (39, 19) is the last pixel the box
    // fills.
    EXPECT_EQ(GetPixel(&dc, 39, 19), COLORREF(0x0000FF));
    canvas.Brush->Style = bsClear;
    canvas.TextOut(0, 12, "x");
    EXPECT_EQ(log.Records.back().BkMode, TRANSPARENT);
    canvas.Pen->Mode = pmXor;
    canvas.Pen->Width = 1;
    canvas.MoveTo(0, 15);
    canvas.LineTo(5, 15);
    EXPECT_EQ(log.Records.back().Rop2, R2_XORPEN);
    canvas.SetHandle(nullptr);
    // the canvas's objects were deselected: the context is back on the stock ones
    EXPECT_EQ(GetCurrentObject(&dc, OBJ_PEN), GetStockObject(BLACK_PEN));
}

// A canvas that changes its pen and brush for every band it draws, through more looks than a pen
// or brush keeps handles for and back, draws each band in the look it had; a pattern brush shows
// its bitmap as it is when it draws; and every change of a font's description reaches the context.
TEST(Graphics, EveryChangeOfPenBrushOrFontReachesTheContext)
{
    // 300 wide gives each of the 150 colours two columns of its own.
    RecordedCanvas recorded(300, 20);
    DeviceContext& dc = recorded.dc;
    TGdiRecorder& log = recorded.log;
    TCanvas& canvas = recorded.canvas;
    std::vector<TColor> colours;
    for (int i = 0; i < 150; ++i)
        colours.push_back(TColor(RGB(i, 255 - i, (i * 37) % 256)));
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 150; ++i) {
            // 7 and 150 have no common factor, so each round visits every colour once. Round 0
            // goes 0, 7, 14 and so on; round 1 starts 50, 57, 64.
            const int at = (i * 7 + round * 50) % 150; // each round in its own order
            // The brush lies round + 1 colours after the pen, so no pair of pen and brush comes
            // back in a later round.
            const TColor pen = colours[size_t(at)], brush = colours[size_t((at + round + 1) % 150)];
            canvas.Pen->Color = pen;
            canvas.Pen->Style = round == 2 && i % 2 ? psDot : psSolid;
            canvas.Brush->Style = bsSolid;
            canvas.Brush->Color = brush;
            // Rounds 0 and 2 take width 2 and then 1, round 1 the other way, so the width changes
            // in both directions while the colour stays.
            for (const int width : {2 - round % 2, 1 + round % 2}) { // the same colour in two widths
                canvas.Pen->Width = width;
                // Cleared each time, so that the one record checked below is this rectangle's.
                log.Clear();
                canvas.Rectangle(2 * at, 0, 2 * at + 2, 20); // two columns of pen only
                ASSERT_EQ(log.Records.size(), 1u);
                EXPECT_EQ(log.Records[0].PenColor, ColorToColorRef(pen)) << round << "/" << i;
                EXPECT_EQ(log.Records[0].PenWidth, width);
                EXPECT_EQ(log.Records[0].PenStyle, UINT(round == 2 && i % 2 ? PS_DOT : PS_SOLID));
                EXPECT_EQ(log.Records[0].BrushColor, ColorToColorRef(brush));
            }
            // A dotted pen leaves gaps, so the pixel is read only where the line is solid.
            if (canvas.Pen->Style == psSolid)
                EXPECT_EQ(GetPixel(&dc, 2 * at, 0), ColorToColorRef(pen)) << round << "/" << i;
            // FillRect uses the brush alone and covers the pen's columns from row 10 down, so the
            // pixel in row 15 has the brush's colour.
            canvas.FillRect(TRect(2 * at, 10, 2 * at + 2, 20));
            EXPECT_EQ(GetPixel(&dc, 2 * at + 1, 15), ColorToColorRef(brush)) << round << "/" << i;
        }

    TBitmap pattern;
    pattern.SetSize(8, 8);
    pattern.Canvas()->Brush->Color = clRed;
    pattern.Canvas()->FillRect(TRect(0, 0, 8, 8));
    canvas.Brush->Bitmap = &pattern;
    canvas.FillRect(TRect(0, 0, 8, 8));
    EXPECT_EQ(GetPixel(&dc, 3, 3), COLORREF(0x0000FF));
    // The bitmap changes while the brush still points to it, and the brush is not set again: a
    // handle kept from the first fill would still paint red.
    pattern.Canvas()->Brush->Color = clLime;
    pattern.Canvas()->FillRect(TRect(0, 0, 8, 8));
    canvas.FillRect(TRect(0, 0, 8, 8));
    EXPECT_EQ(GetPixel(&dc, 3, 3), COLORREF(0x00FF00)) << "the pattern as it is now";
    canvas.Brush->Bitmap = nullptr;
    canvas.Brush->Color = colours[0];
    canvas.FillRect(TRect(0, 0, 8, 8));
    EXPECT_EQ(GetPixel(&dc, 3, 3), ColorToColorRef(colours[0]));

    // Text is drawn first, so that the canvas brings its font into the context. The description is
    // then read from the font selected there, not from the TFont that was changed.
    const auto selected = [&] {
        canvas.TextOut(0, 0, "x");
        return static_cast<HFONT>(GetCurrentObject(&dc, OBJ_FONT))->font;
    };
    // The changes run in this order on one font and add up. Setting Style replaces the whole set,
    // so each style's check can also ask that the one before is gone; "back" undoes the
    // orientation.
    const struct {
        const char* what;
        void (*change)(TFont&);
        bool (*shows)(const LOGFONT&);
    } changes[] = {
        {"name", [](TFont& f) { f.Name = "DejaVu Serif"; }, [](const LOGFONT& l) { return String(l.lfFaceName) == "DejaVu Serif"; }},
        {"height", [](TFont& f) { f.Height = -23; }, [](const LOGFONT& l) { return l.lfHeight == -23; }},
        {"bold", [](TFont& f) { f.Style = TFontStyles() << fsBold; }, [](const LOGFONT& l) { return l.lfWeight == FW_BOLD; }},
        {"italic", [](TFont& f) { f.Style = TFontStyles() << fsItalic; }, [](const LOGFONT& l) { return l.lfItalic && l.lfWeight == FW_NORMAL; }},
        {"underline", [](TFont& f) { f.Style = TFontStyles() << fsUnderline; }, [](const LOGFONT& l) { return l.lfUnderline && !l.lfItalic; }},
        {"strike out", [](TFont& f) { f.Style = TFontStyles() << fsStrikeOut; }, [](const LOGFONT& l) { return l.lfStrikeOut && !l.lfUnderline; }},
        {"charset", [](TFont& f) { f.Charset = 161; }, [](const LOGFONT& l) { return l.lfCharSet == 161; }},
        {"pitch", [](TFont& f) { f.Pitch = fpFixed; }, [](const LOGFONT& l) { return l.lfPitchAndFamily == FIXED_PITCH; }},
        {"orientation", [](TFont& f) { f.Orientation = 900; }, [](const LOGFONT& l) { return l.lfEscapement == 900; }},
        {"back", [](TFont& f) { f.Orientation = 0; f.Name = "Tahoma"; }, [](const LOGFONT& l) { return l.lfEscapement == 0 && String(l.lfFaceName) == "Tahoma"; }},
    };
    for (const auto& c : changes) {
        c.change(*canvas.Font);
        EXPECT_TRUE(c.shows(selected())) << c.what;
    }
    canvas.SetHandle(nullptr);
}

TEST(Graphics, BitmapsKeepTheirPictureAndGoToFilesAndBack)
{
    TBitmap bitmap;
    bitmap.SetSize(8, 6);
    bitmap.Canvas()->Brush->Color = clLime;
    bitmap.Canvas()->FillRect(TRect(0, 0, 4, 3));
    bitmap.SetSize(10, 10); // grows, keeps the top-left part
    EXPECT_EQ(bitmap.Width(), 10);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 1), clLime);
    EXPECT_EQ(bitmap.Canvas()->Pixels(9, 9), clWhite);
    // The transparent colour is read from the picture: (0, 9) lies below the lime part, in the
    // white that growing added.
    EXPECT_EQ(bitmap.TransparentColor(), clWhite); // the bottom-left pixel

    quelmtest::TempDir dir;
    const String file = dir.file("picture.bmp");
    bitmap.SaveToFile(file);
    TPicture picture;
    picture.LoadFromFile(file);
    EXPECT_EQ(picture.Width(), 10);
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(2, 2), clLime);
    TPicture copy;
    copy.Assign(&picture);
    EXPECT_EQ(copy.Height(), 10);
    // A file that is missing raises the same exception as a stream that holds no picture.
    EXPECT_THROW(picture.LoadFromFile(dir.file("missing.bmp")), EInvalidGraphic);

    // drawn onto another canvas, stretched
    DeviceContext dc(40, 40);
    TCanvas canvas;
    canvas.SetHandle(&dc);
    // 10 by 10 drawn on 20 by 20 doubles each pixel: the lime part of 4 by 3 becomes 8 by 6, and
    // (7, 5) is its last pixel.
    canvas.StretchDraw(TRect(0, 0, 20, 20), &bitmap);
    EXPECT_EQ(GetPixel(&dc, 7, 5), COLORREF(0x00FF00));
    EXPECT_EQ(GetPixel(&dc, 15, 15), COLORREF(0xFFFFFF));
    canvas.SetHandle(nullptr);
}
