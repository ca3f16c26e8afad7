/*
 * Drives the grid's button and check box with window messages instead of a real mouse and checks
 * single pixels of what they paint into a memory device. A picture is fixed when it is taken, so a
 * new one is needed after each change of state. One test also draws the HTML, progress and shape
 * routines and saves everything as a sheet to look at. The theme switch is shared by all tests, so
 * a test that turns it off turns it on again.
 */
#include "platform/testing/quelm_test_support.h"
#include "components/grid/PlusObj.h"
#include "components/grid/PlusXPVS.h"
#include "components/grid/DrawRoutines.h"
#include "components/grid/HtmlRender.h"
#include "components/grid/ProgressShapes.h"

#include "platform/framework/Forms.h"
#include "platform/framework/Menus.h"
#include "platform/framework/StdCtrls.h"

#include <QCursor>
#include <QImage>
#include <QTest>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Paints a control into a fresh white device of its size.
struct Shot {
    explicit Shot(TControl* c) : dc(c->Width(), c->Height())
    {
        // The ground must be white first, so that pixels the control leaves alone read as
        // 0xFFFFFF.
        PatBlt(&dc, 0, 0, c->Width(), c->Height(), WHITENESS);
        // The device travels in WPARAM, so the control paints into it and needs no visible window.
        c->Perform(WM_PAINT, WPARAM(&dc), 0);
    }
    COLORREF At(int x, int y) { return GetPixel(&dc, x, y); }
    DeviceContext dc;
};

LPARAM At(int x, int y)
{
    // Mouse messages carry x in the low word and y in the high word.
    return MAKELPARAM(x, y);
}

// Makes an 8 by 8 bitmap with a 4 by 4 square in the middle. Right and bottom edges are exclusive,
// so the square covers 2 to 5: pixel 3,3 is content and pixel 0,7 is background. The caller owns
// the bitmap.
TBitmap* Glyph(COLORREF background, COLORREF content)
{
    auto* b = new TBitmap;
    b->SetSize(8, 8);
    FillRectColor(b->Canvas(), TRect(0, 0, 8, 8), TColor(background));
    FillRectColor(b->Canvas(), TRect(2, 2, 6, 6), TColor(content));
    return b;
}


} // namespace

TEST(PlusGridButton, FlatFacesFollowTheMouse)
{
    TPlusGridButton b(nullptr);
    b.SetBounds(0, 0, 40, 22);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(Shot(&b).At(20, 3), face);
    b.Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(b.MouseInside());
    EXPECT_EQ(Shot(&b).At(20, 3), RGB(199, 199, 202));
    b.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    EXPECT_EQ(b.State(), gbsDown);
    EXPECT_EQ(Shot(&b).At(20, 3), RGB(210, 211, 216));
    int clicks = 0;
    b.OnClick = [&](TObject*) { ++clicks; };
    // For a height of 22 the rows are 0 to 21, so 22 is the first one outside. Releasing there
    // ends the press without a click.
    b.Perform(WM_LBUTTONUP, 0, At(10, 22)); // the client height counts as outside
    EXPECT_EQ(clicks, 0);
    b.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    b.Perform(WM_LBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b.State(), gbsUp);
    EXPECT_FALSE(b.Down()); // a plain button without group never stays down
    // Without a group or the check style, SetDown is ignored as well.
    b.SetDown(true);
    EXPECT_FALSE(b.Down());
}

