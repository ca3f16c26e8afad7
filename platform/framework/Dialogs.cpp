/*
 * Turns message, file and folder dialog calls into request records and passes them to whatever
 * answers them. Message calls go through BuildRequest, which settles caption, buttons, default and
 * escape result, and then to ShowMessageBoxRequest. File and folder calls go through
 * RunFileDialog, where the current TFileDialogInterceptor answers from its script, or a Qt dialog
 * runs if there is none. When that yields false, the caller's file name or directory stays as it
 * was. Interceptors share one global pointer and must be destroyed in reverse order of
 * construction.
 */
#include "platform/framework/Dialogs.h"

#include "platform/framework/Forms.h"

#include <QApplication>

const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
const TMsgDlgButtons mbYesNo{mbYes, mbNo};
const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

namespace {

// Ties a button of the set to its name, its caption (the letter after & is the shortcut) and the
// result it gives.
struct ButtonInfo {
    TMsgDlgBtn Button;
    const char* Name;
    const char* Caption;
    int Result;
};

// in the order the buttons are shown
const ButtonInfo kButtons[] = {
    {mbYes, "Yes", "&Yes", mrYes},
    {mbNo, "No", "&No", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
    {mbAbort, "Abort", "&Abort", mrAbort},
    {mbRetry, "Retry", "&Retry", mrRetry},
    {mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {mbAll, "All", "&All", mrAll},
    {mbNoToAll, "No to All", "N&o to All", mrNoToAll},
    {mbYesToAll, "Yes to All", "Yes to &All", mrYesToAll},
    {mbHelp, "Help", "&Help", mrNone},
};

// Builds the whole request before anything is shown. For mbYesNoCancel the buttons come out as
// Yes, No, Cancel, DefaultButton is 0 (Yes) and EscapeResult is mrCancel.
TMessageBoxRequest BuildRequest(const String& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    TMessageBoxRequest request;
    request.Text = text;
    // Null while no window of the application is active.
    request.Owner = QApplication::activeWindow();
    switch (type) {
    case mtWarning: request.Kind = TMessageBoxKind::Warning; request.Caption = "Warning"; break;
    case mtError: request.Kind = TMessageBoxKind::Error; request.Caption = "Error"; break;
    case mtInformation: request.Kind = TMessageBoxKind::Information; request.Caption = "Information"; break;
    case mtConfirmation: request.Kind = TMessageBoxKind::Confirmation; request.Caption = "Confirm"; break;
    case mtCustom: request.Kind = TMessageBoxKind::None; request.Caption = Application->Title(); break;
    }
    // Without this an empty set would give a box with no button to close it.
    if (buttons.Empty())
        buttons << mbOK;
    // Walking the table rather than the set makes the display order independent of how the caller
    // listed the buttons.
    for (const ButtonInfo& b : kButtons)
        if (buttons.Contains(b.Button))
            request.Buttons.push_back({b.Name, b.Caption, b.Result});
    request.DefaultButton = 0;
    // The first OK or Yes becomes the default. For No and OK together that is index 1; for Abort,
    // Retry, Ignore nothing matches and index 0, Abort, stays.
    for (size_t i = 0; i < request.Buttons.size(); ++i)
        if (request.Buttons[i].Result == mrOk || request.Buttons[i].Result == mrYes) {
            request.DefaultButton = int(i);
            break;
        }
    // Cancel wins over No, and No over OK, so mbYesNo escapes as mrNo. A set with none of the
    // three, such as mbAbortRetryIgnore, reports mrCancel although it has no such button.
    request.EscapeResult = buttons.Contains(mbCancel) ? mrCancel
                         : buttons.Contains(mbNo)     ? mrNo
                         : buttons.Contains(mbOK)     ? mrOk
                                                      : mrCancel;
    return request;
}

} // namespace

int MessageDlg(const String& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/)
{
    return ShowMessageBoxRequest(BuildRequest(text, type, buttons));
}

int MessageDlgPos(const String& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext, int, int)
{
    return MessageDlg(text, type, buttons, helpContext);
}

void ShowMessage(const String& text)
{
    // mtCustom gives the box the application's title as caption and no kind of its own.
    TMessageBoxRequest request = BuildRequest(text, mtCustom, TMsgDlgButtons{mbOK});
    ShowMessageBoxRequest(request);
}

void ShowMessageFmt(const String& format, std::initializer_list<TVarRec> args)
{
    ShowMessage(Format(format, args));
}

// ---------------------------------------------------------------- file and folder dialogs

#include "platform/rtl/FileUtils.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

namespace {

TFileDialogInterceptor* currentFileInterceptor = nullptr;

// Tells whether a Qt dialog may be put up. If not, RunFileDialog reports a cancel instead of
// waiting in a dialog nobody can see. The property is tested first because it overrides the
// platform name.
bool ShowsDialogs()
{
    // a journey driver answers the dialogs on a screen-less platform as a person would
    if (QCoreApplication::instance() && QCoreApplication::instance()->property("quelmDrivenWindows").toBool())
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// "Text files|*.txt;*.dat|All|*.*" as Qt's "Text files (*.txt *.dat);;All (*.*)".
QString QtFilter(const String& filter, int index, QString& selected)
{
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in pairs of label and patterns; a last label without patterns is dropped.
    // index counts from 1: in the example above, index 2 matches at i = 2 and selected becomes
    // "All (*.*)". An index that matches no pair leaves selected untouched.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + " (" + patterns + ")";
        if (i / 2 + 1 == index)
            selected = out.back();
    }
    return out.join(QLatin1String(";;"));
}

// Qt's file dialog reads double quotes in its name field as a list of names ("a" "b") and keeps
// only what stands between them: a name typed with quotes was written elsewhere (the folder's
// name without them, in the folder shown) and the replace question named that file. Here a name
// with a double quote or a line break is taken as typed; the replace question names the whole
// path of the file that is written.
class TTypedNameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    bool confirmOverwrite = false;
    QString Chosen() const
    {
        // typed_ is null until accept() takes a name literally, so names handled by Qt come from
        // selectedFiles().
        if (!typed_.isNull())
            return typed_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    }

    // Decides whether the dialog may close. Returning without calling a base accept() keeps it
    // open, as happens for a folder name or a refused replacement.
    void accept() override
    {
        // Looks up Qt's own name field by its object name. If it is not found, text is empty and
        // literal is false, so edit is never null where it is cleared below.
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString text = edit ? edit->text() : QString();
        const bool literal = text.contains(u'"') || text.contains(u'\n');
        QString path;
        if (literal) {
            // A relative name is resolved against the folder shown: a"b typed in /data becomes
            // /data/a"b.
            path = QDir::isAbsolutePath(text) ? text : directory().absolutePath() + u'/' + text;
            if (QFileInfo(path).isDir()) { // opened, as a folder's name is
                setDirectory(path);
                edit->clear();
                return;
            }
        } else {
            const QStringList files = selectedFiles();
            path = files.isEmpty() ? QString() : files.front();
        }
        // Any answer but Yes leaves the dialog open with the name still in it, so the user can
        // choose another.
        if (fileMode() == AnyFile && confirmOverwrite && !path.isEmpty() && QFileInfo::exists(path) &&
            MessageDlg("\"" + FromQString(path) + "\" already exists.\rDo you want to replace it?", mtConfirmation,
                       mbYesNo, 0) != mrYes)
            return;
        if (!literal) {
            QFileDialog::accept();
            return;
        }
        // QDialog::accept() closes the dialog without QFileDialog's parsing of the name, which
        // would strip the quotes. Chosen() then returns typed_.
        typed_ = path;
        QDialog::accept();
    }

private:
    QString typed_;
};

// Runs the request through the interceptor or, with none, through a Qt dialog.
bool RunFileDialog(const TFileDialogRequest& request, bool mustExist, bool overwritePrompt, int filterIndex,
                   String& answer)
{
    // Asked before ShowsDialogs(), so scripted answers also work on a platform without a screen.
    if (currentFileInterceptor)
        return currentFileInterceptor->Take(request, answer);
    if (!ShowsDialogs())
        return false;
    QString selected;
    const QString filter = QtFilter(request.Filter, filterIndex, selected);
    QString start = ToQString(request.InitialDir);
    // InitialDir takes precedence over the folder in FileName: "/a" with "/b/c.txt" starts at
    // "/a/c.txt". Without InitialDir the whole FileName is used.
    if (!request.FileName.empty())
        start = start.isEmpty() ? ToQString(request.FileName) : start + "/" + ToQString(ExtractFileName(request.FileName));
    QString chosen;
    if (request.Kind == "Folder") {
        chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), ToQString(request.Title), start);
    } else if (request.Kind == "Save") {
        TTypedNameFileDialog dialog(QApplication::activeWindow(), ToQString(request.Title), QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // the replace question is the dialog's own, about the path taken
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.confirmOverwrite = overwritePrompt;
        if (!selected.isEmpty())
            dialog.selectNameFilter(selected);
        const QFileInfo startInfo(start);
        // A start that is an existing folder is opened with no name filled in. Otherwise it is
        // split, so "/a/c.txt" opens /a with c.txt in the name field.
        dialog.setDirectory(startInfo.isDir() ? start : startInfo.absolutePath());
        if (!startInfo.isDir())
            dialog.selectFile(startInfo.fileName());
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.Chosen();
    } else {
        (void)mustExist; // the open dialog offers existing files only
        chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQString(request.Title), start, filter,
                                              &selected);
    }
    // An empty choice means the dialog was cancelled; answer is left untouched.
    if (chosen.isEmpty())
        return false;
    answer = FromQString(chosen);
    return true;
}

} // namespace

