// The export command: file and type, the export settings, and the drawing into the picture.
#include "plotwell/app/picture_export.h"
#include "platform/rtl/System.h"

#include "plotwell/app/export_settings_dialogs.h"
#include "plotwell/app/graphics/output_file.h"
#include "plotwell/app/plot_app.h"

#if __has_include("platform/win/WinMetafile.h")
#include "platform/win/WinMetafile.h"
#define PLOTWELL_HAS_METAFILES 1
#else
#define PLOTWELL_HAS_METAFILES 0
#endif

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dlfcn.h>
#include <optional>
#include <unistd.h>

namespace plotwell {

int export_file_type(const std::string& file_name)
{
    const std::size_t dot = file_name.rfind('.');
    const std::size_t slash = file_name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
    std::string ext = file_name.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const struct { const char* ext; int type; } types[] = {
        {"BMP", TYPE_BMP}, {"GIF", TYPE_GIF}, {"JPG", TYPE_JPEG}, {"JPEG", TYPE_JPEG}, {"PNG", TYPE_PNG}, {"PCX", TYPE_PCX},
        {"TIF", TYPE_TIFF}, {"TIFF", TYPE_TIFF}, {"EMF", TYPE_EMF}, {"PSD", TYPE_PSD}, {"TGA", TYPE_TGA}};
    for (const auto& t : types)
        if (ext == t.ext) return t.type;
    return 0;
}

gif_library::gif_library()
{
    const std::string beside = plot_app().program_folder + "/libgfl155.so";
    handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) handle_ = dlopen("libgfl155.so", RTLD_NOW | RTLD_LOCAL);
}

gif_library::~gif_library()
{
    if (handle_) dlclose(handle_);
}

void* gif_library::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

namespace {
void report(const std::string& text)
{
    plot_app().show_message(text);
}
} // namespace

