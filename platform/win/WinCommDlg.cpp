/*
 * Answers open and save file requests either from Qt's file dialog or from a queue of prepared
 * answers. Both entry points share one routine, which first looks for the newest living script: if
 * there is one, its next answer is used and nothing is shown; otherwise filter, title and folder
 * are converted for Qt. Either way the chosen name becomes code-page bytes in the caller's buffer.
 * Scripts enter a shared list when constructed and leave it when destroyed.
 */
#include "platform/win/WinCommDlg.h"
#include "platform/win/WinMessageBox.h"
#include "platform/rtl/System.h"

#include <QApplication>
#include <QFileDialog>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

std::vector<TCommonDialogScript*>& Scripts()
{
    static std::vector<TCommonDialogScript*> scripts;
    return scripts;
}

TCommonDialogScript* Script()
{
    return Scripts().empty() ? nullptr : Scripts().back();
}

// For example "Text\0*.txt;*.asc\0\0" gives "Text (*.txt *.asc)", since Qt separates patterns by
// spaces. A description with no pattern after it ends the list and is dropped; a null filter gives
// an empty string.
QString FilterOf(const char* filter)
{
    // "description\0pattern\0...\0" → "description (pattern);;..."
    QStringList parts;
    if (!filter)
        return QString();
    const char* p = filter;
    while (*p) {
        const QString description = ToQString(p);
        p += std::strlen(p) + 1;
        if (!*p)
            break;
        QString pattern = ToQString(p);
        p += std::strlen(p) + 1;
        pattern.replace(';', ' ');
        parts << QStringLiteral("%1 (%2)").arg(description, pattern);
    }
    return parts.join(QStringLiteral(";;"));
}

BOOL FileDialog(OPENFILENAMEA* ofn, bool save)
{
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0)
        return FALSE;
    QString chosen;
    if (TCommonDialogScript* script = Script()) {
        ++script->FileDialogs;
        // An empty queue counts as a cancel. A queued cancel is also removed, so that the next
        // dialog gets the answer after it.
        if (script->files.empty() || !script->files.front()) {
            if (!script->files.empty())
                script->files.pop_front();
            return FALSE;
        }
        chosen = ToQString(*script->files.front());
        script->files.pop_front();
    } else {
        QWidget* owner = ofn->hwndOwner;
        const QString title = ofn->lpstrTitle ? ToQString(ofn->lpstrTitle) : QString();
        // the folder by the system's name (a folder named beyond the code page is "?" inside)
        const QString dir = ofn->lpstrInitialDir ? QString::fromStdString(FileNameToOs(ofn->lpstrInitialDir).SystemBytes()) : QString();
        QFileDialog::Options options;
        if (!(ofn->Flags & OFN_OVERWRITEPROMPT))
            options |= QFileDialog::DontConfirmOverwrite;
        chosen = save ? QFileDialog::getSaveFileName(owner, title, dir, FilterOf(ofn->lpstrFilter), nullptr, options)
                      : QFileDialog::getOpenFileName(owner, title, dir, FilterOf(ofn->lpstrFilter), nullptr, options);
        if (chosen.isEmpty())
            return FALSE;
    }
    // the program's file names are code-page text; a name the code page cannot hold is remembered
    // whole (FromQString), so that the file opened or written is the one chosen
    const String bytes = FromQString(chosen);
    // The extra byte is the ending zero: a buffer of 260 takes a name of at most 259 bytes. A
    // longer name fails and leaves the buffer untouched.
    if (DWORD(bytes.size()) + 1 > ofn->nMaxFile)
        return FALSE;
    std::memcpy(ofn->lpstrFile, bytes.c_str(), bytes.size() + 1);
    return TRUE;
}

} // namespace

TCommonDialogScript::TCommonDialogScript()
{
    Scripts().push_back(this);
}

TCommonDialogScript::~TCommonDialogScript()
{
    // Removed by value, not from the end, so scripts may be destroyed in any order.
    std::erase(Scripts(), this);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn)
{
    return FileDialog(ofn, false);
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn)
{
    return FileDialog(ofn, true);
}