TEST(PlusGridButton, GradientCheckGroupsAndDropDown)
{
    TPlusGridButton g(nullptr);
    g.SetBounds(0, 0, 40, 34);
    g.SetColor(clWhite);
    g.ColorTo = clBlack;
    Shot s(&g);
    EXPECT_EQ(s.At(20, 1), COLORREF(0xFFFFFF)); // the first band is Color
    // The colour changes in bands, so the lower end is tested as a range and not as exact black.
    EXPECT_LT(GetRValue(s.At(20, 31)), 40);     // the last ones near ColorTo

    TPlusGridButton c(nullptr);
    c.SetStyle(tasCheck);
    c.SetBounds(0, 0, 30, 22);
    // Each full click flips the check style: down, up, down. The button is left down for the
    // picture below.
    for (bool expected : {true, false, true}) {
        c.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        c.Perform(WM_LBUTTONUP, 0, At(5, 5));
        EXPECT_EQ(c.Down(), expected);
    }
    EXPECT_EQ(Shot(&c).At(15, 3), ColorToColorRef(clGray)); // checked face

    TPlusGridButton d(nullptr);
    d.SetBounds(0, 0, 40, 22);
    d.DropDownButton = true;
    int drops = 0, clicks = 0;
    d.OnDropDown = [&](TObject*) { ++drops; };
    d.OnClick = [&](TObject*) { ++clicks; };
    // x = 35 lies in the drop-down part, the right 12 pixels of 40, which start at 28. A press
    // there fires OnDropDown in place of OnClick and leaves the button up.
    d.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(35, 5));
    d.Perform(WM_LBUTTONUP, 0, At(35, 5));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(d.State(), gbsUp);
}

// A grouped button that is down shows the checked colour until the mouse is over it; a
// rounded border leaves the corners out; the drop-down arrow is drawn in the font's colour.
TEST(PlusGridButton, GroupedDownRoundedAndDropDownFaces)
{
    TForm parent(nullptr);
    auto* grouped = new TPlusGridButton(&parent);
    grouped->SetParent(&parent);
    grouped->SetBounds(0, 0, 40, 22);
    // The group comes before SetDown, which has no effect on a plain button without one.
    grouped->SetGroupIndex(1);
    grouped->SetAllowAllUp(true);
    grouped->SetDown(true);
    grouped->ColorChecked = clTeal;
    EXPECT_EQ(Shot(grouped).At(20, 3), ColorToColorRef(clTeal));
    grouped->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_NE(Shot(grouped).At(20, 3), ColorToColorRef(clTeal));

    TPlusGridButton rounded(nullptr);
    rounded.SetBounds(0, 0, 40, 22);
    rounded.Rounded = true;
    rounded.BorderColor = clRed;
    Shot r(&rounded);
    EXPECT_EQ(r.At(20, 0), ColorToColorRef(clRed));
    // The corner still shows the white laid down before painting, so the rounded border did not
    // touch it.
    EXPECT_EQ(r.At(0, 0), COLORREF(0xFFFFFF));

    TPlusGridButton drop(nullptr);
    drop.SetBounds(0, 0, 40, 22);
    drop.DropDownButton = true;
    drop.Font()->Color = clBlue;
    Shot d(&drop);
    // Both points lie in the drop-down part, x 28 to 39. The one at mid-height hits the arrow; the
    // one at y = 4 is above it.
    EXPECT_EQ(d.At(32, 10), ColorToColorRef(clBlue));
    EXPECT_NE(d.At(32, 4), ColorToColorRef(clBlue));
}

TEST(PlusGridButton, GroupedButtonsKeepOneDown)
{
    // The two buttons share a parent and a group index, so pressing one has to release the other.
    TCustomControl parent(nullptr);
    auto* a = new TPlusGridButton(&parent);
    auto* b = new TPlusGridButton(&parent);
    a->SetParent(&parent);
    b->SetParent(&parent);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    auto press = [](TPlusGridButton* x) {
        x->Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
        x->Perform(WM_LBUTTONUP, 0, At(3, 3));
    };
    press(a);
    EXPECT_TRUE(a->Down());
    press(b);
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    press(b); // pressing the down one keeps it down without AllowAllUp
    EXPECT_TRUE(b->Down());
    // With AllowAllUp, pressing the button that is down releases it, and the group may have none
    // down.
    b->SetAllowAllUp(true);
    press(b);
    EXPECT_FALSE(b->Down());
}

