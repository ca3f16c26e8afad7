#include "platform/framework/ComCtrls.h"
#include "platform/framework/Forms.h"
#include "platform/framework/ControlHost.h"
#include "platform/framework/StdCtrls.h"
#include "platform/testing/journey/JourneyKeyboard.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct PagesFixture {
    PagesFixture()
    {
        pages->SetParent(&form);
        pages->SetBounds(0, 0, 400, 300);
        for (const char* caption : {"Scenario", "Simulation Control", "Output Control"}) {
            auto* sheet = new TTabSheet(&form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(pages);
            sheets.push_back(sheet);
        }
    }
    TForm form{nullptr};
    TPageControl* pages = new TPageControl(&form);
    std::vector<TTabSheet*> sheets;
};

} // namespace

TEST(PageControl, PagesTabsAndTheActivePage)
{
    PagesFixture f;
    TPageControl* pages = f.pages;
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_EQ(pages->ActivePage(), f.sheets[0]);
    EXPECT_EQ(pages->Widget()->tabText(1), "Simulation Control");
    EXPECT_EQ(f.sheets[1]->Parent(), pages);
    EXPECT_EQ(f.sheets[2]->PageIndex(), 2);

    // the sheets fill the page area from the start, before anything is shown
    const TRect area = pages->DisplayRect();
    EXPECT_GT(area.Top, 0);
    EXPECT_LE(area.Bottom, 300);
    for (TTabSheet* s : f.sheets) {
        EXPECT_EQ(s->Width(), area.Right - area.Left);
        EXPECT_EQ(s->Height(), area.Bottom - area.Top);
    }
    // and a child aligned to the client follows the sheet
    auto* edit = new TEdit(&f.form);
    edit->SetParent(f.sheets[1]);
    edit->Align = alClient;
    f.sheets[1]->Realign();
    EXPECT_EQ(edit->Width(), f.sheets[1]->Width());

    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    pages->SetActivePageIndex(2);
    EXPECT_EQ(pages->ActivePage(), f.sheets[2]);
    EXPECT_EQ(pages->Widget()->currentIndex(), 2);
    EXPECT_EQ(changes, 0) << "setting the page in code fires no change";

    f.sheets[2]->SetTabVisible(false);
    EXPECT_NE(pages->ActivePage(), f.sheets[2]) << "a hidden tab's page is not shown";
    EXPECT_EQ(f.sheets[2]->TabIndex(), -1);
    EXPECT_EQ(pages->FindNextPage(f.sheets[1], true), f.sheets[0]);
    pages->SetActivePage(f.sheets[2]);
    EXPECT_NE(pages->ActivePage(), f.sheets[2]);

    delete f.sheets[1];
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->Widget()->count(), 2);
}

TEST(PageControl, UsersTabClickAsksOnChanging)
{
    PagesFixture f;
    TPageControl* pages = f.pages;
    f.form.Show();
    bool allow = false;
    std::vector<String> log;
    pages->OnChanging = [&](TObject*, bool& allowChange) {
        log.push_back("changing from " + pages->ActivePage()->Caption());
        allowChange = allow;
    };
    pages->OnChange = [&](TObject*) { log.push_back("change to " + pages->ActivePage()->Caption()); };
    QTabBar* bar = pages->Widget()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->ActivePage(), f.sheets[0]) << "refused";
    EXPECT_EQ(pages->Widget()->currentIndex(), 0);
    allow = true;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(pages->ActivePage(), f.sheets[1]);
    EXPECT_EQ(log, (std::vector<String>{"changing from Scenario", "changing from Scenario",
                                        "change to Simulation Control"}));
    f.form.Close();
}