TFileDialogInterceptor::TFileDialogInterceptor() : previous_(currentFileInterceptor)
{
    // Takes over from the interceptor saved in previous_, so nested ones work innermost first.
    currentFileInterceptor = this;
}

TFileDialogInterceptor::~TFileDialogInterceptor()
{
    // Puts the outer interceptor back, or null, after which Qt dialogs are used again.
    currentFileInterceptor = previous_;
}

void TFileDialogInterceptor::Answer(const String& path) { script_.emplace_back(true, path); }
void TFileDialogInterceptor::Cancel() { script_.emplace_back(false, String()); }

bool TFileDialogInterceptor::Take(const TFileDialogRequest& request, String& answer)
{
    // Recorded before the script is looked at, so requests that end in a cancel are kept too.
    requests_.push_back(request);
    // A script that has run out acts as a cancel.
    if (script_.empty())
        return false;
    // The entry is copied out, so ok and path stay valid after pop_front() destroys it.
    auto [ok, path] = script_.front();
    script_.pop_front();
    if (ok)
        answer = path;
    return ok;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner), files_(std::make_unique<TStringList>())
{
    Options << ofHideReadOnly << ofEnableSizing;
}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute()
{
    TFileDialogRequest request{Saving() ? "Save" : "Open", Title, InitialDir, FileName, Filter};
    String answer;
    if (!RunFileDialog(request, Options.Contains(ofFileMustExist), Options.Contains(ofOverwritePrompt), FilterIndex,
                       answer))
        return false;
    if (!DefaultExt.empty() && ExtractFileExt(answer).empty())
        answer += (DefaultExt[0] == '.' ? "" : ".") + DefaultExt;
    // Reached only after a successful choice. FileName is part of the next request, so a later
    // Execute() starts from this file.
    FileName = answer;
    files_->Clear();
    files_->Add(answer);
    return true;
}

bool SelectDirectory(const String& caption, const String& root, String& directory)
{
    // root serves only as the starting folder when directory is empty; the choice is not checked
    // against it.
    TFileDialogRequest request{"Folder", caption, directory.empty() ? root : directory, String(), String()};
    String answer;
    if (!RunFileDialog(request, true, false, 0, answer))
        return false;
    directory = answer;
    return true;
}
