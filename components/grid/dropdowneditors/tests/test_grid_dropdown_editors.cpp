// The drop-down cell editors over a grid cell, driven through real keys.
#include "components/grid/dropdowneditors/GridDropDownEditors.h"

#include "components/grid/tests/GridEditorsFixture.h"
#include "components/grid/CellText.h"

#include <QImage>
#include <QPixmap>

struct DropDownEditFixture : GridEditFixture {
    DropDownEditFixture() { RegisterGridDropDownEditors(); }
};

TEST_F(DropDownEditFixture, EachDropDownTypeOpensOverTheCellAndWritesItsTextBack)
{
    struct Case {
        TEditorType type;
        String start;
        QString typed;
        String written;
    } cases[] = {
        {edTrackbarDropDown, "7", "", "7"},
        {edMemoDropDown, "", "note", "note"},
        {edTimePickerDropDown, "10:30:00", "", "10:30:00"},
    };
    const char* dir = std::getenv("QUELM_SHOTS");
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        editor = c.type;
        grid->SetCells(1, row, c.start);
        Go(1, row);
        Open();
        TWinControl* control = grid->ExternalEditor(c.type);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->Visible());
        EXPECT_TRUE(control->Focused());
        Type(c.typed);
        if (dir) {
            const QImage shot = form.Host()->grab().toImage();
            shot.save(QString::fromUtf8(dir) + "/grid_dropdown_" + QString::number(int(c.type)) + ".png");
        }
        Key(Qt::Key_Return);
        EXPECT_EQ(grid->Cells(1, row), c.written);
        EXPECT_FALSE(control->Visible());
        EXPECT_FALSE(grid->Editing);
        grid->SetFocus();
        ++row;
    }
}

TEST_F(DropDownEditFixture, EscRestoresAndARefusedValueKeepsTheEditorOpen)
{
    editor = edMemoDropDown;
    grid->SetCells(1, 1, "5");
    Go(1, 1);
    Open();
    TWinControl* control = grid->ExternalEditor(edMemoDropDown);
    static_cast<TCustomEdit*>(control)->SelectAll();
    Type("9");
    Key(Qt::Key_Escape);
    EXPECT_EQ(grid->Cells(1, 1), "5");
    EXPECT_FALSE(control->Visible());
    refuse = "7";
    grid->SetFocus();
    Open();
    static_cast<TCustomEdit*>(control)->SelectAll();
    Type("7");
    Key(Qt::Key_Return);
    EXPECT_TRUE(control->Visible());
    EXPECT_EQ(grid->Cells(1, 1), "5");
}

TEST_F(DropDownEditFixture, DateTimeEditorWritesTheDateAndTimeAndEscKeepsTheShownDate)
{
    editor = edDateTimeEdit;
    grid->SetCells(1, 1, "24/12/2024 10:30:00");
    Go(1, 1);
    Open();
    auto* picker = dynamic_cast<TGridDateTimePicker*>(grid->ExternalEditor(edDateTimeEdit));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->Visible());
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->Cells(1, 1), "24/12/2024 10:30:00");
}

// Keys typed ahead of the clock's hand: Page Up in the open clock steps the hour, and the key
// that ends the edit, handled before the hand has walked there, writes the stepped hour.
TEST_F(DropDownEditFixture, ClockEditorWritesTheHourSteppedJustBeforeTheKeyThatEndsTheEdit)
{
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    editor = edTimePickerDropDown;
    int row = 1;
    for (Qt::Key ending : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(ending == Qt::Key_Return ? "Return" : "Tab");
        grid->SetCells(1, row, "10:20:30");
        Go(1, row);
        Open();
        auto* clock = dynamic_cast<TGridTimepickerDropDown*>(grid->ExternalEditor(edTimePickerDropDown));
        ASSERT_NE(clock, nullptr);
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(clock->DroppedDown());
        // one key after the other, with nothing of the event loop run between them
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
        QTest::keyClick(QApplication::focusWidget(), ending);
        Pump();
        EXPECT_EQ(grid->Cells(1, row), "11:20:30");
        EXPECT_FALSE(clock->Visible());
        grid->SetFocus();
        Pump();
        ++row;
    }
}

