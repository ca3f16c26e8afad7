#pragma once
// The journey driver's keyboard: the key events a window system sends for a text typed on a
// keyboard of a layout, as X sends them when a tool types the text (each character the key of its
// layout with the modifier keys it needs, Shift and AltGr pressed before it and released after;
// a character the layout lacks on a spare key of its own). The layouts are those of X's keyboard
// tables: "us", "de" (German), "fr" (French), "ch" (Swiss German).
#include <QEvent>
#include <QString>
#include <QStringList>

#include <vector>

namespace journey {

struct KeyStroke {
    QEvent::Type type = QEvent::KeyPress; // KeyPress or KeyRelease
    int key = 0;                          // Qt::Key
    // The modifier keys down before the event, as a window system reports it (Qt's key event
    // adds a modifier key's own press and takes out its release).
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// The layouts known: us, de, fr, ch.
QStringList KeyboardLayouts();
bool IsKeyboardLayout(const QString& layout);
// Whether a key of <layout> types <character> (with Shift, AltGr or both).
bool LayoutHas(const QString& layout, char32_t character);

// The key events of one character typed on <layout>, in order (press and release, never
// repeated). A control character (below a space) is one key of its own without modifiers.
std::vector<KeyStroke> TypedKeys(const QString& layout, char32_t character);

} // namespace journey