TEST(PlusGridButton, GlyphsShadeAndColourSets)
{
    TPlusGridButton b(nullptr);
    // Magenta serves as the glyph's transparent background.
    std::unique_ptr<TBitmap> glyph(Glyph(RGB(255, 0, 255), RGB(0, 0, 255)));
    // Setting a glyph also builds a grey version for the disabled state, as none was given.
    b.SetGlyph(glyph.get());
    ASSERT_FALSE(b.GlyphDisabled()->Empty());
    // The divisions are whole-number ones: 255 / 3 = 85, 85 / 2 = 42, and 42 + 96 = 138.
    const TColor grey = b.GlyphDisabled()->Canvas()->Pixels(3, 3); // blue: v = (255 / 3) / 2 + 96
    EXPECT_EQ(ColorToRGB(grey), TColor(RGB(138, 138, 138)));
    std::unique_ptr<TBitmap> other(Glyph(RGB(255, 0, 255), RGB(255, 0, 0)));
    b.SetGlyph(other.get());
    EXPECT_EQ(ColorToRGB(b.GlyphDisabled()->Canvas()->Pixels(3, 3)), TColor(RGB(138, 138, 138))); // kept

    // The shade turns the content into one flat grey and keeps the magenta background, so its
    // outline stays.
    b.GenerateShade();
    EXPECT_EQ(ColorToRGB(b.ShadeBitmap()->Canvas()->Pixels(3, 3)), TColor(RGB(128, 128, 128)));
    EXPECT_EQ(ColorToRGB(b.ShadeBitmap()->Canvas()->Pixels(0, 7)), TColor(RGB(255, 0, 255)));
    // A black background is not kept as transparent: pixel 0,7 lies outside the square and still
    // turns grey.
    std::unique_ptr<TBitmap> black(Glyph(RGB(0, 0, 0), RGB(255, 255, 255)));
    TPlusGridButton d(nullptr);
    d.SetGlyph(black.get());
    d.GenerateShade();
    EXPECT_EQ(ColorToRGB(d.ShadeBitmap()->Canvas()->Pixels(0, 7)), TColor(RGB(128, 128, 128))); // grey all over

    // without caption the glyph stands at the top-left corner
    b.SetBounds(0, 0, 30, 22);
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red, the content colour of the
    // second glyph.
    EXPECT_EQ(Shot(&b).At(3, 3), COLORREF(0x0000FF));

    b.ApplyColorSet(4);
    EXPECT_EQ(b.Color(), TColor(RGB(225, 226, 236)));
    EXPECT_EQ(b.ColorTo, TColor(RGB(152, 150, 179)));
    EXPECT_EQ(b.BorderHotColor, clBlack);
    EXPECT_EQ(GetGridButtonXPScheme(), 1); // the stand-in's style reports "NormalColor"
    // Without an active theme the scheme is 0 whatever the style's name.
    SetThemeActiveForTest(false);
    EXPECT_EQ(GetGridButtonXPScheme(), 0);
    // Later tests rely on the theme being on.
    SetThemeActiveForTest(true);
}

