// The export command: file and type, the export settings, and the drawing into the picture.
#include "plotwell/app/picture_export.h"
#include "platform/rtl/System.h"

#include "plotwell/app/export_settings_dialogs.h"
#include "plotwell/app/graphics/output_file.h"
#include "plotwell/app/plot_app.h"
#include "plotwell/core/drawing_record.h"
#include "common/runtime/shared_routines.h"

#if __has_include("platform/win/WinMetafile.h")
#include "platform/win/WinEmfWriter.h"
#include "platform/win/WinMetafile.h"
#define PLOTWELL_HAS_METAFILES 1
#else
#define PLOTWELL_HAS_METAFILES 0
#endif

#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PlainPaths.h"
#include "platform/rtl/RegularFiles.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    handle_ = dlopen(FileNameToOs(beside).SystemChars(), RTLD_NOW | RTLD_LOCAL);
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

namespace {

// What the picture is to be: its file and type, size, depth and colours.
struct picture_request {
    std::string file_name;
    int type = 0;
    long width = 0, height = 0;
    int depth = 8, transparent = 0;
    int resolution = 0; // dots per inch of the picture's physical size; 0: a size given in pixels
    bool colour = true;

    double dots_per_inch() const { return resolution > 0 ? resolution : std::max(1.0, width / 8.0); }
};

// The request from the command line's export options or from the questions; false (with the
// reason reported, where there is one) when nothing is to be written.
// (the GIF writer's library is loaded only where a GIF may be asked for or written)
bool settle_picture_request(CPlotApp& app, export_questions* questions, picture_request& r)
{
    std::optional<gif_library> gif;
    const auto gif_loaded = [&gif] {
        if (!gif) gif.emplace();
        return gif->loaded();
    };
    if (app.export_options.given) {
        r.width = app.export_options.width;
        r.height = app.export_options.height;
        r.resolution = app.export_options.page_shape == 3 ? 0 : app.export_options.resolution;
        r.file_name = app.export_options.file_name;
    } else if (!questions || !questions->ask_file(gif_loaded(), r.file_name)) {
        return false;
    }
    r.type = export_file_type(r.file_name);
    if (r.type == 0) {
        report("wrong output filetype!");
        return false;
    }
    if (app.export_options.given) {
        r.transparent = app.export_options.transparent;
        r.colour = !app.export_options.grey;
        r.depth = app.export_options.depth;
    } else if (!questions->ask_settings(r.type, r.width, r.height, r.resolution, r.transparent, r.depth, r.colour)) {
        return false;
    }
    if (r.width <= 0 || r.height <= 0) {
        report("The picture size is not known (give a resolution or a size in pixels).");
        return false;
    }
    // The picture is drawn whole in memory (four bytes a pixel): a size past these bounds is refused
    // before anything is allocated.
    constexpr long kLargestSide = 32768;
    constexpr long long kLargestArea = 1LL << 28;
    if (r.width > kLargestSide || r.height > kLargestSide || static_cast<long long>(r.width) * r.height > kLargestArea) {
        report("The picture size " + std::to_string(r.width) + " x " + std::to_string(r.height) +
               " is too large (at most 32768 pixels a side and 268435456 pixels in all).");
        return false;
    }
    if (r.type == TYPE_GIF && !gif_loaded()) {
        report("GIF pictures cannot be written: libgfl155 is not available.");
        return false;
    }
    return true;
}

// The drawing state of an export, set for the picture and put back by finish().
class export_mode {
public:
    export_mode(CPlotApp& app, export_questions* questions, const picture_request& r)
        : app_(app), gr_(app.layer), st_(app.settings->app), saved_resolution_(app.drawing_resolution),
          // (an export run has no window: its drawing needs no context of one, whose painter
          // would only set up the raster engine for a picture drawn as records)
          window_(questions ? questions->window() : nullptr), window_dc_(window_ ? ::GetDC(window_) : nullptr)
    {
        app_.drawing_resolution = static_cast<int>(r.width / 8);
        st_.view_kind = gr_.target_window;
        st_.exporting = true;
        st_.colour_export = r.colour;
        st_.transparent_background = r.transparent != 0;
        st_.dots_per_inch = app_.drawing_resolution;
        st_.pixel_aspect = 1.0;
        gr_.exporting = true;
        gr_.printing = false;
    }

