// The system's cursors and SetCursor over the toolkit's cursors.
#include "platform/win/WinCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

namespace {

// The address of `object` serves as the cursor handle. Its image stays empty, because `shape` is
// what gets shown.
struct system_cursor_entry {
    WORD id;
    Qt::CursorShape shape;
    IconObject object;
};

system_cursor_entry* system_cursor_table(std::size_t& count)
{
    // Static, so that the handles LoadCursor gives out stay valid and SetCursor can recognise them
    // by address.
    static system_cursor_entry table[] = {
        {32512, Qt::ArrowCursor, {QImage(), false, 0, 0}},
        {32513, Qt::IBeamCursor, {QImage(), false, 0, 0}},
        {32514, Qt::WaitCursor, {QImage(), false, 0, 0}},
        {32515, Qt::CrossCursor, {QImage(), false, 0, 0}},
    };
    count = std::size(table);
    return table;
}

HCURSOR current_cursor = nullptr;
// True while SetCursor's own override is on Qt's stack. Overrides nest there, so each push needs
// exactly one restore.
bool wait_override_shown = false;

// The window the pointer is over, of this program.
QWindow* cursor_window_under_pointer()
{
    return QGuiApplication::topLevelAt(QCursor::pos());
}

} // namespace

HCURSOR LoadCursor(HINSTANCE module, const char* name)
{
    // The name must be a number carried in the pointer, not text: 32514 finds the wait entry,
    // while a real string address is refused before the cast cuts it to 16 bits.
    if (module || !name || !IS_INTRESOURCE(name)) return nullptr;
    const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    std::size_t count = 0;
    system_cursor_entry* table = system_cursor_table(count);
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].id == id) return &table[i].object;
    return nullptr;
}

HCURSOR GetCursor() { return current_cursor; }

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = current_cursor;
    current_cursor = cursor;
    // The new handle is already stored here, so GetCursor reports it even when no graphical
    // application exists.
    if (cursor == previous || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return previous;
    // A null cursor hides the pointer; a handle that is not in the table shows as the arrow.
    Qt::CursorShape shape = cursor ? Qt::ArrowCursor : Qt::BlankCursor;
    std::size_t count = 0;
    const system_cursor_entry* table = system_cursor_table(count);
    for (std::size_t i = 0; i < count; ++i)
        if (&table[i].object == cursor) shape = table[i].shape;
    if (shape == Qt::WaitCursor) {
        if (!wait_override_shown) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        wait_override_shown = true;
        return previous;
    }
    // The override goes first, as it would cover whatever shape the window is given below.
    if (wait_override_shown) QGuiApplication::restoreOverrideCursor();
    wait_override_shown = false;
    // (the arrow is set, not the window's cursor taken away: a window without one would show the
    // desktop's cursor)
    if (QWindow* window = cursor_window_under_pointer()) window->setCursor(QCursor(shape));
    return previous;
}