TEST(StatusBar, PanelsSideBySide)
{
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(200);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    form.Realign();
    EXPECT_EQ(bar->Top() + bar->Height(), 200) << "at the bottom of the form";
    EXPECT_EQ(bar->Width(), 300);
    bar->Panels()->Add()->SetWidth(100);
    bar->Panels()->Add()->SetWidth(80);
    bar->Panels()->Items(0)->SetText("Runs: 3");
    bar->Panels()->Items(1)->SetText("Ready");
    EXPECT_EQ(bar->PanelRect(0).Left, 0);
    EXPECT_EQ(bar->PanelRect(0).Right, 100);
    EXPECT_EQ(bar->PanelRect(1).Left, 102);
    EXPECT_EQ(bar->PanelRect(1).Right, 300) << "the last panel takes the rest";

    TGdiRecorder log;
    bar->ControlHost()->PaintRecorder = &log;
    auto texts = [&] {
        log.Clear();
        bar->Invalidate();
        bar->Update();
        std::vector<String> shown;
        for (const TGdiRecord& r : log.Of("DrawText"))
            shown.push_back(r.Text);
        return shown;
    };
    EXPECT_EQ(texts(), (std::vector<String>{"Runs: 3", "Ready"}));
    bar->SetSimplePanel(true);
    bar->SetSimpleText("Calculating");
    EXPECT_EQ(texts(), (std::vector<String>{"Calculating"}));
    bar->ControlHost()->PaintRecorder = nullptr;
}

#include "platform/framework/Forms.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TrackBar, RangePositionAndChanges)
{
    TTrackBar bar(nullptr);
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    bar.SetMax(100);
    bar.SetPosition(40);
    EXPECT_EQ(changes, 1);
    bar.SetPosition(40); // no change, no event
    EXPECT_EQ(changes, 1);
    struct Case { int set; int expected; };
    for (const Case c : {Case{150, 100}, Case{-5, 0}, Case{55, 55}}) {
        bar.SetPosition(c.set);
        EXPECT_EQ(bar.Position(), c.expected) << c.set;
    }
    bar.SetMin(60); // the position follows the range
    EXPECT_EQ(bar.Position(), 60);
    bar.SetMin(200); // above the maximum: the maximum moves along
    EXPECT_EQ(bar.Max(), 200);

    bar.SetMin(0);
    bar.SetMax(100);
    bar.SetPosition(50);
    bar.SetPageSize(10);
    bar.SetLineSize(3);
    bar.Widget()->setFocus();
    QTest::keyClick(bar.Widget(), Qt::Key_PageUp);
    EXPECT_EQ(bar.Position(), 60);
    QTest::keyClick(bar.Widget(), Qt::Key_Left);
    EXPECT_EQ(bar.Position(), 57);
    bar.SetFrequency(25);
    EXPECT_EQ(bar.Widget()->tickInterval(), 25);
    bar.SetTickStyle(tsNone);
    EXPECT_EQ(bar.Widget()->tickPosition(), QSlider::NoTicks);
    const int width = bar.Width();
    bar.SetOrientation(trVertical);
    EXPECT_EQ(bar.Height(), width);
}

