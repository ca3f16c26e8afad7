// Every window of the catalogue, created offscreen at 96 dpi with the test fonts: each visible
// control lies inside its parent, sibling controls do not overlap, captions fit their controls,
// and a resizable window keeps all that when it grows. The window with its frame lies on the
// screen, and a part of it that the screen cannot show is reached by scrolling (the control
// furthest down and right shows once it has the focus). The test runs on a 1280x1024 screen and
// on a 1920x1200 one at scale 2 (CMakeLists.txt); a picture of each window goes to
// $QUELM_WINDOW_PICTURES/<name>.png in the build folder.
#include "tests/window_catalogue.h"

#include "platform/framework/StdCtrls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string NameOf(const TControl* c)
{
    return c->Name().empty() ? c->ClassName() : c->Name();
}

// The control's rectangle in its parent's window coordinates.
QRect RectInParent(const TControl* c)
{
    QWidget* host = c->Host();
    QWidget* parentHost = c->Parent()->Host();
    return QRect(host->mapTo(parentHost, QPoint(0, 0)), host->size());
}

// Text as the user sees it: '&' marks an accelerator.
QString Shown(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        shown += text[i];
    }
    return shown;
}

// Why a caption does not fit its control, empty when it fits.
std::string CaptionProblem(const TControl* c)
{
    QWidget* w = c->Host();
    const QFontMetrics fm(w->font());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return {};
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(w->width());
            return needed > w->height() ? "wrapped text needs " + std::to_string(needed) + " pixels of height" : "";
        }
        const QSize needed(fm.horizontalAdvance(label->text()), fm.height());
        if (needed.width() > w->width() || needed.height() > w->height())
            return "label needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height());
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const QString text = Shown(button->text());
        if (text.isEmpty())
            return {};
        int needed = fm.horizontalAdvance(text) + 6;
        if (button->inherits("QCheckBox") || button->inherits("QRadioButton"))
            needed += w->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                      w->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        if (needed > w->width() || fm.height() + 2 > w->height())
            return "button text needs " + std::to_string(needed) + "x" + std::to_string(fm.height() + 2);
        return {};
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        const int needed = fm.horizontalAdvance(group->title()) + 16;
        return needed > w->width() ? "group title needs " + std::to_string(needed) : "";
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        int needed = 0;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                needed += tabs->tabBar()->tabRect(i).width();
        return needed > w->width() ? "tabs need " + std::to_string(needed) : "";
    }
    return {};
}

bool Allowed(const TWindowEntry& entry, const TControl* a, const TControl* b)
{
    for (const auto& [x, y] : entry.AllowedOverlaps)
        if ((x == NameOf(a) && y == NameOf(b)) || (x == NameOf(b) && y == NameOf(a)))
            return true;
    return false;
}

bool Shows(const TControl* c)
{
    return c->Visible() && c->Host() && !c->Host()->isHidden();
}

void CheckChildren(const TWindowEntry& entry, const TWinControl* parent, std::vector<std::string>& problems)
{
    // a form's controls lie in its client area, which may be larger than the part that shows
    const bool form = dynamic_cast<const TForm*>(parent) != nullptr;
    const QRect inside = form ? QRect(0, 0, parent->ClientWidth(), parent->ClientHeight())
                              : QRect(QPoint(0, 0), parent->Host()->size());
    auto rectOf = [form](const TControl* c) {
        return form ? QRect(c->Left(), c->Top(), c->Width(), c->Height()) : RectInParent(c);
    };
    std::vector<const TControl*> shown;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        const TControl* c = parent->Controls(i);
        if (!Shows(c))
            continue;
        shown.push_back(c);
        const QRect r = rectOf(c);
        if (!inside.contains(r))
            problems.push_back(NameOf(c) + " lies outside " + NameOf(parent));
        if (r.width() <= 0 || r.height() <= 0)
            problems.push_back(NameOf(c) + " has no size");
        if (const std::string p = CaptionProblem(c); !p.empty())
            problems.push_back(NameOf(c) + ": " + p);
        if (auto* w = dynamic_cast<const TWinControl*>(c))
            CheckChildren(entry, w, problems);
    }
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (rectOf(shown[i]).intersects(rectOf(shown[j])) && !Allowed(entry, shown[i], shown[j]))
                problems.push_back(NameOf(shown[i]) + " overlaps " + NameOf(shown[j]) + " in " + NameOf(parent));
}

std::vector<std::string> LayoutProblems(const TWindowEntry& entry, TForm* form)
{
    std::vector<std::string> problems;
    CheckChildren(entry, form, problems);
    return problems;
}

