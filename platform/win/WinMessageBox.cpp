/*
 * Turns a request for a message box into the result code of one of its buttons. MessageBox
 * translates API flags into a request and passes it to ShowMessageBoxRequest, which tries three
 * ways in turn: the installed interceptor, a line on standard error where no window can be shown,
 * and a modal Qt box built by MakeMessageBox. The interceptors share one global pointer and form a
 * chain through it, each remembering the one it replaced.
 */
#include "platform/win/WinMessageBox.h"

#include "platform/rtl/SysUtils.h"

#include <QApplication>
#include <algorithm>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <memory>

namespace {

// Head of the interceptor chain, null when none is installed; it does not own the object it points
// to.
TMessageBoxInterceptor* currentInterceptor = nullptr;

bool CanShowWindows()
{
    // The cast gives null both when there is no application object and when it is not a
    // QApplication, which widgets need.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // a journey driver answers the boxes on a screen-less platform as a person would
    if (QCoreApplication::instance()->property("quelmDrivenWindows").toBool())
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// Scripted answers are matched against the first string, which has no '&'; the second is the
// caption shown.
const TMessageBoxButton kOk{"OK", "OK", IDOK};
const TMessageBoxButton kCancel{"Cancel", "Cancel", IDCANCEL};
const TMessageBoxButton kAbort{"Abort", "&Abort", IDABORT};
const TMessageBoxButton kRetry{"Retry", "&Retry", IDRETRY};
const TMessageBoxButton kIgnore{"Ignore", "&Ignore", IDIGNORE};
const TMessageBoxButton kYes{"Yes", "&Yes", IDYES};
const TMessageBoxButton kNo{"No", "&No", IDNO};

} // namespace

const char* MessageBoxKindName(TMessageBoxKind kind)
{
    switch (kind) {
    case TMessageBoxKind::Error: return "Error";
    case TMessageBoxKind::Warning: return "Warning";
    case TMessageBoxKind::Information: return "Information";
    case TMessageBoxKind::Confirmation: return "Confirmation";
    case TMessageBoxKind::None: break;
    }
    return "None";
}

TMessageBoxInterceptor::TMessageBoxInterceptor() : previous_(currentInterceptor)
{
    currentInterceptor = this;
}

TMessageBoxInterceptor::~TMessageBoxInterceptor()
{
    // Interceptors have to end in the reverse order of their construction, as nested scopes do, so
    // that previous_ still points to a live one here.
    if (currentInterceptor == this)
        currentInterceptor = previous_;
}

const TMessageBoxRecord& TMessageBoxInterceptor::Last() const
{
    if (boxes_.empty())
        throw Exception("No message box was shown");
    return boxes_.back();
}

int TMessageBoxInterceptor::Handle(const TMessageBoxRequest& request)
{
    TMessageBoxRecord record{request.Kind, request.Caption, request.Text, {}, MessageTextToUtf8(request.Text)};
    for (const auto& b : request.Buttons)
        record.Buttons.push_back(b.Name);
    boxes_.push_back(record);

    // The default stands unless a scripted name matches. A scripted answer is used up either way,
    // so an unmatched one does not carry over to the next box.
    int chosen = request.DefaultButton;
    if (!script_.empty()) {
        const String answer = script_.front();
        script_.pop_front();
        bool found = false;
        for (size_t i = 0; i < request.Buttons.size(); ++i) {
            if (SameText(request.Buttons[i].Name, answer)) {
                chosen = int(i);
                found = true;
                break;
            }
        }
        if (!found)
            Unmatched.push_back(answer);
    }
    // An index outside the list falls back to the first button, and a request without buttons
    // gives its EscapeResult.
    if (chosen < 0 || chosen >= int(request.Buttons.size()))
        return request.Buttons.empty() ? request.EscapeResult : request.Buttons.front().Result;
    return request.Buttons[size_t(chosen)].Result;
}

// The box owns its buttons, so the pointers added to `buttons` are valid only while the returned
// box lives. `buttons` may be null.
std::unique_ptr<QMessageBox> MakeMessageBox(const TMessageBoxRequest& request, std::vector<QPushButton*>* buttons)
{
    auto box = std::make_unique<QMessageBox>(request.Owner);
    // a name that lost characters in the code page shows whole
    const QString title = QString::fromUtf8(MessageTextToUtf8(request.Caption));
    box->setWindowTitle(title);
    box->setText(QString::fromUtf8(MessageTextToUtf8(request.Text)));
    switch (request.Kind) {
    case TMessageBoxKind::Error: box->setIcon(QMessageBox::Critical); break;
    case TMessageBoxKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case TMessageBoxKind::Information: box->setIcon(QMessageBox::Information); break;
    case TMessageBoxKind::Confirmation: box->setIcon(QMessageBox::Question); break;
    case TMessageBoxKind::None: break;
    }
    QPushButton* escape = nullptr;
    for (size_t i = 0; i < request.Buttons.size(); ++i) {
        const auto& b = request.Buttons[i];
        QPushButton* button = box->addButton(ToQString(b.Caption), QMessageBox::ActionRole);
        if (buttons)
            buttons->push_back(button);
        if (int(i) == request.DefaultButton)
            box->setDefaultButton(button);
        // Marking the button that carries EscapeResult makes Esc count as a click on it. If
        // several carry that result, the last one is taken.
        if (b.Result == request.EscapeResult)
            escape = button;
    }
    if (escape)
        box->setEscapeButton(escape);
    // the box is at least as wide as its title with the title bar's icon and buttons, measured as
    // a window's title is (a short text made a box that cut even "Information")
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont font = box->font();
        font.setBold(true);
        // Qt gives -1 for a font sized in pixels; such a font keeps its size and is only made
        // bold.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 1.15);
        // A title 100 pixels wide asks for 100 + 24 + 96 + 32 = 252; with side margins of 11 each,
        // the spacer below is 230 wide.
        const int titleWidth = QFontMetrics(font).horizontalAdvance(title) + 24 + 32 * 3 + 32;
        const QMargins margins = grid->contentsMargins();
        const int inner = std::max(0, titleWidth - margins.left() - margins.right());
        // A spacer of no height in a new last row, across all columns, widens the layout without
        // moving its contents. The grid takes ownership of it.
        grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

int ShowMessageBoxRequest(const TMessageBoxRequest& request)
{
    // Asked first, so that boxes can be answered even without an application object.
    if (currentInterceptor)
        return currentInterceptor->Handle(request);

    // The empty case must come first, since clamp needs an upper bound not below 0. With two
    // buttons, a DefaultButton of 5 becomes 1 and one of -1 becomes 0.
    const int defaultResult = request.Buttons.empty()
        ? request.EscapeResult
        : request.Buttons[size_t(std::clamp(request.DefaultButton, 0, int(request.Buttons.size()) - 1))].Result;
    if (!CanShowWindows()) {
        std::fprintf(stderr, "[message box %s] %s: %s\n", MessageBoxKindName(request.Kind),
                     MessageTextToUtf8(request.Caption).c_str(), MessageTextToUtf8(request.Text).c_str());
        return defaultResult;
    }

    std::vector<QPushButton*> buttons;
    const std::unique_ptr<QMessageBox> shown = MakeMessageBox(request, &buttons);
    QMessageBox& box = *shown;
    box.exec();
    // `buttons` runs parallel to request.Buttons, so the position of the clicked one finds its
    // Result.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return request.Buttons[i].Result;
    // Reached when the click was on none of ours, as with a request without buttons, where Qt adds
    // an OK button of its own.
    return request.EscapeResult;
}

int MessageBox(HWND owner, const String& text, const String& caption, UINT flags)
{
    TMessageBoxRequest request;
    request.Owner = owner;
    request.Text = text;
    request.Caption = caption;
    // The low four bits choose the buttons; a value not listed gives a lone OK.
    switch (flags & 0x0F) {
    case MB_OKCANCEL: request.Buttons = {kOk, kCancel}; break;
    case MB_ABORTRETRYIGNORE: request.Buttons = {kAbort, kRetry, kIgnore}; break;
    case MB_YESNOCANCEL: request.Buttons = {kYes, kNo, kCancel}; break;
    case MB_YESNO: request.Buttons = {kYes, kNo}; break;
    case MB_RETRYCANCEL: request.Buttons = {kRetry, kCancel}; break;
    default: request.Buttons = {kOk}; break;
    }
    switch (flags & 0xF0) {
    case MB_ICONHAND: request.Kind = TMessageBoxKind::Error; break;
    case MB_ICONQUESTION: request.Kind = TMessageBoxKind::Confirmation; break;
    case MB_ICONEXCLAMATION: request.Kind = TMessageBoxKind::Warning; break;
    case MB_ICONASTERISK: request.Kind = TMessageBoxKind::Information; break;
    default: break;
    }
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. MB_DEFBUTTON3 gives 2, which a box of
    // two buttons does not have, so it goes back to 0.
    request.DefaultButton = int((flags & 0xF00) >> 8);
    if (request.DefaultButton >= int(request.Buttons.size()))
        request.DefaultButton = 0;
    // Closing the box answers Cancel where the box has one (OK for a lone OK), else nothing.
    request.EscapeResult = 0;
    for (const auto& b : request.Buttons)
        if (b.Result == IDCANCEL)
            request.EscapeResult = IDCANCEL;
    if ((flags & 0x0F) == MB_OK)
        request.EscapeResult = IDOK;
    // A Yes/No box has no Cancel, so closing it counts as No. Abort/Retry/Ignore keeps the 0 set
    // above.
    if ((flags & 0x0F) == MB_YESNO)
        request.EscapeResult = IDNO;
    return ShowMessageBoxRequest(request);
}