TEST(DateTimePicker, ValueFormatAndUserChanges)
{
    TDateTimePicker picker(nullptr);
    int changes = 0;
    picker.OnChange = [&](TObject*) { ++changes; };
    const TDateTime value = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 10, 0);
    picker.SetDateTime(value);
    EXPECT_EQ(changes, 0); // only the user's changes fire OnChange
    EXPECT_NEAR(picker.DateTime(), value, 1e-8);
    EXPECT_DOUBLE_EQ(picker.Date(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(picker.Text(), "29/02/2024");

    picker.SetFormat("d MMM yyyy");
    EXPECT_EQ(picker.Text(), "29 Feb 2024");
    picker.SetKind(dtkTime);
    picker.SetFormat("HH:mm");
    EXPECT_EQ(picker.Text(), "13:45");
    picker.SetTime(EncodeTime(8, 5, 0, 0)); // the date stays
    EXPECT_DOUBLE_EQ(picker.Date(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(picker.Text(), "08:05");
    EXPECT_FALSE(picker.Widget()->calendarPopup());

    picker.Widget()->setFocus();
    picker.Widget()->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(picker.Widget(), Qt::Key_Up);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(picker.Text(), "09:05");

    struct Case { const char* picker; const char* qt; };
    for (const Case c : {Case{"dd/MM/yy", "dd/MM/yy"}, Case{"h:mm tt", "h:mm AP"}, Case{"'Day' d", "'Day' d"},
                         Case{"y", "yy"}})
        EXPECT_EQ(PickerFormatToQtFormat(c.picker), c.qt) << c.picker;

    // Days before 30 December 1899 keep their time of day.
    const TDateTime early = -1.25; // 29 December 1899, 06:00
    EXPECT_EQ(DateTimeToQDateTime(early), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), early);
}

// A click on a picker's field, wherever it lands outside the field's own buttons (on the text, on
// the frame round it, on a picker that lies inside another one), gives the field the focus,
// selects the part clicked, so that typed digits replace it (they were dropped), and steps no
// value, neither its own nor its container's: a press that reached the date field's stepping
// moved the date a day and went on stepping until the next key. The time field's arrows still
// step it.
TEST(DateTimePicker, ClickFocusesThePartAndStepsNothing)
{
    TForm form{nullptr};
    form.SetBounds(0, 0, 300, 120);
    auto* date = new TDateTimePicker(&form);
    date->SetParent(&form);
    date->SetFormat("dd/MM/yyyy");
    date->SetBounds(10, 10, 200, 24);
    auto* time = new TDateTimePicker(&form);
    time->SetParent(date); // as the time part beside a date
    time->SetKind(dtkTime);
    time->SetFormat("HH:mm:ss");
    time->SetBounds(100, 1, 80, 22);
    const TDateTime day = EncodeDate(2026, 12, 10), at = EncodeTime(10, 20, 30, 0);
    date->SetDateTime(day + at);
    time->SetDateTime(day + at);
    int changes = 0;
    date->OnChange = time->OnChange = [&](TObject*) { ++changes; };
    form.Show();
    QApplication::processEvents();
    ASSERT_TRUE(date->Widget()->calendarPopup());

    struct Click { TDateTimePicker* picker; QPoint at; QDateTimeEdit::Section section; };
    const int h = date->Widget()->height() / 2;
    for (const Click c : {Click{date, {1, h}, QDateTimeEdit::DaySection},          // the frame at the left
                          Click{date, {date->Widget()->width() / 2, h}, QDateTimeEdit::YearSection},
                          Click{date, {3, 1}, QDateTimeEdit::DaySection},          // the frame at the top
                          Click{time, {1, time->Widget()->height() / 2}, QDateTimeEdit::HourSection},
                          Click{time, {time->Widget()->width() / 2 - 8, 1}, QDateTimeEdit::MinuteSection}}) {
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        QTest::mousePress(c.picker->Widget(), Qt::LeftButton, Qt::NoModifier, c.at);
        QTest::mouseRelease(c.picker->Widget(), Qt::LeftButton, Qt::NoModifier, c.at);
        QTest::qWait(50);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(date->Text(), "10/12/2026");
        EXPECT_EQ(time->Text(), "10:20:30");
        EXPECT_TRUE(c.picker->Widget()->hasFocus());
        EXPECT_EQ(c.picker->Widget()->currentSection(), c.section);
        // the part clicked is selected: a digit typed replaces it
        EXPECT_EQ(c.picker->Widget()->findChild<QLineEdit*>()->selectedText(),
                  c.picker->Widget()->sectionText(c.section));
    }
    // a click on the text itself selects its part too, and digits replace it
    QLineEdit* timeText = time->Widget()->findChild<QLineEdit*>();
    QTest::mouseClick(timeText, Qt::LeftButton, Qt::NoModifier, {6, timeText->height() / 2});
    EXPECT_EQ(time->Widget()->currentSection(), QDateTimeEdit::HourSection);
    QTest::keyClicks(time->Widget(), "08");
    EXPECT_EQ(time->Text(), "08:20:30");
    // the time field's up arrow steps the part with the caret (the minutes, after two digits)
    QStyleOptionSpinBox option;
    option.initFrom(time->Widget());
    option.subControls = QStyle::SC_SpinBoxUp;
    option.buttonSymbols = time->Widget()->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = time->Widget()->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp,
                                                               time->Widget());
    ASSERT_TRUE(up.isValid());
    QTest::mouseClick(time->Widget(), Qt::LeftButton, Qt::NoModifier, up.center());
    EXPECT_EQ(time->Text(), "08:21:30");
    EXPECT_EQ(date->Text(), "10/12/2026");
}

TEST(MonthCalendar, DateAndLimits)
{
    TMonthCalendar calendar(nullptr);
    int changes = 0;
    calendar.OnChange = [&](TObject*) { ++changes; };
    calendar.SetDate(EncodeDate(2023, 7, 14) + 0.5);
    EXPECT_DOUBLE_EQ(calendar.Date(), EncodeDate(2023, 7, 14));
    EXPECT_EQ(changes, 0);
    calendar.SetMinDate(EncodeDate(2023, 7, 20));
    EXPECT_DOUBLE_EQ(calendar.Date(), EncodeDate(2023, 7, 20));
    calendar.Widget()->setSelectedDate(QDate(2023, 8, 1)); // as a user's choice
    EXPECT_EQ(changes, 1);
    calendar.SetWeekNumbers(true);
    EXPECT_TRUE(calendar.WeekNumbers());
}

} // namespace

