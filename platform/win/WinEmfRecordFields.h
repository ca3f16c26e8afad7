#pragma once
// Fields of enhanced metafile records that the player reads in more than a number: texts, logical
// fonts in their several record forms, and transforms.
#include "platform/win/WinEmfRecords.h"
#include "platform/win/WinGdi.h"

#include <QString>
#include <QTransform>

#include <cstddef>

// A string of up to `count` UTF-16 characters at `at`, ending at the first zero or at the
// record's end.
QString EmfWideField(const TByteView& r, size_t at, size_t count);
// The logical font of a font record (see the definition for the forms it reads); false where the
// record is too short for the logical font's fixed part.
bool ReadEmfFontRecord(const TByteView& r, LOGFONT& f);
// The weight a style name ("Bold Italic", "Semibold", "Light"...) speaks of; FW_DONTCARE when it
// names no weight.
LONG WeightOfFontStyle(const QString& style);
// The transform of six floats at `at`; the identity where one is not finite or beyond 1e9.
QTransform ReadEmfXform(const TByteView& r, size_t at);