TEST(PlusCheckBox, StatesClicksAndKeys)
{
    TPlusCheckBox c(nullptr);
    // A new check box takes its class name as caption.
    EXPECT_EQ(c.Caption(), "TPlusCheckBox");
    EXPECT_EQ(c.Width(), 98);
    int clicks = 0;
    c.OnClick = [&](TObject*) { ++clicks; };
    c.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 8));
    c.Perform(WM_LBUTTONUP, 0, At(5, 8));
    EXPECT_TRUE(c.Checked());
    EXPECT_EQ(clicks, 1);
    c.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 8));
    // x = 500 is far beyond the width of 98. The release neither toggles the box nor counts as a
    // click.
    c.Perform(WM_LBUTTONUP, 0, At(500, 8)); // released outside
    EXPECT_TRUE(c.Checked());
    EXPECT_EQ(clicks, 1);
    c.ReadOnly = true;
    c.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 8));
    c.Perform(WM_LBUTTONUP, 0, At(5, 8));
    EXPECT_TRUE(c.Checked()); // read-only: clicked but unchanged
    EXPECT_EQ(clicks, 2);
    c.ReadOnly = false;
    c.SetState(cbGrayed);
    // A space key pressed and released counts as one click, like the mouse.
    c.Perform(WM_KEYDOWN, VK_SPACE, 0);
    c.Perform(WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(c.State(), cbChecked); // grayed becomes checked
    EXPECT_EQ(clicks, 3);

    c.SetBounds(0, 0, 100, 20);
    c.SetAlignment(taRightJustify);
    SetThemeActiveForTest(true);
    // With this alignment the box stands at the right: 14 pixels wide, from 85 to 99, which leaves
    // 1 pixel to the edge at 100. The caption then starts near the left edge.
    EXPECT_EQ(c.BoxRect().Left, 85);
    EXPECT_EQ(c.BoxRect().Right, 99);
    EXPECT_EQ(c.CaptionRect().Left, 6);

    TFileStringList list;
    // Puts the read position at the start. An empty list is at its end at once, but the lines
    // added afterwards are still read from the first.
    list.Reset();
    EXPECT_TRUE(list.AtEnd());
    list.Add("one");
    list.Add("two");
    String line;
    list.ReadLine(line);
    EXPECT_EQ(line, "one");
    list.ReadLine(line);
    EXPECT_TRUE(list.AtEnd());
    // Reading past the last line throws, so callers have to test AtEnd first.
    EXPECT_THROW(list.ReadLine(line), Exception);
}