// ---------------------------------------------------------------- a value typed field by field

// Keys typed into a shown picker of each format, from a value of 31/12/1999 23:59:59, and what
// the picker then holds once Return ends the entry: the value typed (digits with separators or
// without, a separator after a field that moved on by itself ending nothing more), or the old
// value back when the text is no date or time.
TEST(DateTimePicker, AWholeValueTypedFieldByFieldIsTheValue)
{
    struct Case {
        TDateTimeKind kind;
        const char* format;
        const char* keys; // "^" selects the whole text, "<" is Backspace
        const char* shows;
        int changes; // OnChange calls at least
    } cases[] = {
        {dtkDate, "dd/MM/yyyy", "^14/12/2030", "14/12/2030", 1},
        {dtkDate, "dd/MM/yyyy", "^14122030", "14/12/2030", 1},
        {dtkDate, "dd/MM/yyyy", "^4/5/2021", "04/05/2021", 1},
        {dtkDate, "dd/MM/yyyy", "^15<4/12/2030", "14/12/2030", 1},
        {dtkDate, "d.M.yy", "^3.5.21", "3.5.21", 1},
        {dtkDate, "yyyy-MM-dd", "^2024-02-29", "2024-02-29", 1},
        {dtkDate, "dd/MM/yyyy", "^31/02/2021", "31/12/1999", 0},
        {dtkDate, "dd/MM/yyyy", "^00/01/2021", "31/12/1999", 0},
        {dtkDate, "dd/MM/yyyy", "^14/12/0030", "31/12/1999", 0},
        {dtkTime, "HH:mm:ss", "^09:08:07", "09:08:07", 1},
        {dtkTime, "HH:mm:ss", "^7:8:9", "07:08:09", 1},
        {dtkTime, "HH:mm", "^2143", "21:43", 1},
        {dtkTime, "HH:mm:ss", "^21:73:05", "23:59:59", 0},
        // the month alone, from the caret's field
        {dtkDate, "dd/MM/yyyy", "05", "31/05/1999", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.keys);
        TForm form{nullptr};
        form.SetBounds(0, 0, 300, 80);
        auto* picker = new TDateTimePicker(&form);
        picker->SetParent(&form);
        picker->SetKind(c.kind);
        picker->SetFormat(c.format);
        picker->SetDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0));
        int changes = 0;
        picker->OnChange = [&](TObject*) { ++changes; };
        form.Show();
        QApplication::setActiveWindow(form.Host());
        picker->Widget()->setFocus();
        QApplication::processEvents();
        if (c.keys[0] != '^')
            picker->Widget()->setCurrentSection(QDateTimeEdit::MonthSection);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '^')
                QTest::keyClick(picker->Widget(), Qt::Key_A, Qt::ControlModifier);
            else if (*k == '<')
                QTest::keyClick(picker->Widget(), Qt::Key_Backspace);
            else
                QTest::keyClick(picker->Widget(), *k);
        }
        QTest::keyClick(picker->Widget(), Qt::Key_Return);
        EXPECT_EQ(picker->Text(), c.shows);
        EXPECT_FALSE(picker->Typing());
        if (c.changes == 0)
            EXPECT_DOUBLE_EQ(picker->DateTime(), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0));
        else
            EXPECT_GE(changes, c.changes);
    }
}