    // (an exception out of the drawing still ends the export's drawing state)
    ~export_mode() { finish(); }
    export_mode(const export_mode&) = delete;
    export_mode& operator=(const export_mode&) = delete;

    HDC window_dc() const { return window_dc_; }

    void finish()
    {
        if (finished_) return;
        finished_ = true;
        st_.exporting = false;
        st_.metafile = false;
        st_.colour_export = false;
        gr_.exporting = false;
        gr_.metafile_dc = nullptr;
        gr_.export_bitmap_dc = nullptr;
        if (window_dc_) ::ReleaseDC(window_, window_dc_);
        app_.drawing_resolution = saved_resolution_;
    }

private:
    CPlotApp& app_;
    plot_graphics& gr_;
    application_state& st_;
    int saved_resolution_;
    HWND window_;
    HDC window_dc_;
    bool finished_ = false;
};

// Runs its action when the scope it is made in is left, by an exception too, or at now(): what a
// drawing that throws must still put back.
template <class Action>
class on_leaving {
public:
    explicit on_leaving(Action action) : action_(std::move(action)) {}
    ~on_leaving() { now(); }
    on_leaving(const on_leaving&) = delete;
    on_leaving& operator=(const on_leaving&) = delete;
    void now()
    {
        if (armed_) {
            armed_ = false;
            action_();
        }
    }

private:
    Action action_;
    bool armed_ = true;
};

void write_metafile_picture(CPlotApp& app, export_mode& mode, const picture_request& r)
{
#if PLOTWELL_HAS_METAFILES
    plot_graphics& gr = app.layer;
    // The file is written under a temporary name and renamed when the picture is complete.
    // The picture is its own reference device, at the resolution asked for (a size in pixels
    // at the resolution the drawing is laid out for): its bounds and frame take in what is
    // drawn inside it, at its physical size, whatever window the program has.
    temporary_target out(r.file_name);
    HDC emf = out.temporary.empty() ? nullptr
                                    : CreatePictureMetaFile(out.temporary.c_str(), static_cast<int>(r.width),
                                                            static_cast<int>(r.height), r.dots_per_inch(), "plotwell\0\0");
    if (!emf) {
        mode.finish();
        report("Cannot create " + r.file_name);
        return;
    }
    SetTextAlign(emf, TA_BASELINE | TA_LEFT);
    SetBkMode(emf, TRANSPARENT);
    gr.metafile_dc = emf;
    gr.drawing_rect = RECT{0, 0, static_cast<LONG>(r.width), static_cast<LONG>(r.height)};
    app.settings->app.metafile = true;
    app.drawing_ready = false;
    bool done = false;
    std::size_t left_out = 0;
    on_leaving closed([&] {
        gr.delete_drawing_objects();
        SelectObject(emf, gr.neutral_brush);
        SelectObject(emf, gr.neutral_pen);
        left_out = EnhMetaFilePicturesLeftOut(emf);
        done = CloseEnhMetaFileToFile(emf);
    });
    const bool drawn = app.render();
    closed.now();
    mode.finish();
    if (!drawn) return;
    if (done && left_out > 0) {
        // A chart without some of its pictures is not written: a file of that name stays as it was.
        out.discard();
        report(r.file_name + " was not written: it would lack " + std::to_string(left_out) +
               (left_out == 1 ? " picture" : " pictures") +
               " (picture markers, picture fills or DRAW_BITMAP pictures), which with those before them would take "
               "more memory than a metafile may hold.\n");
    } else if (!done || !out.commit()) {
        report("Cannot write " + r.file_name);
    }
#else
    (void)app;
    (void)r;
    mode.finish();
    report("Enhanced metafiles cannot be written: this build has no metafile writer.");
#endif
}

// The drawn bitmap (w x h, smaller than asked where memory was short) written to its file.
bool save_bitmap_picture(HBITMAP bitmap, HDC memory, const picture_request& r, long w, long h, std::string& error)
{
    bitmap_export_settings s;
    s.type = r.type;
    s.depth = r.depth;
    s.colour = r.colour;
    s.transparent = r.transparent != 0;
    s.scale = static_cast<double>(r.width) / w;
    s.dots_per_inch = r.dots_per_inch();
    s.shown_name = r.file_name;
    temporary_target out(r.file_name);
    bool written = !out.temporary.empty() &&
                   export_picture(bitmap, out.temporary, memory, s, static_cast<int>(w), static_cast<int>(h), error);
    if (written && !out.commit()) {
        written = false;
        error = "Cannot write " + r.file_name;
    }
    if (!written && error.empty()) error = "Cannot write " + r.file_name;
    return written;
}

// The drawing's objects, the picture and its context let go of after the picture is written.
void release_picture(plot_graphics& gr, HDC memory, HGDIOBJ previous, HBITMAP bitmap)
{
    gr.delete_drawing_objects();
    SelectObject(memory, gr.neutral_brush);
    SelectObject(memory, gr.neutral_pen);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// The files the command names, and those its settings or job file names (a word at a time), and
// those of the settings files a job's calls name (-c), each once (one data file in many DATA lines,
// or under another name), with what stat says of them.
// (Through the C library: the standard library's files and streams would set up its locale in
// every export run.)
std::vector<std::pair<std::string, struct stat>> named_files(const CPlotApp& app)
{
    std::vector<std::pair<std::string, struct stat>> files;
    std::set<std::pair<dev_t, ino_t>> seen, read;
    // (a name as the drawing opens it: "\\" a separator, and in a job's call "$NAME" an environment
    // setting; a name whose setting is not there stays as it is)
    const auto opened_name = [](const std::string& name) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        if (name.find('$') == std::string::npos) return path;
        try {
            return expand_environment_path(name);
        } catch (const fatal_error_exception&) {
            return path;
        }
    };
    const auto note = [&files, &seen](const std::string& name) {
        struct stat info {};
        if (name.empty() || ::stat(FileNameToOs(name).SystemChars(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
            return;
        if (seen.emplace(info.st_dev, info.st_ino).second) files.emplace_back(name, info);
    };
    // (the command's words, a job file's, a job call's settings file's: three levels, each file read once)
    const auto note_words = [&](const auto& self, const std::vector<std::string>& words, int level) -> void {
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            note(word);
            if (const std::string path = opened_name(word); path != word) note(path);
            if (level >= 3 || word.size() < 2 || word[0] != '-' || (word[1] != 'c' && word[1] != 'j')) continue;
            const std::string settings =
                opened_name(word.size() > 2 ? word.substr(2) : i + 1 < words.size() ? words[i + 1] : "");
            struct stat info {};
            if (settings.empty() || ::stat(FileNameToOs(settings).SystemChars(), &info) != 0 ||
                !read.emplace(info.st_dev, info.st_ino).second)
                continue;
            // (a settings file is a few lines; a large one counts whole)
            std::vector<std::uint8_t> text;
            if (!ReadRegularFile(settings, text, 65536)) continue;
            // (a line's words as the drawing reads them: the text decoded as it decodes it, UTF-8 or
            // the code page, so that a name with letters beyond ASCII is the name it opens; a quoted
            // name, with its spaces, one word)
            const std::string decoded =
                OutsideTextToString(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
            std::vector<std::string> inner;
            for (std::size_t at = 0; at < decoded.size();) {
                const std::size_t end = std::min(decoded.find('\n', at), decoded.size());
                for (std::string& w : split_fields(std::string_view(decoded).substr(at, end - at), ' ', 0))
                    inner.push_back(std::move(w));
                at = end + 1;
            }
            self(self, inner, level + 1);
        }
    };
    note_words(note_words, app.command_words, 1);
    return files;
}

// The bytes of the files named (named_files): how much the drawing reads, as far as it is known
// before it is drawn. A file named again counts once: its rows are selected in one reading of it.
std::uintmax_t named_files_bytes(const std::vector<std::pair<std::string, struct stat>>& files)
{
    std::uintmax_t bytes = 0;
    for (const auto& file : files) bytes += static_cast<std::uintmax_t>(file.second.st_size);
    return bytes;
}

// Whether a file named (named_files) is no longer the one it was, or was written since.
bool named_file_changed(const std::pair<std::string, struct stat>& file)
{
    struct stat now {};
    const struct stat& then = file.second;
    return ::stat(FileNameToOs(file.first).SystemChars(), &now) != 0 || now.st_dev != then.st_dev ||
           now.st_ino != then.st_ino || now.st_size != then.st_size || now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != then.st_mtim.tv_nsec;
}

// Rows of a picture drawn a band at a time, where drawing it again costs less than the memory of
// the whole picture: a PNG of 24 bits a pixel at the size asked for (QUELM_PLAIN_PATHS=1: never);
// 0 where it is drawn whole. The later bands make the calls of the first band's drawing again
// (write_banded_picture); a drawing whose calls outgrow their record draws each band whole again,
// reading its data again (the rows its DATA lines select are selected once, for every band, and
// read again as plain columns, at about the cost a byte of a data file read itself): the bands
// are made taller, and fewer, so that the drawings after the first read at most kRedrawBytes in
// all, and a drawing that reads more than that is drawn whole. The bands are a whole number of 64 rows high, so that a pattern
// of the brushes lies on the rows it lies on in the whole picture.
int band_rows_for(const CPlotApp& app, const picture_request& r, std::vector<std::pair<std::string, struct stat>>& files)
{
    // (a band of 1.5 MB held a megabyte more for the run than the whole of the export's other
    // needs on a small picture; drawing the picture twice as often costs it a few per cent)
    constexpr long kBandBytes = 768 * 1024;
    // (a band drawn again costs some 15 to 150 ms for each MB the drawing reads, the most for
    // many bars or labels: 1 MB in all keeps the bands' cost to about a tenth of a second)
    constexpr std::uintmax_t kRedrawBytes = 1024 * 1024;
    // (the plain way, the whole picture at once, is the reference of the bands)
    if (r.type != TYPE_PNG || r.depth != 24 || !r.colour || PlainPaths()) return 0;
    long rows = std::max(64L, kBandBytes / (r.width * 3) / 64 * 64);
    if (rows >= r.height) return 0;
    files = named_files(app);
    const std::uintmax_t input = named_files_bytes(files);
    const std::uintmax_t redraws = input > 0 ? kRedrawBytes / input : kRedrawBytes;
    if (redraws == 0) return 0;
    // (as many bands as the drawings allow: ceil(height / rows) - 1 redraws at most)
    const long bands = static_cast<long>(std::min<std::uintmax_t>(redraws + 1, static_cast<std::uintmax_t>(r.height)));
    if ((r.height + rows - 1) / rows > bands) rows = ((r.height + bands - 1) / bands + 63) / 64 * 64;
    if (rows >= r.height) return 0;
    return static_cast<int>(rows);
}

// A PNG drawn a band of rows at a time (band_rows_for); false where the band could not be made,
// or where a file the drawing reads (files) changed after the first band was drawn (the picture
// is then drawn whole: its bands would be drawn from both versions, as of a settings file written
// again while the export runs).
bool write_banded_picture(CPlotApp& app, export_mode& mode, const picture_request& r, int band_rows,
                          const std::vector<std::pair<std::string, struct stat>>& files)
{
    plot_graphics& gr = app.layer;
    HBITMAP band = CreateBitmap(static_cast<int>(r.width), band_rows, 1, 24, nullptr);
    if (!band) return false;
    HDC memory = CreateCompatibleDC(mode.window_dc());
    SetTextAlign(memory, TA_BASELINE | TA_LEFT);
    SetBkMode(memory, TRANSPARENT);
    HGDIOBJ previous = SelectObject(memory, band);
    gr.export_bitmap_dc = memory;
    gr.drawing_rect = RECT{0, 0, static_cast<LONG>(r.width), static_cast<LONG>(r.height)};
    bool drawn = true;
    // (a message of the drawing is said once, not once a band)
    std::function<void(const std::string&)>& show = app.settings->app.show_message;
    const std::function<void(const std::string&)> say = show;
    std::set<std::string> said;
    show = [&said, &say](const std::string& text) {
        if (said.insert(text).second && say) say(text);
    };
    // (the rows the drawing selects are selected by the first band, for every band)
    bool& selection_made = app.settings->app.selection_made;
    const bool made_before = selection_made;
    app.settings->app.selections.clear();
    // (a date or time on the picture is the one the first band read: a text across bands drawn
    // at two times would show the parts of both)
    std::function<std::time_t()>& clock = app.settings->app.clock;
    const std::function<std::time_t()> ticking = clock;
    std::optional<std::time_t> first_time;
    clock = [&first_time, &ticking] {
        if (!first_time) first_time = ticking ? ticking() : std::time(nullptr);
        return *first_time;
    };
    // (the layer the drawing draws through: a record of it for the first band)
    graphics_layer*& drawing_layer = app.settings->gr;
    graphics_layer* const layer_before = drawing_layer;
    on_leaving released([&] {
        drawing_layer = layer_before;
        gr.band_top = 0;
        gr.band_rows = 0;
        show = say;
        selection_made = made_before;
        clock = ticking;
        release_picture(gr, memory, previous, band);
    });
    // (and the files it selected into, which another export in the same folder may write)
    std::vector<std::pair<std::string, struct stat>> selected;
    bool changed = false;
    // The first band is drawn through a record of the layer's calls, and every later band by making
    // those calls again, as long as the record holds them all: the later bands then read no
    // settings or data and lay nothing out again. (A drawing past the record's room is drawn again
    // for each band.) The room is 512 kB and the bytes the later bands would read drawn again (at
    // most kRedrawBytes: band_rows_for): a drawing that reads more keeps more calls, which cost
    // less to make again than to read and lay out (32 series of 2,000 bars from a file of 480 kB
    // are 850 kB of calls).
    constexpr std::size_t kRecordBytes = 512 * 1024;
    const std::uintmax_t later_bands = static_cast<std::uintmax_t>((r.height + band_rows - 1) / band_rows - 1);
    const std::size_t record_bytes =
        kRecordBytes + static_cast<std::size_t>(std::min<std::uintmax_t>(named_files_bytes(files), 1u << 30) *
                                                std::min<std::uintmax_t>(later_bands, 1024));
    std::optional<drawing_record> record;
    const auto draw = [&](int top) {
        if (top > 0 && (std::any_of(files.begin(), files.end(), named_file_changed) ||
                        std::any_of(selected.begin(), selected.end(), named_file_changed))) {
            changed = true;
            return false;
        }
        SetViewportOrgEx(memory, 0, -top, nullptr);
        gr.band_top = top;
        gr.band_rows = band_rows;
        app.drawing_ready = false;
        if (top > 0 && record && record->complete()) {
            // (each call is made under the settings the layer read at it in the first band: a bar
            // graph widens its x range once the page is open, a job's graphs have ranges of their
            // own; the settings are as the drawing left them again after the band)
            std::vector<double> left;
            gr.settings_read(left);
            on_leaving put_back([&gr, &left] { gr.settings_write(left); });
            try {
                record->replay(gr, [&gr](const std::vector<double>& values) { gr.settings_write(values); });
            } catch (const plot_error& e) {
                // (as a drawing that fails: its page is given up and the message said)
                gr.gr_abandon_workstation();
                app.show_message(e.what());
                drawn = false;
            }
            return drawn;
        }
        if (top == 0) {
            record.emplace(gr, record_bytes, [&gr](std::vector<double>& values) { gr.settings_read(values); });
            drawing_layer = &*record;
        }
        drawn = app.render();
        drawing_layer = layer_before;
        if (top == 0 && record && !record->complete()) record.reset();
        selection_made = drawn;
        if (top == 0 && drawn)
            for (const application_state::selection& made : app.settings->app.selections) {
                struct stat info {};
                if (!made.file.empty() && ::stat(FileNameToOs(made.file).SystemChars(), &info) == 0)
                    selected.emplace_back(made.file, info);
            }
        return drawn;
    };
    bitmap_export_settings s;
    s.type = r.type;
    s.depth = r.depth;
    s.dots_per_inch = r.dots_per_inch();
    s.shown_name = r.file_name;
    std::string error;
    temporary_target out(r.file_name);
    bool written = !out.temporary.empty() &&
                   export_png_in_bands(band, band_rows, draw, [&] { released.now(); }, out.temporary, s,
                                       static_cast<int>(r.width), static_cast<int>(r.height), error);
    if (changed) {
        released.now();
        return false;
    }
    if (written && !out.commit()) {
        written = false;
        error = "Cannot write " + r.file_name;
    }
    if (!written && error.empty()) error = "Cannot write " + r.file_name;
    released.now();
    mode.finish();
    if (drawn && !written) report(error);
    return true;
}

void write_bitmap_picture(CPlotApp& app, export_mode& mode, const picture_request& r)
{
    std::vector<std::pair<std::string, struct stat>> files;
    if (const int band_rows = band_rows_for(app, r, files);
        band_rows > 0 && write_banded_picture(app, mode, r, band_rows, files))
        return;
    plot_graphics& gr = app.layer;
    HDC memory = CreateCompatibleDC(mode.window_dc());
    SetTextAlign(memory, TA_BASELINE | TA_LEFT);
    SetBkMode(memory, TRANSPARENT);
    long w = r.width, h = r.height;
    HBITMAP bitmap = CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 24, nullptr);
    while (!bitmap && w > 10 && h > 10) {
        w = w * 9 / 10;
        h = h * 9 / 10;
        bitmap = CreateBitmap(static_cast<int>(w), static_cast<int>(h), 1, 24, nullptr);
    }
    if (!bitmap) {
        DeleteDC(memory);
        mode.finish();
        report("Unable to create bitmap!");
        return;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    gr.export_bitmap_dc = memory;
    gr.drawing_rect = RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    app.drawing_ready = false;
    on_leaving released([&] { release_picture(gr, memory, previous, bitmap); });
    const bool drawn = app.render();
    std::string error;
    const bool written = drawn && save_bitmap_picture(bitmap, memory, r, w, h, error);
    released.now();
    mode.finish();
    if (drawn && !written) report(error);
}

} // namespace

void write_chart_picture(export_questions* questions, int main_window)
{
    CPlotApp& app = plot_app();
    app.layer.target_window = main_window ? 1 : 2;
    picture_request request;
    if (!settle_picture_request(app, questions, request))
        return;
    if (questions) questions->drawing_starts();
    export_mode mode(app, questions, request);
    if (request.type == TYPE_EMF)
        write_metafile_picture(app, mode, request);
    else
        write_bitmap_picture(app, mode, request);
}

} // namespace plotwell