// Each face of a button (normal, hot, pressed, down, disabled; plain and in a colour set) and of
// a check box (each state, themed and not) draws apart from the others, the glyph in colour but
// when disabled; the mini-HTML cells and bars draw their ink. All side by side in a picture to
// look at (quelmtest::PicturePath).
TEST(PlusGridButton, FacesPicture)
{
    // The buttons take the rows at y = 4 and 34, the check boxes those at 70 and 100, and the
    // block of cells and bars, 120 high, starts at 130.
    QImage sheet(420, 260, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    std::unique_ptr<TBitmap> glyph(Glyph(RGB(255, 0, 255), RGB(0, 128, 0)));
    std::vector<QImage> buttons, boxes; // in the order placed
    auto place = [&](TControl* c, int x, int y) {
        Shot s(c);
        p.drawImage(x, y, *s.dc.Image());
        // QImage's comparison takes the format into account, so all faces are brought to the same
        // one before they are compared.
        return s.dc.Image()->convertToFormat(QImage::Format_RGB32);
    };
    // Looks for one pixel of exactly this colour. The mask drops the alpha byte, which qRgb fills
    // with 0xFF and which says nothing about the colour.
    const auto holds = [](const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    return true;
        return false;
    };
    // Compares each pair within one run of faces. It uses EXPECT, so one run of the test reports
    // all pairs that look alike, numbered from the start of their run.
    const auto allApart = [](const std::vector<QImage>& faces, size_t from, size_t count, const char* what) {
        for (size_t i = from; i < from + count; ++i)
            for (size_t j = i + 1; j < from + count; ++j)
                EXPECT_NE(faces[i], faces[j]) << what << " faces " << i - from << " and " << j - from << " draw alike";
    };
    // look 0 is the plain button and look 1 the one with a colour set. Within it i picks the face:
    // 0 normal, 1 hot, 2 pressed, 3 down, 4 disabled.
    for (int look = 0; look < 2; ++look) {
        for (int i = 0; i < 5; ++i) {
            TPlusGridButton b(nullptr);
            b.SetBounds(0, 0, 76, 24);
            b.SetCaption("Find");
            b.SetGlyph(glyph.get());
            b.BorderColor = clGray;
            if (look == 1)
                b.ApplyColorSet(2);
            if (i == 1)
                b.Perform(CM_MOUSEENTER, 0, 0);
            // There is no release, so the button is still pressed when its picture is taken.
            if (i == 2) {
                b.Perform(CM_MOUSEENTER, 0, 0);
                b.Perform(WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
            }
            if (i == 3) {
                // The style has to be set before SetDown, which a plain button ignores.
                b.SetStyle(tasCheck);
                b.SetDown(true);
            }
            if (i == 4)
                b.SetEnabled(false);
            // The face lands at index look * 5 + i, which the comparisons below rely on. A step of
            // 82 leaves 6 pixels between buttons 76 wide.
            buttons.push_back(place(&b, 4 + i * 82, 4 + look * 30));
        }
        allApart(buttons, size_t(look) * 5, 5, look ? "the colour set's button" : "the button");
    }
    // Index i + 5 is the same face in the colour set.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(buttons[size_t(i)], buttons[size_t(i) + 5]) << "face " << i << " alike in the colour set";
    EXPECT_TRUE(holds(buttons[0], qRgb(0, 128, 0))) << "the glyph in its colour";
    EXPECT_FALSE(holds(buttons[4], qRgb(0, 128, 0))) << "a disabled button's glyph in grey";
    for (int i = 0; i < 3; ++i) {
        TPlusCheckBox c(nullptr);
        c.SetBounds(0, 0, 120, 20);
        c.SetCaption(i == 0 ? "Match case" : i == 1 ? "Checked" : "Grayed");
        // Relies on the order of the enum: 0 unchecked, 1 checked, 2 grayed.
        c.SetState(TCheckBoxState(i));
        boxes.push_back(place(&c, 4 + i * 130, 70));
        // The same control is painted again without the theme, which is looked up at painting
        // time. It is switched on again before the next check box is drawn.
        SetThemeActiveForTest(false);
        boxes.push_back(place(&c, 4 + i * 130, 100));
        SetThemeActiveForTest(true);
    }
    // themed faces at even places, plain ones at odd
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(boxes[2 * i], boxes[2 * i + 1]) << "check box state " << i << " alike themed and plain";
        for (size_t j = i + 1; j < 3; ++j) {
            EXPECT_NE(boxes[2 * i], boxes[2 * j]) << "themed check box states " << i << " and " << j;
            EXPECT_NE(boxes[2 * i + 1], boxes[2 * j + 1]) << "plain check box states " << i << " and " << j;
        }
    }
    // mini-HTML cells, progress bars and shapes below
    DeviceContext cells(412, 120);
    PatBlt(&cells, 0, 0, 412, 120, WHITENESS);
    TCanvas canvas;
    canvas.SetHandle(&cells);
    canvas.Font->Name = "DejaVu Sans";
    const char* html[] = {"Rate <b>12.5</b> kg/ha, see <a href=\"doc\">details</a> <font color=\"clred\">late</font>",
                          "<p align=\"center\">H<sub>2</sub>O and m<sup>3</sup> <i>italic</i> <u>under</u></p>",
                          "<ul><li>first item<li>second item</ul>",
                          "<hi>found</hi> text <e>mispelled</e> <control type=\"check\" value=\"true\" width=\"16\"> on"};
    for (int i = 0; i < 4; ++i) {
        // i % 2 gives the column and i / 2 the row. For i = 3 the cell runs from 208,42 to 408,78,
        // which fits the width of 412 and ends above the bars at 84.
        const TRect r(2 + (i % 2) * 206, 2 + (i / 2) * 40, 2 + (i % 2) * 206 + 200, 2 + (i / 2) * 40 + 36);
        canvas.Brush->Color = clWhite;
        canvas.Pen->Color = clSilver;
        // With a clear brush Rectangle draws just the silver frame and leaves the white ground.
        canvas.Brush->Style = bsClear;
        canvas.Rectangle(r);
        THtmlDrawArgs args;
        THtmlDrawResult result;
        DrawHtml(&canvas, html[i], r, args, result);
    }
    TProgressLook look;
    // The bar covers x 2 to 99. At 75 percent of 98 pixels its filled part ends near x = 75, so
    // the points compared later, x = 10 and x = 97, lie on either side.
    DrawProgressBar(&canvas, TRect(2, 86, 100, 104), 75, look);
    DrawSimpleProgressBar(&canvas, TRect(110, 86, 200, 104), clBlue, clWhite, clSilver, clBlack, 42.6, 0, 0, 0, 0, "",
                          clNone, false);
    DrawValueBar(&canvas, TRect(210, 84, 290, 106), -40, 100, true, clRed, clLime);
    // Draws the shape values 13 to 18 side by side, each 16 wide with 2 pixels between them.
    for (int shape = 0; shape < 6; ++shape)
        DrawCellShape(&canvas, 300 + shape * 18, 88, 16, 16, uint8_t(13 + shape % 6), clYellow, clBlack);
    // The canvas lets go of the device before its image is read.
    canvas.SetHandle(nullptr);
    const QImage drawn = cells.Image()->convertToFormat(QImage::Format_RGB32);
    // ink in each cell beside its white and silver frame, the red word in the first
    for (int i = 0; i < 4; ++i) {
        // Cuts 2 pixels off each side, so the frame cannot pass for ink: 200 becomes 196 and 36
        // becomes 32.
        const QImage cell = drawn.copy(4 + (i % 2) * 206, 4 + (i / 2) * 40, 196, 32);
        // Ink is a pixel with a grey value below 96. White is 255 and silver 192, so neither
        // counts, while black does. The loops stop at the first hit.
        bool ink = false;
        for (int y = 0; y < cell.height() && !ink; ++y)
            for (int x = 0; x < cell.width() && !ink; ++x)
                ink = qGray(cell.pixel(x, y)) < 96;
        EXPECT_TRUE(ink) << "mini-HTML cell " << i << " is blank";
    }
    // Needs at least one pixel of pure red, so blended glyph edges alone would not do.
    EXPECT_TRUE(holds(drawn.copy(4, 4, 196, 32), qRgb(255, 0, 0))) << "the cell's red word";
    // the progress bar at 75: its first part filled, its last not
    EXPECT_NE(drawn.pixel(10, 95), drawn.pixel(97, 95)) << "the progress bar draws no progress";
    p.drawImage(4, 130, drawn);
    // Painting ends before the sheet is saved.
    p.end();
    EXPECT_TRUE(sheet.save(QString::fromStdString(quelmtest::PicturePath("grid_faces.png"))));
}

// The caption's accelerator clicks the button; the drop-down part shows its menu under the
// button; an action gives its state and runs on a click, a grouped button may pass Checked.
TEST(PlusGridButton, AcceleratorMenuAndAction)
{
    TForm form(nullptr);
    form.SetBounds(50, 50, 200, 100);
    auto* b = new TPlusGridButton(&form);
    b->SetParent(&form);
    b->SetBounds(10, 20, 60, 22);
    b->SetCaption("&Find");
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    // Show may return before the window is on the screen, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Host()));
    // The form offers the character to its controls, and 1 means that one of them took it. A
    // letter no caption marks gives 0, and so does the right letter while the button is disabled.
    EXPECT_EQ(form.Perform(CM_DIALOGCHAR, 'F', 0), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.Perform(CM_DIALOGCHAR, 'X', 0), 0);
    b->SetEnabled(false);
    EXPECT_EQ(form.Perform(CM_DIALOGCHAR, 'F', 0), 0);
    b->SetEnabled(true);

    auto* menu = new TPopupMenu(&form);
    b->DropDownButton = true;
    b->SetDropDownMenu(menu);
    TPoint shownAt(-1, -1);
    int dropped = 0;
    b->OnDropDown = [&](TObject*) { ++dropped; };
    // The hook answers in place of a user, so the popup does not wait for input. Returning nullptr
    // means nothing was chosen. It notes the cursor position, which replaces the -1,-1 and so
    // proves the hook ran.
    TPopupMenu::ChooseHook = [&](TPopupMenu*) -> TMenuItem* {
        shownAt = TPoint(QCursor::pos().x(), QCursor::pos().y());
        return nullptr;
    };
    menu->OnPopup = [&](TObject*) {};
    // Clears the static hook however the test ends. The hook refers to local variables, which
    // would be gone by the next popup.
    struct Hook {
        ~Hook() { TPopupMenu::ChooseHook = nullptr; }
    } hook;
    // With a width of 60 the drop-down part starts at x = 48, so 55 is inside it.
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(55, 10)); // the right 12 pixels
    b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(55, 10));
    EXPECT_EQ(dropped, 1);
    EXPECT_NE(shownAt, TPoint(-1, -1)); // the menu was popped up
    EXPECT_EQ(clicks, 1);               // and no click followed
    EXPECT_FALSE(b->Down());
    delete menu;
    // The button must forget a menu that is freed, or it would keep a dangling pointer.
    EXPECT_EQ(b->DropDownMenu(), nullptr);

    TAction action(&form);
    action.SetCaption("&Next");
    int runs = 0;
    action.OnExecute = [&](TObject*) { ++runs; };
    // With no handler of its own, the button's click runs the action.
    b->OnClick = nullptr;
    b->SetAction(&action);
    EXPECT_EQ(b->Caption(), "&Next");
    b->DropDownButton = false;
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(runs, 1);
    action.SetCaption("N&ext");
    EXPECT_EQ(b->Caption(), "N&ext"); // the button showed the action's caption
    // A property follows the action as long as both hold the same value. An own caption ends that
    // for the caption alone: Enabled is still followed below.
    b->SetCaption("Own");
    action.SetCaption("Other");
    EXPECT_EQ(b->Caption(), "Own"); // no longer linked
    action.SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    action.SetEnabled(true);
    // Checked passes only to a grouped button that may be all up and shows the action's state
    action.SetChecked(true);
    // The button has no group yet, so the action's Checked does not reach it.
    EXPECT_FALSE(b->Down());
    b->SetGroupIndex(3);
    b->SetAllowAllUp(true);
    // The button is up while the action is checked, so the two disagree and a change would not
    // pass. Unchecking the action first brings them together; the next change is then followed.
    action.SetChecked(false);
    action.SetChecked(true);
    EXPECT_TRUE(b->Down());
    // The same rule applies to the group: the action first takes the button's 3, and then its
    // change to 5 is passed on.
    action.SetGroupIndex(3);
    action.SetGroupIndex(5);
    EXPECT_EQ(b->GroupIndex(), 5);
    TPlusGridButtonActionLink link;
    TLabel label(nullptr);
    // The link works with grid buttons; a label as client is refused with an exception.
    EXPECT_THROW(link.AssignClient(&label), EConvertError);
}