// ---------------------------------------------------------------- typed on a keyboard's layout

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

// Types <text> into the focused widget of <window> as a keyboard of <layout> sends it through the
// window system: Shift and AltGr pressed and released around the keys that need them (a French
// keyboard shifts every digit, a German one "/" and ":").
void TypeOnLayout(QWidget* window, const QString& layout, const QString& text)
{
    for (const char32_t c : text.toUcs4())
        for (const journey::KeyStroke& k : journey::TypedKeys(layout, c)) {
            qt_handleKeyEvent(window->windowHandle(), k.type, k.key, k.modifiers, k.text, false, 1);
            QApplication::processEvents();
        }
}

} // namespace

// A whole value typed over a picker's value on each layout is the value: a modifier key pressed
// or let go alone changes nothing, and a separator it shifts after a field that moved on by
// itself skips no field (a bare Shift ended the entry, so that ":" moved a field further:
// 09:08:07 was stored as 09:00:08).
TEST(DateTimePicker, AValueTypedOnEachLayoutIsTheValue)
{
    struct Case {
        TDateTimeKind kind;
        const char* format;
        const char* typed;
        const char* shows;
    } cases[] = {
        {dtkTime, "HH:mm:ss", "09:08:07", "09:08:07"},
        {dtkTime, "HH:mm:ss", "21:43:05", "21:43:05"},
        {dtkTime, "HH:mm:ss", "23:58:01", "23:58:01"},
        {dtkDate, "dd/MM/yyyy", "14/12/2030", "14/12/2030"},
        {dtkDate, "dd/MM/yyyy", "03/05/2021", "03/05/2021"},
        {dtkDate, "dd.MM.yyyy", "25.12.2027", "25.12.2027"},
        {dtkDate, "dd/MM/yyyy HH:mm:ss", "14/12/2030 09:08:07", "14/12/2030 09:08:07"},
        {dtkDate, "yyyy-MM-dd", "2024-02-29", "2024-02-29"},
    };
    for (const QString& layout : journey::KeyboardLayouts())
        for (const Case& c : cases) {
            SCOPED_TRACE(layout.toStdString() + " " + c.format + " " + c.typed);
            TForm form{nullptr};
            form.SetBounds(0, 0, 300, 80);
            auto* picker = new TDateTimePicker(&form);
            picker->SetParent(&form);
            picker->SetKind(c.kind);
            picker->SetFormat(c.format);
            picker->SetDateTime(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0));
            form.Show();
            QApplication::setActiveWindow(form.Host());
            picker->Widget()->setFocus();
            QApplication::processEvents();
            QTest::keyClick(picker->Widget(), Qt::Key_A, Qt::ControlModifier);
            TypeOnLayout(form.Host(), layout, QString::fromLatin1(c.typed));
            EXPECT_TRUE(picker->Typing());
            QTest::keyClick(picker->Widget(), Qt::Key_Return);
            EXPECT_EQ(picker->Text(), c.shows);
        }
}
