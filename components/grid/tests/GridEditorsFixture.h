/*
 * Builds a form with an editable grid of 5 columns and 6 rows, sends it key and mouse events, and
 * records what the grid's handlers report as strings in one list. The constructor replaces the
 * shared format settings, wires the handlers, then shows and focuses the grid; the destructor puts
 * the settings back. A test sets the editor type, and the text to refuse if it needs one, before
 * it opens a cell. The input helpers send to whichever widget has the focus and then let pending
 * events run, so that the list can be checked right after them.
 */
#pragma once
// A string grid on a shown form, edited with real key and mouse events through the stand-in.
#include "components/grid/PlusGrid.h"

#include "platform/framework/Clipbrd.h"
#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

struct GridEditFixture : ::testing::Test {
    GridEditFixture()
    {
        // The settings are shared by the whole program, so they are copied before the first
        // change. Fixed separators and formats keep dates and numbers the same on every machine.
        saved = FormatSettings();
        FormatSettings().DecimalSeparator = '.';
        FormatSettings().ThousandSeparator = ',';
        FormatSettings().DateSeparator = '/';
        FormatSettings().TimeSeparator = ':';
        FormatSettings().ShortDateFormat = "dd/mm/yyyy";
        FormatSettings().LongTimeFormat = "hh:nn:ss";
        form.SetBounds(0, 0, 420, 240);
        grid = new TPlusStringGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 0, 400, 220);
        grid->SetColCount(5);
        grid->SetRowCount(6);
        TGridOptions o = grid->Options();
        o << goEditing;
        grid->SetOptions(o);
        // The handler reads the member at each call, so a test can change the editor type between
        // two edits without setting the handler again.
        grid->OnGetEditorType = [this](TObject*, int, int, TEditorType& e) { e = editor; };
        grid->OnEditCellDone = [this](TObject*, int c, int r) { Log("done " + std::to_string(c) + "," + std::to_string(r)); };
        // The value is logged as it was offered, before any replacement. With refuse "abc" and
        // replacement "12", the log gets "validate abc", the cell is reported invalid and the text
        // becomes "12"; with an empty replacement the text stays "abc".
        grid->OnCellValidate = [this](TObject*, int, int, String& v, bool& valid) {
            Log("validate " + v);
            if (refuse == v) {
                valid = false;
                if (!replacement.empty())
                    v = replacement;
            }
        };
        form.Show();
        // Qt reports a focus widget only for the active window, so the window is activated before
        // the grid takes the focus.
        QApplication::setActiveWindow(form.Host());
        grid->SetFocus();
        Pump();
    }
    // This body runs before the members are destroyed, so the form and grid go away with the old
    // settings already back.
    ~GridEditFixture() override { FormatSettings() = saved; }

    void Log(const std::string& s) { events.push_back(s); }
    // Handling one event can post others, so a few rounds are run. The number is fixed: it does
    // not wait for timers that are not yet due.
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Looked up anew for each use, because opening an editor can move the focus away from the
    // grid. Null means that nothing has the focus, and callers then send to the grid's own widget.
    static QWidget* Target()
    {
        QWidget* w = QApplication::focusWidget();
        return w ? w : nullptr;
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* w = Target();
        QTest::keyClick(w ? w : grid->Host(), k, m);
        Pump();
    }
    // The target is found again for each character, since the first one may open an editor that
    // must receive the rest. A character outside Latin-1 is sent as 0 here; use TypeUnicode for
    // those.
    void Type(const QString& text)
    {
        for (QChar c : text) {
            QWidget* w = Target();
            QTest::keyClick(w ? w : grid->Host(), c.toLatin1() ? c.toLatin1() : char(0));
        }
        Pump();
    }
    // Types characters as text input (any Unicode character).
    void TypeUnicode(const QString& text)
    {
        for (QChar c : text) {
            QWidget* w = Target();
            // The character travels as the event's text with no key code, which avoids the Latin-1
            // limit of Type. sendEvent delivers at once and does not take ownership, so the events
            // can live on the stack.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w ? w : grid->Host(), &press);
            QApplication::sendEvent(w ? w : grid->Host(), &release);
        }
        Pump();
    }
    // A double click as the window system delivers a mouse's: press, release, the double-click
    // press, release (QTest::mouseDClick sends the double-click press alone, no release: the
    // grid then still holds the button down when the next click comes).
    static void DoubleClick(QWidget* w, QPoint at)
    {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at);
    }
    void Go(int col, int row)
    {
        grid->FocusCell(col, row, true);
        Pump();
    }
    // F2 on the current cell
    void Open()
    {
        Key(Qt::Key_F2);
    }
    // Compares whole entries and ignores their order: "done 1,2" does not match "done 1,20".
    // Compare the list itself when the order matters.
    bool Logged(const std::string& s) const
    {
        for (const auto& e : events)
            if (e == s)
                return true;
        return false;
    }

    TFormatSettings saved;
    TForm form{nullptr};
    TPlusStringGrid* grid = nullptr;
    TEditorType editor = edNormal;
    // Ordinary typed text does not equal this control character, so nothing is refused until a
    // test sets another value.
    String refuse = "\x01";
    String replacement;
    std::vector<std::string> events;
};