// The focusable control furthest down and right of the form (in its client area).
TWinControl* FurthestControl(TWinControl* parent, TForm* form, TWinControl* best = nullptr)
{
    auto corner = [form](TWinControl* c) {
        const QPoint at = c->Host()->mapTo(form->Host(), QPoint(c->Width(), c->Height()));
        return at.x() + at.y();
    };
    for (int i = 0; i < parent->ControlCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(parent->Controls(i));
        if (!c || !Shows(c))
            continue;
        if (c->TabStop && c->CanFocus() && c->Host()->focusPolicy() != Qt::NoFocus && (!best || corner(c) > corner(best)))
            best = c;
        best = FurthestControl(c, form, best);
    }
    return best;
}

// Why the window does not fit the screen or cannot show all of itself, empty when it can.
std::vector<std::string> ScreenProblems(const TWindowEntry& entry, TForm* form)
{
    std::vector<std::string> problems;
    QWidget* host = form->Host();
    const QRect screen = host->screen()->availableGeometry();
    if (!screen.contains(host->frameGeometry()))
        problems.push_back("the window's frame " + std::to_string(host->frameGeometry().width()) + "x" +
                           std::to_string(host->frameGeometry().height()) + " does not fit the screen's " +
                           std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    if (const int title = std::min(form->TitleWidth(), screen.width()); host->frameGeometry().width() < title)
        problems.push_back("the title \"" + form->Caption() + "\" needs a window " + std::to_string(title) +
                           " wide, it is " + std::to_string(host->frameGeometry().width()));
    const TRect client = form->ClientRect();
    const TRect visible = form->VisibleClientRect();
    if (entry.FollowsSmallScreens && (visible.Width() < client.Width() || visible.Height() < client.Height()))
        problems.push_back("the layout does not follow the window's size: it scrolls");
    // every part of the client area can be scrolled to, with scroll bars a person sees
    for (const char* name : {"formHorzScrollBar", "formVertScrollBar"}) {
        auto* bar = host->findChild<QScrollBar*>(name, Qt::FindDirectChildrenOnly);
        const bool needed = std::string(name) == "formHorzScrollBar" ? visible.Width() < client.Width()
                                                                      : visible.Height() < client.Height();
        if (needed && (!bar || !bar->isVisible() || !host->rect().contains(bar->geometry())))
            problems.push_back(std::string(name) + " is needed and does not show");
    }
    form->ScrollTo(1 << 20, 1 << 20);
    const TRect end = form->VisibleClientRect();
    if (end.Right < client.Right || end.Bottom < client.Bottom)
        problems.push_back("scrolling does not reach the client area's end");
    form->ScrollTo(0, 0);
    if (TWinControl* last = FurthestControl(form, form)) {
        QApplication::setActiveWindow(host);
        last->SetFocus();
        QApplication::processEvents();
        // the part of the client area that shows, in the window's coordinates
        const TRect shown = form->VisibleClientRect();
        const QRect view(0, form->MenuBand(), shown.Width(), shown.Height());
        const QPoint at = last->Host()->mapTo(host, QPoint(0, 0));
        // (a control larger than the view shows from its top left corner)
        if (!view.contains(QRect(at, last->Host()->size().boundedTo(view.size()))))
            problems.push_back(NameOf(last) + " does not show when it has the focus");
        form->ScrollTo(0, 0);
    }
    return problems;
}

} // namespace

TEST(WindowLayout, EveryWindowIsLaidOutCleanly)
{
    const char* pictures = std::getenv("QUELM_WINDOW_PICTURES");
    const std::string folder = pictures && *pictures ? pictures : "window_pictures";
    TWindowCatalogue catalogue;
    ASSERT_FALSE(catalogue.Entries().empty());
    QDir().mkpath(QString::fromStdString(folder));
    for (const TWindowEntry& entry : catalogue.Entries()) {
        SCOPED_TRACE(entry.Name);
        TForm* form = entry.Create();
        ASSERT_NE(form, nullptr);
        form->Show();
        QApplication::processEvents();
        EXPECT_EQ(LayoutProblems(entry, form), std::vector<std::string>());
        EXPECT_EQ(ScreenProblems(entry, form), std::vector<std::string>());
        EXPECT_TRUE(form->Host()->grab().save(QString::fromStdString(folder + "/" + entry.Name + ".png")));

        if (form->BorderStyle() == bsSizeable) {
            // a resizable window keeps its layout when it grows
            form->SetBounds(form->Left(), form->Top(), form->Width() + 160, form->Height() + 120);
            QApplication::processEvents();
            EXPECT_EQ(LayoutProblems(entry, form), std::vector<std::string>()) << "after growing";
        }
        form->Close();
        delete form;
    }
}
