#pragma once
// Picture export: the chart drawn once more into an enhanced metafile (EMF) or into a memory bitmap
// of the requested size, which export_picture crops to the drawn area, scales, reduces to the
// requested colour depth and writes. Every file is written under a temporary name in the target
// folder and renamed on success, so a failed export never leaves a partial file under the user's
// name.
//
// The drawing and the writing (write_chart_picture) need no window: an export run (-@) has none.
// An export from a window asks the file and the settings through its export_questions.
#include "platform/win/WinGdi.h"

#include <cstdint>
#include <functional>
#include <string>

class CWnd;

namespace plotwell {

// The type code (TYPE_BMP ..., the image library's file types) of a file name's extension, either
// case: BMP, GIF, JPG/JPEG, PNG, PCX, TIF/TIFF, EMF, PSD, TGA; 0 for any other or none.
int export_file_type(const std::string& file_name);

// What an export from a window asks the user; an export run takes the answers from its -@ value.
class export_questions {
public:
    virtual ~export_questions() = default;
    // The window whose chart is written.
    virtual HWND window() const = 0;
    // The file to write (GIF among the types offered when its library is there); false: cancelled.
    virtual bool ask_file(bool gif_offered, std::string& file_name) = 0;
    // The picture's settings for a file of the type; false: cancelled.
    virtual bool ask_settings(int type, long& width, long& height, int& resolution, int& transparent, int& depth,
                              bool& colour) = 0;
    // The file and its settings are settled: the picture is drawn and written from here on.
    virtual void drawing_starts() {}
};

// Writes the chart as a picture file (main-window flag: 1 main, 0 Statistics), with the settings of
// the export run's -@ value when it has one, else with the answers to the questions.
void write_chart_picture(export_questions* questions, int main_window);

// The same from a window: the file and settings dialogs ask (export_settings_dialogs.cpp).
void export_chart(CWnd* window, int main_window);

// Settings of one bitmap export.
struct bitmap_export_settings {
    int type = 4;
    int depth = 24;
    bool colour = true;
    bool transparent = false;
    double scale = 1.0;
    double dots_per_inch = 0; // the resolution the picture is made at, kept in the file where its format has a field
    // The name the messages give the file: the one the user asked for, where the picture is written
    // under a temporary name first; empty: the name written.
    std::string shown_name;
};

// Writes the memory bitmap's pixels as a picture file; false (with the reason) on failure.
bool export_picture(HBITMAP bitmap, const std::string& file_name, HDC dc, const bitmap_export_settings& s,
                    int width, int height, std::string& error);

// A picture drawn a band of rows at a time into `band` (as wide as the picture, `band_rows` high,
// black as CreateBitmap makes it: the later bands are cleared to black before they are drawn),
// written as a 24-bit PNG: draw(top) draws the whole picture with the band's row 0 at the
// picture's row `top` and returns false where the drawing failed. The picture is cropped to the
// drawn area as export_picture crops it, and has the same pixels. drawn() is called once the last
// band is kept, before the file is written (the band is no longer read: it may be freed then).
bool export_png_in_bands(HBITMAP band, int band_rows, const std::function<bool(int top)>& draw,
                         const std::function<void()>& drawn, const std::string& file_name,
                         const bitmap_export_settings& s, int width, int height, std::string& error);

// The GIF library loaded by name for one export; empty when it is absent.
class gif_library {
public:
    gif_library();
    ~gif_library();
    gif_library(const gif_library&) = delete;
    gif_library& operator=(const gif_library&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

} // namespace plotwell