void write_chart_picture(export_questions* questions, int main_window)
{
    CPlotApp& app = plot_app();
    plot_graphics& gr = app.layer;
    // (the GIF writer's library is loaded only where a GIF may be asked for or written)
    std::optional<gif_library> gif;
    const auto gif_loaded = [&gif] {
        if (!gif) gif.emplace();
        return gif->loaded();
    };
    gr.target_window = main_window ? 1 : 2;
    std::string file_name;
    long width = 0, height = 0;
    int depth = 8, transparent = 0;
    int resolution = 0; // dots per inch of the picture's physical size; 0: a size given in pixels
    bool colour = true;
    if (app.export_options.given) {
        width = app.export_options.width;
        height = app.export_options.height;
        resolution = app.export_options.page_shape == 3 ? 0 : app.export_options.resolution;
        file_name = app.export_options.file_name;
    } else if (!questions || !questions->ask_file(gif_loaded(), file_name)) {
        return;
    }
    const int type = export_file_type(file_name);
    if (type == 0) {
        report("wrong output filetype!");
        return;
    }
    if (app.export_options.given) {
        transparent = app.export_options.transparent;
        colour = !app.export_options.grey;
        depth = app.export_options.depth;
    } else if (!questions->ask_settings(type, width, height, resolution, transparent, depth, colour)) {
        return;
    }
    if (width <= 0 || height <= 0) {
        report("The picture size is not known (give a resolution or a size in pixels).");
        return;
    }
    // The picture is drawn whole in memory (four bytes a pixel): a size past these bounds is refused
    // before anything is allocated.
    constexpr long kLargestSide = 32768;
    constexpr long long kLargestArea = 1LL << 28;
    if (width > kLargestSide || height > kLargestSide || static_cast<long long>(width) * height > kLargestArea) {
        report("The picture size " + std::to_string(width) + " x " + std::to_string(height) +
               " is too large (at most 32768 pixels a side and 268435456 pixels in all).");
        return;
    }
    if (type == TYPE_GIF && !gif_loaded()) {
        report("GIF pictures cannot be written: libgfl155 is not available.");
        return;
    }
    const int saved_resolution = app.drawing_resolution;
    app.drawing_resolution = static_cast<int>(width / 8);
    application_state& st = app.settings->app;
    st.view_kind = gr.target_window;
    st.exporting = true;
    st.colour_export = colour;
    st.transparent_background = transparent != 0;
    st.dots_per_inch = app.drawing_resolution;
    st.pixel_aspect = 1.0;
    gr.exporting = true;
    gr.printing = false;
    // (an export run has no window: its drawing needs none)
    const HWND window = questions ? questions->window() : nullptr;
    HDC window_dc = ::GetDC(window);
    auto finish = [&] {
        st.exporting = false;
        st.metafile = false;
        st.colour_export = false;
        gr.exporting = false;
        gr.metafile_dc = nullptr;
        gr.export_bitmap_dc = nullptr;
        ::ReleaseDC(window, window_dc);
        app.drawing_resolution = saved_resolution;
    };

    if (type == TYPE_EMF) {
#if PLOTWELL_HAS_METAFILES
        // The file is written under a temporary name and renamed when the picture is complete.
        // The picture is its own reference device, at the resolution asked for (a size in pixels
        // at the resolution the drawing is laid out for): its bounds and frame take in what is
        // drawn inside it, at its physical size, whatever window the program has.
        temporary_target out(file_name);
        const double dots_per_inch = resolution > 0 ? resolution : std::max(1.0, width / 8.0);
        HDC emf = out.temporary.empty() ? nullptr
                                        : CreatePictureMetaFile(out.temporary.c_str(), static_cast<int>(width),
                                                                static_cast<int>(height), dots_per_inch, "plotwell\0\0");
        if (!emf) {
            finish();
            report("Cannot create " + file_name);
            return;
        }
        SetTextAlign(emf, TA_BASELINE | TA_LEFT);
        SetBkMode(emf, TRANSPARENT);
        gr.metafile_dc = emf;
        gr.drawing_rect = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
        st.metafile = true;
        app.drawing_ready = false;
        const bool drawn = app.render();
        gr.delete_drawing_objects();
        SelectObject(emf, gr.neutral_brush);
        SelectObject(emf, gr.neutral_pen);
        const bool done = CloseEnhMetaFileToFile(emf);
        finish();
        if (drawn && (!done || !out.commit())) report("Cannot write " + file_name);
#else
        finish();
        report("Enhanced metafiles cannot be written: this build has no metafile writer.");
#endif
        return;
    }

    HDC memory = CreateCompatibleDC(window_dc);
    SetTextAlign(memory, TA_BASELINE | TA_LEFT);
    SetBkMode(memory, TRANSPARENT);
    long w = width, h = height;
    HBITMAP bitmap = CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 24, nullptr);
    while (!bitmap && w > 10 && h > 10) {
        w = w * 9 / 10;
        h = h * 9 / 10;
        bitmap = CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 24, nullptr);
    }
    if (!bitmap) {
        DeleteDC(memory);
        finish();
        report("Unable to create bitmap!");
        return;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    gr.export_bitmap_dc = memory;
    gr.drawing_rect = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    app.drawing_ready = false;
    const bool drawn = app.render();
    bool written = false;
    std::string error;
    if (drawn) {
        bitmap_export_settings s;
        s.type = type;
        s.depth = depth;
        s.colour = colour;
        s.transparent = transparent != 0;
        s.scale = static_cast<double>(width) / w;
        s.dots_per_inch = resolution > 0 ? resolution : std::max(1.0, width / 8.0);
        temporary_target out(file_name);
        written = !out.temporary.empty() && export_picture(bitmap, out.temporary, memory, s, static_cast<int>(w),
                                                           static_cast<int>(h), error);
        if (written && !out.commit()) {
            written = false;
            error = "Cannot write " + file_name;
        }
        if (!written && error.empty()) error = "Cannot write " + file_name;
    }
    gr.delete_drawing_objects();
    SelectObject(memory, gr.neutral_brush);
    SelectObject(memory, gr.neutral_pen);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
    finish();
    if (drawn && !written) report(error);
}

} // namespace plotwell