// A transparent check box shows its parent's painting under it; an opaque one its colour.
TEST(PlusCheckBox, TransparentShowsTheParentsBackground)
{
    // Paints two colours that meet at x = 50, so that the test can tell which part of the parent
    // shows through.
    struct TBackdrop : TCustomControl {
        using TCustomControl::TCustomControl;
        void Paint() override
        {
            FillRectColor(Canvas(), TRect(0, 0, 50, Height()), clYellow);
            FillRectColor(Canvas(), TRect(50, 0, Width(), Height()), clLime);
        }
    };
    TBackdrop parent(nullptr);
    parent.SetBounds(0, 0, 200, 60);
    auto* box = new TPlusCheckBox(&parent);
    box->SetParent(&parent);
    box->SetBounds(40, 10, 98, 20);
    // With no caption, no text can cover the pixels tested below.
    box->SetCaption("");
    EXPECT_EQ(Shot(box).At(30, 2), ColorToRGB(clWindow));
    box->SetTransparent(true);
    Shot s(box);
    EXPECT_EQ(s.At(5, 1), ColorToRGB(clYellow)); // parent x = 45
    // The box starts at parent x = 40, so the colours meet at its own x = 10, and 90 lies well in
    // the lime part.
    EXPECT_EQ(s.At(90, 2), ColorToRGB(clLime));  // parent x = 130
    EXPECT_NE(s.At(7, 10), ColorToRGB(clYellow)); // the box is drawn over it
    box->SetCaption("Match case");
    // The temporary Shot is gone after this statement, so the image is copied out of it.
    QImage look(*Shot(box).dc.Image());
    // Saved at four times the size, which makes single pixels easy to see.
    look.scaled(look.size() * 4).save(QString::fromStdString(quelmtest::PicturePath("plus-checkbox-transparent.png")));
}
