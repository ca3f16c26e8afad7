#pragma once
#include <QPoint>
#include <QRect>

class QImage;
class QPainter;

// The look every program and every test shares: the Fusion style, the system colours' palette
// of the stand-in, and the fonts that the system's font names stand for: Arial and Helvetica are
// Liberation Sans, Times New Roman and Times Liberation Serif, Courier New and Courier Liberation
// Mono (faces of the same widths); Tahoma, MS Sans Serif and every other name are DejaVu, with
// DejaVu Sans 8 as the default font. Every program and test takes its fonts from this one
// mapping. Tests see what users see.

// Call once, after the QApplication exists and before the first window is made.
void ApplyStandardLook();

// The bytes of the images that look keeps of the parts of controls it has drawn (0 without it).
long long StandardLookKeptBytes();

// The font names of that look, substituted (the fonts part of either call below).
void SubstituteStandardFonts();

// The fonts of that look alone (no style), for a program that draws without windows: call once,
// after the QGuiApplication exists and before the first drawing.
void ApplyStandardFonts();

// The controls show and read numbers with a decimal point whatever the user's locale; the
// programs format numbers themselves.
void UseCNumberFormatsInControls();

// Draws the <source> part of <image> at <at>, pixel for pixel, as QPainter::drawImage does, where
// the painter draws whole pixels unscaled. The raster engine copies an image's lines itself only
// within one rectangle and without smoothing; on a paint's region of many rectangles, or with
// smoothing asked for, it hands the lines to its worker threads and waits for them, which on a
// single busy core costs more than the copy: the image goes through one rectangle at a time.
void DrawImageOneToOne(QPainter& painter, const QPoint& at, const QImage& image, const QRect& source);