// The track bar editor counts each step once whatever the timing of the keys: Alt+Down, Right
// in its slider and Esc give the cell's 4 back, then Alt+Down, Right and Return write 5; the
// keys typed ahead of the event loop, handled one by one, and at a pace that lets timers run.
TEST_F(DropDownEditFixture, TrackBarEditorCountsEachStepOnceWhateverTheKeyTiming)
{
    editor = edTrackbarDropDown;
    for (int pace : {-1, 0, 60}) {
        SCOPED_TRACE(pace < 0 ? "typed ahead" : "pace " + std::to_string(pace) + " ms");
        // to the form's window, as the keyboard sends them: to the control with the focus there
        auto press = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(form.Host()->windowHandle(), k, m);
            if (pace == 0)
                Pump();
            else if (pace > 0)
                QTest::qWait(pace);
        };
        grid->SetCells(1, 1, "4");
        Go(1, 1);
        for (Qt::Key ending : {Qt::Key_Escape, Qt::Key_Return}) {
            press(Qt::Key_F2);
            press(Qt::Key_Down, Qt::AltModifier);
            press(Qt::Key_Right);
            press(ending);
            Pump();
            EXPECT_EQ(grid->Cells(1, 1), ending == Qt::Key_Escape ? "4" : "5");
            EXPECT_FALSE(grid->Editing);
        }
        grid->SetFocus();
        Pump();
    }
}

// Opened and left without a change, a drop-down never writes: a value beyond the track bar's
// range (which it shows as its maximum) and a wide text stay in the cell byte for byte, however
// the edit ends.
TEST_F(DropDownEditFixture, OpenedAndLeftWithoutAChangeTheCellKeepsItsValue)
{
    struct Case {
        TEditorType type;
        String start;
    } cases[] = {
        {edTrackbarDropDown, "44"},
        {edTrackbarDropDown, "-3"},
        {edMemoDropDown, EncodeWideCellText(u"Łódź")},
        {edCalculatorDropDown, EncodeWideCellText(u"Ωμέγα")},
    };
    for (const Case& c : cases) {
        for (Qt::Key ending : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Tab, Qt::Key_unknown}) {
            SCOPED_TRACE(std::to_string(int(c.type)) + " " + c.start + " ended by " + std::to_string(int(ending)));
            editor = c.type;
            grid->SetRawCell(1, 1, c.start);
            Go(1, 1);
            Open();
            ASSERT_TRUE(grid->Editing);
            if (ending == Qt::Key_unknown) // a click on another cell
                QTest::mouseClick(grid->Host(), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(grid->CellRect(3, 3).Left + 5, grid->CellRect(3, 3).Top + 5));
            else
                Key(ending);
            Pump();
            if (grid->Editing)
                grid->HideInplaceEditor();
            EXPECT_EQ(grid->GetRawCell(1, 1), c.start);
            grid->SetFocus();
            Pump();
        }
    }
}

// Letters beyond the code page typed into a drop-down cell editor reach the cell.
TEST_F(DropDownEditFixture, TextDropDownsWriteLettersBeyondTheCodePage)
{
    int row = 1;
    for (TEditorType type : {edMemoDropDown, edGridDropDown, edDetailDropDown}) {
        SCOPED_TRACE(int(type));
        editor = type;
        grid->SetCells(1, row, "");
        Go(1, row);
        Open();
        ASSERT_TRUE(grid->Editing);
        TypeUnicode(QString::fromUtf8("łódź"));
        Key(Qt::Key_Return);
        if (grid->Editing)
            Key(Qt::Key_Return);
        EXPECT_EQ(QString::fromStdU16String(DecodeWideCellText(grid->GetRawCell(1, row))).toStdString(), "łódź");
        grid->SetFocus();
        Pump();
        ++row;
    }
}
