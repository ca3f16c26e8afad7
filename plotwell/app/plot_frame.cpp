// The main window: chart painting, the off-screen bitmap, zoom and read-out.
#include "plotwell/app/plot_frame.h"
#include "platform/rtl/System.h"

#include "plotwell/app/plot_app.h"
#include "plotwell/app/picture_export.h"
#include "plotwell/app/plotwell_dialogs.h"
#include "plotwell/app/window_app.h"
#include "plotwell/core/freq_distribution.h"
#include "plotwell/core/map_cells.h"
#include "plotwell/core/shared_routines.h"
#include "plotwell/core/xy_call.h"
#include "platform/win/WinClipboard.h"
#include "platform/win/WinCursor.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace plotwell {

namespace {
// The table is built on the first call and returned by reference. PruneMenu counts on its
// positions: Edit is menu 1, Statistics menu 2, and the separators are item 1 of Edit and item 3
// of Statistics. Moving an entry here means changing the positions there.
const std::vector<POPUPMENU>& main_menu()
{
    static const std::vector<POPUPMENU> menu = {
        {"&File",
         {{ID_PRINT, "&Print \tCtrl+P", 0}, {ID_POSTSCRIPT_FILE, "&Create Postscript File\tF5", 0},
          {ID_OUTPUT_FILE, "Create &Output File\tF6", 0}, {ID_EXIT, "E&xit \tF10", 0}}},
        {"&Edit",
         {{ID_ZOOM, "Zoom in with left mouse button\tF8", MF_GRAYED}, {0, nullptr, 0},
          {ID_EDIT_SETTINGS, "&Edit Graph Settings\tF7", 0}, {ID_SHOW_PALETTE, "&Show color palette", 0}}},
        {"&Statistics",
         {{ID_CLASS_DISTRIBUTION, "&Map class distribution\tF3", 0}, {ID_CUMULATIVE_DISTRIBUTION, "&Cumulative distribution\tF4", 0},
          {ID_PERCENTILES, "Calculate percentiles\tF11", 0}, {0, nullptr, 0}, {ID_MAP_INFO, "Map &Info\tF9", 0}}},
        {"&Help", {{ID_HELP, "&Help\tF1", 0}, {0, nullptr, 0}, {ID_ABOUT, "&About plotwell...\tF2", 0}}},
    };
    return menu;
}

// The text after the tab in a menu entry is just a label; the key works through this table, so the
// two are changed together. PruneMenu touches the menu and not the keys, so handlers such as
// OnMapInfo and OnPercentiles test for themselves whether there is anything to work on.
const std::vector<ACCELERATOR>& main_accelerators()
{
    static const std::vector<ACCELERATOR> keys = {
        {"Ctrl+P", ID_PRINT}, {"F5", ID_POSTSCRIPT_FILE}, {"F6", ID_OUTPUT_FILE}, {"Esc", ID_EXIT}, {"F10", ID_EXIT},
        {"F8", ID_ZOOM}, {"F7", ID_EDIT_SETTINGS}, {"F3", ID_CLASS_DISTRIBUTION}, {"F4", ID_CUMULATIVE_DISTRIBUTION},
        {"F11", ID_PERCENTILES}, {"F9", ID_MAP_INFO}, {"F1", ID_HELP}, {"F2", ID_ABOUT},
    };
    return keys;
}
} // namespace

// The zoom command leads to OnZoomOut because zooming in is done by dragging the mouse, in
// OnLButtonUp. Exit goes through OnClose, so the menu, Esc and F10 clean up in the same way as a
// failed drawing does.
BEGIN_MESSAGE_MAP(CPlotFrame, CFrameWnd)
    ON_COMMAND(ID_PRINT, OnPrint)
    ON_COMMAND(ID_POSTSCRIPT_FILE, OnPostScriptFile)
    ON_COMMAND(ID_OUTPUT_FILE, OnOutputFile)
    ON_COMMAND(ID_EXIT, OnClose)
    ON_COMMAND(ID_ZOOM, OnZoomOut)
    ON_COMMAND(ID_EDIT_SETTINGS, OnEditSettings)
    ON_COMMAND(ID_SHOW_PALETTE, OnShowPalette)
    ON_COMMAND(ID_CLASS_DISTRIBUTION, OnClassDistribution)
    ON_COMMAND(ID_CLASS_DISTRIBUTION_2, OnClassDistribution)
    ON_COMMAND(ID_CUMULATIVE_DISTRIBUTION, OnCumulativeDistribution)
    ON_COMMAND(ID_PERCENTILES, OnPercentiles)
    ON_COMMAND(ID_MAP_INFO, OnMapInfo)
    ON_COMMAND(ID_HELP, OnHelp)
    ON_COMMAND(ID_ABOUT, OnAbout)
END_MESSAGE_MAP()

CPlotFrame::CPlotFrame()
{
    Create("", main_menu(), main_accelerators());
}

// The Statistics windows go first, while the frame their m_main points to still has its members.
// ReleaseBitmap reaches for plot_app() when a memory context is left, so the application object
// must outlive this frame.
CPlotFrame::~CPlotFrame()
{
    statistics.reset();
    m_retiredStatistics.reset();
    ReleaseBitmap();
}

// Takes the values that say which map the main window shows, because a distribution drawing
// overwrites them in the shared settings. A field added here must be added to restore() too. The
// flags drawn, grid and statistics are not copied: Redraw works them out after the call.
void shown_map::save(const plot_settings& ps)
{
    map = ps.map;
    x1 = ps.map_x1;
    y1 = ps.map_y1;
    x2 = ps.map_x2;
    y2 = ps.map_y2;
    skip_string = ps.skip_string;
    settings_lines = ps.map_settings_lines;
    percentiles = ps.percentiles;
    percentile_file = ps.percentile_file;
}

// Puts back exactly the fields save() took. It is called before the settings are used for the main
// window's map (GridValueAt, RunDistribution) and after the Statistics window has drawn, printed
// or exported.
void shown_map::restore(plot_settings& ps) const
{
    ps.map = map;
    ps.map_x1 = x1;
    ps.map_y1 = y1;
    ps.map_x2 = x2;
    ps.map_y2 = y2;
    ps.skip_string = skip_string;
    ps.map_settings_lines = settings_lines;
    ps.percentiles = percentiles;
    ps.percentile_file = percentile_file;
}

void CPlotFrame::ShowFrame(const window_geometry& g, bool minimised, int show_command)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The fractions become pixels by truncation: on a screen 1920 wide, x = 0.25 and w = 0.5 place
    // the window at 480 with a width of 960.
    if (g.given)
        MoveWindow(static_cast<int>(sw * g.x), static_cast<int>(sh * g.y), static_cast<int>(sw * g.w), static_cast<int>(sh * g.h));
    // Minimised wins over a given geometry. Without a geometry the window is maximised, and with
    // one the caller's show command counts, except that SW_HIDE becomes SW_SHOW so that the window
    // does appear.
    if (minimised) ShowWindow(SW_SHOWMINIMIZED);
    else if (!g.given) ShowWindow(SW_SHOWMAXIMIZED);
    else ShowWindow(show_command == SW_HIDE ? SW_SHOW : show_command);
    // Paints at once instead of waiting for the message loop, so the first drawing is made before
    // this returns.
    UpdateWindow();
}

BOOL CPlotFrame::OnCommand(UINT id, UINT code)
{
    // Most commands wait for the drawing; exit, export, percentiles and the palette do not.
    static const UINT need_ready[] = {ID_ABOUT, ID_HELP, ID_PRINT, ID_ZOOM, ID_CLASS_DISTRIBUTION, ID_CLASS_DISTRIBUTION_2,
                                      ID_CUMULATIVE_DISTRIBUTION, ID_MAP_INFO, ID_EDIT_SETTINGS, ID_POSTSCRIPT_FILE};
    // A command that comes too early is reported as handled and dropped, not kept for later.
    // Redraw clears drawing_ready when it starts, and the layer's on_close_workstation callback
    // sets it again, so this also covers commands that arrive in the middle of a drawing.
    for (UINT n : need_ready)
        if (n == id && !plot_app().drawing_ready) return TRUE;
    return CFrameWnd::OnCommand(id, code);
}

// Frees the off-screen copy in the order GDI needs: a bitmap cannot be deleted while a context has
// it selected, so the previous one is selected back first. The layer's mirror_dc is cleared before
// the context goes, or the next drawing would use a dead handle. Both handles end null, so a
// second call does nothing.
void CPlotFrame::ReleaseBitmap()
{
    if (m_memDC) {
        plot_graphics& gr = plot_app().layer;
        if (gr.mirror_dc == m_memDC) gr.mirror_dc = nullptr;
        SelectObject(m_memDC, m_previousBitmap);
        ::DeleteDC(m_memDC);
        m_memDC = nullptr;
    }
    if (m_bitmap) {
        DeleteObject(m_bitmap);
        m_bitmap = nullptr;
    }
}

// Shows the chart in one of two ways: a full Redraw when the size, zoom or settings changed, else
// a copy of the off-screen bitmap. The first paint is always a Redraw, and it settles the menu as
// well.
void CPlotFrame::OnPaint()
{
    CPlotApp& app = plot_app();
    // Made before the early returns on purpose: constructing it marks the window's invalid area as
    // painted. A return without it would leave the area invalid and the system would keep sending
    // paint messages.
    CPaintDC dc(this);
    if (app.skip_next_paint) {
        app.skip_next_paint = false;
        return;
    }
    // Paints that arrive while a drawing is unfinished are ignored. The first paint is let through
    // because nothing has been drawn yet that could have set drawing_ready.
    if (!app.drawing_ready && !first_paint) return;
    // (the hourglass while the window paints, the arrow when it has painted or given up)
    const busy_cursor busy(app);
    if (first_paint) redraw_needed = true;
    try {
        if (redraw_needed || !bitmap_made) {
            // render() also returns false for the note that a PostScript page was written.
            // last_drawing_failed stays false then, so the window closes without turning the exit
            // status into a failure.
            if (!Redraw(dc)) {
                // the message has been shown; the window closes (a run whose drawing stopped
                // ends with a failure status)
                if (app.last_drawing_failed) app.exit_status = 1;
                OnClose();
                return;
            }
        } else {
            RECT r;
            GetClientRect(&r);
            BitBlt(dc, 0, 0, r.right, r.bottom, m_memDC, 0, 0, SRCCOPY);
        }
        // PruneMenu needs the map flags and calls_drawn that Redraw has just set. It may run just
        // once, since it deletes by position: a second DeleteMenu(2) on a chart without a map
        // would take the Help menu.
        if (first_paint) {
            PruneMenu();
            DrawMenuBar();
            first_paint = false;
        }
        if (app.settings->copy_to_clipboard) CopyToClipboard();
    } catch (const std::exception& e) {
        app.show_message(e.what());
        app.exit_status = 1;
        OnClose();
        // (the drawing stopped before it let go of the paint context, which ends with this paint)
        app.layer.draw_dc = nullptr;
    }
}

// Draws the chart through the layer to the paint context, with the new memory context as its
// mirror, then derives from the settings what the mouse handlers need: the frame in pixels, the
// world range and the title. Returns false when render() did, and then these values are still
// those of the drawing before.
bool CPlotFrame::Redraw(HDC paint_dc)
{
    CPlotApp& app = plot_app();
    plot_graphics& gr = app.layer;
    app.drawing_ready = false;
    ReleaseBitmap();
    GetClientRect(&m_client);
    // The client width counts as 11 inches, so the chart's proportions follow the window: 1100
    // pixels give 100 dots per inch.
    app.drawing_resolution = m_client.right / 11;
    SetTextAlign(paint_dc, TA_BASELINE | TA_LEFT);
    SetBkMode(paint_dc, TRANSPARENT);
    gr.draw_dc = paint_dc;
    gr.target_window = 1;
    gr.printing = false;
    gr.exporting = false;
    HDC window_dc = GetDC();
    m_memDC = CreateCompatibleDC(window_dc);
    SetTextAlign(m_memDC, TA_BASELINE | TA_LEFT);
    SetBkMode(m_memDC, TRANSPARENT);
    // The bitmap is made compatible with the window's context, since a fresh memory context holds
    // a monochrome bitmap and would pass that format on. The size is kept at 1 or more because a
    // minimised window has an empty client area.
    m_bitmap = CreateCompatibleBitmap(window_dc, std::max<LONG>(m_client.right, 1), std::max<LONG>(m_client.bottom, 1));
    bitmap_made = m_bitmap != nullptr;
    ReleaseDC(window_dc);
    if (!bitmap_made) app.show_message("Unable to create bitmap!");
    m_previousBitmap = SelectObject(m_memDC, m_bitmap);
    gr.mirror_dc = m_memDC;
    gr.drawing_rect = m_client;
    gr.capture_plot_area = false;
    application_state& st = app.settings->app;
    // View kind 1 is the main window's chart. RenderDistribution switches to 2 for its own drawing
    // and puts the old value back.
    st.view_kind = 1;
    st.printing = st.exporting = st.metafile = false;
    st.dots_per_inch = app.drawing_resolution;
    st.full_redraw = redraw_count == 0;
    st.extra_arguments.clear();
    // The edited settings must be on disk before render() runs, as winmenu_written announces them
    // to that drawing. The flag is cleared after the write, so one edit is written once.
    if (write_chart_settings) {
        WriteChartSettings();
        write_chart_settings = false;
    }
    ++redraw_count;
    const bool drawn = app.render();
    // The paint context ends with this paint, so the layer must not keep it. It is cleared before
    // the result is tested, which covers a failed drawing too.
    gr.draw_dc = nullptr;
    if (!drawn) return false;
    calls_drawn = app.settings->call_number;
    const plot_settings& ps = *app.settings;
    // The frame is held in percent of the page counted from the bottom, while pixel rows count
    // from the top. In a client area of 1000 by 800, left 10, width 80, bottom 20 and height 70
    // give the columns 100 to 900 and the rows 80 to 640.
    map_rect = RECT{static_cast<LONG>(ps.state.frame_left * m_client.right / 100.0),
                    static_cast<LONG>(m_client.bottom - (ps.state.frame_bottom + ps.state.frame_height) * m_client.bottom / 100.0),
                    static_cast<LONG>((ps.state.frame_left + ps.state.frame_width) * m_client.right / 100.0),
                    static_cast<LONG>(m_client.bottom - ps.state.frame_bottom * m_client.bottom / 100.0)};
    map.drawn = ps.draw_map != 0 || ps.polygons_present != 0;
    std::string shown;
    if (map.drawn) {
        // the map window as drawn (the zoom window while zoomed)
        map.save(ps);
        // Polygons alone count as a drawn map but not as a grid: there are no cells to read a
        // value from. The distribution commands further need a matrix plot with classes.
        map.grid = ps.draw_map != 0 && !ps.map.file_name.empty() && ps.map.header.ncols > 0 && ps.map.header.nrows > 0;
        map.statistics = map.grid && ps.matrix_plot != 0 && !ps.classes.empty();
        // The map corners may come in either order. ToWorld takes x1 as the left edge and y2 as
        // the top one, so they are sorted here.
        world_x1 = std::min(ps.map_x1, ps.map_x2);
        world_x2 = std::max(ps.map_x1, ps.map_x2);
        world_y1 = std::min(ps.map_y1, ps.map_y2);
        world_y2 = std::max(ps.map_y1, ps.map_y2);
        shown = ps.polygons_present && !map.grid ? ps.data_file_name : ps.map.file_name;
    } else {
        map.grid = map.statistics = false;
        world_x1 = ps.x_axis.min;
        world_x2 = ps.x_axis.max;
        world_y1 = ps.y1_axis.min;
        world_y2 = ps.y1_axis.max;
        shown = ps.data_file_name;
    }
    // a graph whose DATA lines select its data names no data file on the call: the settings file
    // it was drawn from names it instead
    if (shown.empty()) shown = ps.graph_settings_file_name;
    // Zoom and read-out work for one or two calls. With another number no single data file stands
    // for the page, so the title names the job file.
    if (calls_drawn != 1 && calls_drawn != 2) shown = ps.job_file_name;
    m_title = app.title_base + " " + shown;
    SetWindowText(m_title);
    redraw_needed = false;
    if (map.drawn) MakeChartObject();
    return true;
}

// Rebuilds the data behind the Edit Graph Settings dialog from the chart just drawn, so that the
// dialog opens with the values on screen. Class bounds become text that WriteChartSettings later
// hands to parse_class_values: "=" marks a bound that belongs to the class and "-" an open end. A
// class from 0 (included) to 10 (not included) gets "=0" and "10".
void CPlotFrame::MakeChartObject()
{
    const plot_settings& ps = *plot_app().settings;
    auto c = std::make_unique<CChartObject>();
    const size_t n = ps.classes.size();
    for (size_t i = 0; i < n; ++i) {
        const map_class& k = ps.classes[i];
        CChartData d;
        d.left = i == 0 && ps.first_class_open_below ? std::string("-")
                                                       : format_text("%s%g", k.lower_inclusive ? "=" : "", k.lower);
        d.right = i + 1 == n && ps.last_class_open_above ? std::string("-")
                                                           : format_text("%s%g", k.upper_inclusive ? "=" : "", k.upper);
        d.title = k.legend;
        d.colour = k.colour; // the class table holds the MATRIX_CLASS colour + 1 already
        c->classes.push_back(d);
    }
    c->main_title = ps.title_given[0] ? ps.title[0] : std::string();
    c->sub_title = ps.title_given[1] ? ps.title[1] : std::string();
    c->legend_title = ps.matrix_title;
    // The dialog holds one grid distance, the x spacing, and WriteChartSettings writes it for both
    // directions: 100 comes back as "DRAW_GRID 100,100". A spacing of 0 means no grid and leaves
    // the text empty.
    if (ps.grid_spacing_x != 0) {
        c->grid_distance = format_text("%g", ps.grid_spacing_x);
        c->grid = true;
    }
    if (!ps.lock_chart_edit) c->settings_file = ps.graph_settings_file_name;
    chart = std::move(c);
}

// Turns the edited chart back into settings lines in winmenu.set. An empty title or distance
// writes no line at all. It runs inside Redraw but outside render(), so an exception from here
// ends up in OnPaint's own handler.
void CPlotFrame::WriteChartSettings()
{
    if (!chart) return;
    std::FILE* f = open_file_or_fail(plot_app().settings->shared, "winmenu.set", "w");
    const CChartObject& c = *chart;
    if (!c.main_title.empty()) std::fprintf(f, "TITLE_1 %s\n", c.main_title.c_str());
    if (!c.sub_title.empty()) std::fprintf(f, "TITLE_2 %s\n", c.sub_title.c_str());
    if (!c.legend_title.empty()) std::fprintf(f, "MATRIX_TITLE %s\n", c.legend_title.c_str());
    if (c.grid && !c.grid_distance.empty())
        std::fprintf(f, "DRAW_GRID %s,%s\n", c.grid_distance.c_str(), c.grid_distance.c_str());
    for (const CChartData& d : c.classes) {
        std::string text;
        // fatal_error is not expected to return, so the file is closed before it is called.
        if (!parse_class_values(d.left, d.right, d.title, text, true)) {
            std::fclose(f);
            fatal_error("Fatal error!");
        }
        // Takes off the 1 that the class table adds to a colour: a class held with colour 5 is
        // written as "MATRIX_CLASS 4".
        std::fprintf(f, "MATRIX_CLASS %d %s\n", d.colour - 1, text.c_str());
    }
    std::fclose(f);
    plot_app().settings->app.winmenu_written = true;
}

void CPlotFrame::CopyToClipboard()
{
    if (!m_bitmap || !m_memDC) return;
    // the clipboard owns what it is given: it gets a copy, the window keeps its own bitmap
    RECT r;
    GetClientRect(&r);
    const int w = std::max<LONG>(r.right, 1), h = std::max<LONG>(r.bottom, 1);
    // Compatible with m_memDC, which has the window's bitmap selected, so the copy takes the
    // colour format of that bitmap.
    HBITMAP copy = CreateCompatibleBitmap(m_memDC, w, h);
    if (!copy) return;
    HDC dc = CreateCompatibleDC(m_memDC);
    HGDIOBJ previous = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, w, h, m_memDC, 0, 0, SRCCOPY);
    // The copy must be out of the context before it is handed over: the clipboard cannot use a
    // bitmap that is still selected somewhere.
    SelectObject(dc, previous);
    ::DeleteDC(dc);
    if (!OpenClipboard(m_hWnd)) {
        DeleteObject(copy);
        return;
    }
    EmptyClipboard();
    // On success the system owns the copy and it must not be deleted here. On failure it still
    // belongs to this method, which frees it.
    if (!SetClipboardData(CF_BITMAP, copy)) DeleteObject(copy);
    CloseClipboard();
}

// Removes the commands that make no sense for the chart just drawn. Every deletion by position
// moves the entries after it, so the order of the steps matters.
void CPlotFrame::PruneMenu()
{
    CMenu* menu = GetMenu();
    if (!menu) return;
    const plot_settings& ps = *plot_app().settings;
    const bool job = !ps.job_file_name.empty() && ps.job_mode;
    const bool one_or_two = calls_drawn == 1 || calls_drawn == 2;
    if (map.drawn) {
        int statistics_at = 2;
        if (job) {
            // Remembered for the Statistics commands: for a job the distribution is run on the job
            // file rather than on the map file.
            job_drawing = true;
            if (!one_or_two) {
                // With the Edit menu gone, Statistics moves from position 2 to 1. statistics_at
                // follows it, and the test further down reads a value of 2 as "the Edit menu is
                // still there".
                menu->DeleteMenu(1, MF_BYPOSITION);
                statistics_at = 1;
            }
        }
        if (map.statistics) {
            if (CMenu* stats = menu->GetSubMenu(statistics_at)) {
                // The separator is item 3 only while the percentiles entry stands before it, so it
                // is deleted before that entry can go.
                if (calls_drawn > 1) {
                    stats->DeleteMenu(ID_MAP_INFO, MF_BYCOMMAND);
                    stats->DeleteMenu(3, MF_BYPOSITION); // its separator
                }
                if (map.percentiles.empty()) stats->DeleteMenu(ID_PERCENTILES, MF_BYCOMMAND);
            }
        } else {
            menu->DeleteMenu(static_cast<UINT>(statistics_at), MF_BYPOSITION);
        }
        if (statistics_at == 2 && !ps.zoom_allowed)
            if (CMenu* edit = menu->GetSubMenu(1)) {
                edit->DeleteMenu(1, MF_BYPOSITION);
                edit->DeleteMenu(ID_ZOOM, MF_BYCOMMAND);
            }
        return;
    }
    // Without a map the Statistics menu goes.
    menu->DeleteMenu(2, MF_BYPOSITION);
    if (job && !one_or_two) {
        menu->DeleteMenu(1, MF_BYPOSITION);
        return;
    }
    // This leaves Zoom, the separator and the palette, with the separator still at position 1. It
    // is deleted before Zoom, whose removal would shift it to 0.
    menu->DeleteMenu(ID_EDIT_SETTINGS, MF_BYCOMMAND);
    if (CMenu* edit = menu->GetSubMenu(1)) {
        if (edit->GetMenuItemCount() > 1) edit->DeleteMenu(1, MF_BYPOSITION);
        if (!ps.zoom_allowed) edit->DeleteMenu(ID_ZOOM, MF_BYCOMMAND);
    }
}

void CPlotFrame::OnSize(UINT type, int, int)
{
    // Type 1 is a minimised window. Neither minimising nor coming back from it asks for a new
    // drawing, since the off-screen bitmap still holds the chart. Other size changes just set the
    // flag, and the paint that follows does the work.
    if (plot_app().drawing_ready && type != 1 && m_lastSizeType != 1) redraw_needed = true;
    CloseStatistics();
    m_lastSizeType = type;
}

// Moves the window object aside before destroying the window, so a call that comes back here
// during DestroyWindow finds nothing to close. The retired object is freed by the next close, by
// OnClassDistribution or with the frame.
void CPlotFrame::CloseStatistics()
{
    if (!statistics) return;
    // The window may be closing itself from its own handler: its object stays until the next close.
    m_retiredStatistics = std::move(statistics);
    m_retiredStatistics->DestroyWindow();
}

// Callers set redraw_needed first: UpdateWindow paints before it returns, so the new drawing is
// finished, or the window closed, when this comes back.
void CPlotFrame::RepaintNow()
{
    Invalidate();
    UpdateWindow();
}

// Keeps a drag inside the map frame: with a frame from 100 to 900, a pointer at 950 counts as 900.
// The inner std::max keeps the upper bound from falling below the lower one, which std::clamp does
// not allow.
POINT CPlotFrame::ClampToMap(CPoint p) const
{
    POINT q{p.x, p.y};
    q.x = std::clamp(q.x, map_rect.left, std::max(map_rect.left, map_rect.right));
    q.y = std::clamp(q.y, map_rect.top, std::max(map_rect.top, map_rect.bottom));
    return q;
}

// Converts a client pixel to chart coordinates by its share of the frame, with y counted down from
// the top edge. A log axis interpolates the exponents: a third of the way from 1 to 1000 is 10.
// When an end is not positive, the axis is treated as linear. The frame must have a width and a
// height; callers check this first.
void CPlotFrame::ToWorld(POINT p, double& x, double& y) const
{
    const double w = map_rect.right - map_rect.left, h = map_rect.bottom - map_rect.top;
    const plot_settings& ps = *plot_app().settings;
    if (ps.x_axis.log_scale && world_x1 > 0 && world_x2 > 0) {
        const double f = (p.x - map_rect.left) / w;
        x = std::pow(10, std::log10(world_x1) + f * (std::log10(world_x2) - std::log10(world_x1)));
    } else {
        x = world_x1 + (p.x - map_rect.left) / w * (world_x2 - world_x1);
    }
    if (ps.y1_axis.log_scale && world_y1 > 0 && world_y2 > 0) {
        const double f = (p.y - map_rect.top) / h;
        y = std::pow(10, std::log10(world_y2) - f * (std::log10(world_y2) - std::log10(world_y1)));
    } else {
        y = world_y2 - (p.y - map_rect.top) / h * (world_y2 - world_y1);
    }
}

// DrawFocusRect inverts the pixels, so drawing the same rectangle twice removes it. OnMouseMove
// relies on this: one call erases the old outline, the next shows the new one.
void CPlotFrame::DrawDragRect()
{
    HDC dc = GetDC();
    RECT r{std::min(m_dragStart.x, m_dragEnd.x), std::min(m_dragStart.y, m_dragEnd.y), std::max(m_dragStart.x, m_dragEnd.x),
           std::max(m_dragStart.y, m_dragEnd.y)};
    DrawFocusRect(dc, &r);
    ReleaseDC(dc);
}

bool zoom_usable(const CPlotFrame& f)
{
    return plot_app().drawing_ready && (f.calls_drawn == 1 || f.calls_drawn == 2) && plot_app().settings->zoom_allowed;
}

void CPlotFrame::OnLButtonDown(UINT, CPoint point)
{
    if (!zoom_usable(*this)) return;
    // Both ends start at the same point, so a plain click leaves an empty rectangle, which
    // OnLButtonUp does not take as a zoom.
    m_dragStart = m_dragEnd = ClampToMap(point);
    m_tracking = true;
}

// Reads the map cell under a point and returns false where there is no cell, no readable row or no
// data. cell_x and cell_y get the cell's lower left corner even when the value is missing; they
// stay untouched only when the map is no grid or has no cell size.
bool CPlotFrame::GridValueAt(double x, double y, double& value, double& cell_x, double& cell_y)
{
    const grid_header& h = map.map.header;
    const double cw = map.map.cell_width, ch = map.map.cell_height;
    if (!map.grid || !(cw > 0) || !(ch > 0)) return false;
    cell_x = h.x_left + std::floor((x - h.x_left) / cw) * cw;
    cell_y = h.y_bottom + std::floor((y - h.y_bottom) / ch) * ch;
    // Columns count from 1 at the left, rows from 1 at the top. With x_left 1000 and cells 25
    // wide, x = 1060 gives cell_x 1050 and 3.4, which is column 3.
    const double column = (x - h.x_left) / cw + 1, row = (h.y_top - y) / ch + 1;
    // Tested as real numbers before the casts below, so a huge value cannot overflow an int. The
    // negated form also turns away a NaN, for which every comparison is false.
    if (!(column >= 1 && column < h.ncols + 1 && row >= 1 && row < h.nrows + 1)) return false;
    plot_settings& ps = *plot_app().settings;
    // the read-out reads the main window's map, whatever the Statistics window drew since
    map.restore(ps);
    if (!read_map_row_values(ps, static_cast<int>(column), static_cast<int>(row), value)) return false;
    map.map.header.row_positions = ps.map.header.row_positions; // keep the rows found
    // The marker is held as a float, so the value is compared as a float too: 0.1 read as a double
    // would never equal 0.1 stored as a float. Without a marker in the header, -9999 stands for
    // missing.
    const float missing = h.nodata_given ? h.nodata : -9999.0f;
    return static_cast<float>(value) != missing;
}

void CPlotFrame::OnMouseMove(UINT flags, CPoint point)
{
    if (!plot_app().drawing_ready) return;
    if (m_tracking && (flags & MK_LBUTTON)) {
        DrawDragRect();
        m_dragEnd = ClampToMap(point);
        DrawDragRect();
    }
    // The test for a frame with some width and height also protects ToWorld, which divides by
    // both.
    const bool over_map = (calls_drawn == 1 || calls_drawn == 2) && point.x >= map_rect.left &&
                          point.x <= map_rect.right && point.y >= map_rect.top && point.y <= map_rect.bottom &&
                          map_rect.right > map_rect.left && map_rect.bottom > map_rect.top;
    if (const CPlotApp& app = plot_app(); app.arrow_cursor) SetCursor(over_map ? app.map_cursor : app.arrow_cursor);
    if (calls_drawn != 1 && calls_drawn != 2) return;
    if (over_map) {
        double x, y;
        ToWorld(POINT{point.x, point.y}, x, y);
        if (map.grid) {
            // Preset to the pointer's own position, which the title shows when GridValueAt gives
            // up before it has found a cell.
            double value = 0, cx = x, cy = y;
            if (GridValueAt(x, y, value, cx, cy))
                SetWindowText(format_text("%s x: %g y: %g     gridvalue: %g", m_title.c_str(), cx, cy, value));
            else
                SetWindowText(format_text("%s x: %g y: %g     gridvalue: no data", m_title.c_str(), cx, cy));
        } else {
            SetWindowText(format_text("%s x: %g y: %g", m_title.c_str(), x, y));
        }
    } else {
        SetWindowText(m_title);
    }
}

void CPlotFrame::OnLButtonUp(UINT, CPoint point)
{
    if (!m_tracking) return;
    m_tracking = false;
    m_dragEnd = ClampToMap(point);
    // A click, or a drag along one line, spans no area and leaves the chart as it is.
    if (m_dragEnd.x == m_dragStart.x || m_dragEnd.y == m_dragStart.y) return;
    if (map_rect.right == map_rect.left) {
        MessageBox("right-left=0", "maprect", MB_OK | MB_ICONWARNING);
        return;
    }
    if (map_rect.bottom == map_rect.top) {
        MessageBox("bottom-top=0", "maprect", MB_OK | MB_ICONWARNING);
        return;
    }
    double x1, y1, x2, y2;
    ToWorld(m_dragStart, x1, y1);
    ToWorld(m_dragEnd, x2, y2);
    // The drag may run in any direction, so the corners are sorted before the edges are widened to
    // cells.
    double left = std::min(x1, x2), right = std::max(x1, x2), bottom = std::min(y1, y2), top = std::max(y1, y2);
    if (map.grid) {
        CloseStatistics();
        const double cw = map.map.cell_width, ch = map.map.cell_height;
        if (cw == 0) MessageBox("mboxwidth=0", "maprect", MB_OK | MB_ICONWARNING);
        if (ch == 0) MessageBox("mboxywidth=0", "maprect", MB_OK | MB_ICONWARNING);
        // edges snap to whole cells counted from 0
        auto index = [](double v, double cell) { return static_cast<double>(static_cast<std::int16_t>(static_cast<long>(v / cell))); };
        // Left and bottom go down to a cell edge and right and top go one cell further, so partly
        // covered cells are kept whole. With cells of 25, a drag from 1060 to 1110 becomes 1050 to
        // 1125. A cell size of 0 is skipped because it cannot be divided by.
        if (cw != 0) {
            left = index(left, cw) * cw;
            right = (index(right, cw) + 1) * cw;
        }
        if (ch != 0) {
            bottom = index(bottom, ch) * ch;
            top = (index(top, ch) + 1) * ch;
        }
    }
    application_state& st = plot_app().settings->app;
    st.zoom_x1 = left;
    st.zoom_x2 = right;
    st.zoom_y1 = bottom;
    st.zoom_y2 = top;
    // The drawing reads the zoom window from the application state while zoom_shown is set. The
    // frame's own zoomed flag is what OnZoomOut tests.
    st.zoom_shown = true;
    if (CMenu* menu = GetMenu()) menu->ModifyMenu(ID_ZOOM, MF_ENABLED, ID_ZOOM, "&Zoom out to original size\tF8");
    zoomed = true;
    redraw_needed = true;
    RepaintNow();
}

void CPlotFrame::OnRButtonUp(UINT flags, CPoint point)
{
    CPlotApp& app = plot_app();
    plot_settings& ps = *app.settings;
    // The right button has two jobs: it zooms out, unless a coordinates file is active, when it
    // records the point under the pointer instead.
    if (!ps.letter_file_active) {
        OnZoomOut();
        return;
    }
    // digitising into the -$ coordinates file
    if (!app.drawing_ready || (calls_drawn != 1 && calls_drawn != 2)) return;
    if (point.x < map_rect.left || point.x > map_rect.right || point.y < map_rect.top || point.y > map_rect.bottom ||
        map_rect.right <= map_rect.left || map_rect.bottom <= map_rect.top)
        return;
    double x, y;
    ToWorld(POINT{point.x, point.y}, x, y);
    if (map.grid) {
        double value, cx = x, cy = y;
        // The result is ignored on purpose: a cell without data is recorded as well. On a grid the
        // point written is the cell's corner, not the exact pointer position.
        GridValueAt(x, y, value, cx, cy);
        x = cx;
        y = cy;
    }
    std::FILE* f = std::fopen(FileNameToOs(ps.letter_file_name).SystemChars(), "a");
    if (!f) {
        // the file has gone or became unwritable: say so instead of losing the point silently
        app.show_message(format_text("Cannot open %s\n", ps.letter_file_name.c_str()));
        return;
    }
    // Shift puts a letter on a line of its own before the point and moves on to the next one:
    // after C comes D. The file is opened and closed for each point, so the points already taken
    // are on disk.
    if (flags & MK_SHIFT) std::fprintf(f, "%c\n", ps.next_letter++);
    std::fprintf(f, "%g %g\n", x, y);
    std::fclose(f);
}

void CPlotFrame::OnZoomOut()
{
    // The Statistics window is closed even when there is no zoom to undo.
    CloseStatistics();
    if (!zoomed) return;
    plot_app().settings->app.zoom_shown = false;
    if (CMenu* menu = GetMenu()) menu->ModifyMenu(ID_ZOOM, MF_GRAYED, ID_ZOOM, "Zoom in with left mouse button!");
    zoomed = false;
    redraw_needed = true;
    RepaintNow();
}

void CPlotFrame::OnMapInfo()
{
    CPlotApp& app = plot_app();
    if (!map.grid) return;
    CloseStatistics();
    const map_settings& m = map.map;
    if (!m.data_box_set) {
        app.show_message("The map shows no cells with values.");
        return;
    }
    std::string text = format_text("Min. and Max. coordinates with values:\n%g,%g - %g,%g", m.data_x1, m.data_y1,
                                   m.data_x2, m.data_y2);
    if (!app.settings->zoom_allowed) {
        app.show_message(text);
        return;
    }
    text += "\nZoom map to this coordinates?";
    if (MessageBox(text, "Map Info", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    application_state& st = app.settings->app;
    st.zoom_x1 = m.data_x1;
    st.zoom_y1 = m.data_y1;
    // One cell is added so that the last column and row with values lie inside the zoom window:
    // data_x2 = 1100 with cells of 25 zooms to 1125. The values are copied out before RepaintNow,
    // whose Redraw saves the map anew.
    st.zoom_x2 = m.data_x2 + m.cell_width;
    st.zoom_y2 = m.data_y2 + m.cell_height;
    st.zoom_shown = true;
    zoomed = true;
    redraw_needed = true;
    RepaintNow();
}

// Runs the frequency analysis for the main window's map, or for the job file in a job, with a
// progress window on screen. It leaves its result to be drawn by the Statistics window; the
// callers decide whether one is opened.
void CPlotFrame::RunDistribution(bool cumulative, bool percentiles)
{
    CPlotApp& app = plot_app();
    plot_settings& ps = *app.settings;
    // Set on the first run and kept from then on. The Statistics window shows this name in its
    // title.
    if (analysed_file.empty()) analysed_file = job_drawing ? ps.job_file_name : map.map.file_name;
    map.restore(ps);
    CFreqDistDlg progress(this, "", "");
    progress.Create();
    progress.ShowWindow(SW_SHOW);
    // The callback holds a reference to the local dialog. It is therefore taken out of the shared
    // settings before the dialog goes, also when a plot_error is passed on.
    ps.app.progress = [&progress](const std::string& left, const std::string& right, int percent) {
        progress.Progress(left, right, percent);
    };
    try {
        run_frequency_distribution(ps, map.settings_lines, cumulative, percentiles,
                                   job_drawing ? analysed_file : std::string());
    } catch (const plot_error& e) {
        ps.app.progress = nullptr;
        progress.DestroyWindow();
        throw;
    }
    ps.app.progress = nullptr;
    progress.DestroyWindow();
}

void CPlotFrame::OnClassDistribution()
{
    CPlotApp& app = plot_app();
    if (!app.drawing_ready || !(map.grid || job_drawing)) return;
    const busy_cursor busy(app);
    CloseStatistics();
    // The command belongs to the main window, so no handler of the old Statistics window is the
    // caller and its object need not wait for the next close.
    m_retiredStatistics.reset();
    // The analysis comes before the window is made: an exception then leaves no empty Statistics
    // window behind.
    RunDistribution(cumulative_next, false);
    const bool cumulative = cumulative_next;
    statistics = std::make_unique<CStatisticsFrame>(this);
    RECT c;
    GetClientRect(&c);
    ClientToScreen(&c);
    client_on_screen = c;
    const double w = c.right - c.left, h = c.bottom - c.top;
    // For a single map the window covers the lower right quarter, so part of the map stays
    // visible. For a job it is centred, at half the size for the cumulative curve and at 0.8
    // otherwise. A client area of 1000 by 800 at 100,100 gives a map's window the corner 600,500
    // and the size 500 by 400.
    const double a = !job_drawing ? 0.5 : cumulative ? 0.25 : 0.1;
    const double b = !job_drawing ? 0.5 : cumulative ? 0.5 : 0.8;
    statistics->MoveWindow(static_cast<int>(c.left + w * a), static_cast<int>(c.top + h * a), static_cast<int>(w * b),
                           static_cast<int>(h * b));
    statistics->ShowWindow(SW_SHOW);
    statistics->UpdateWindow();
    statistics->SetFocus();
}

// Passes its choice to OnClassDistribution through a member, since a command handler takes no
// arguments. The flag is cleared after an exception too, or the next plain class distribution
// would come out cumulative.
void CPlotFrame::OnCumulativeDistribution()
{
    cumulative_next = true;
    try {
        OnClassDistribution();
    } catch (...) {
        cumulative_next = false;
        throw;
    }
    cumulative_next = false;
}

void CPlotFrame::OnPercentiles()
{
    // The key still works when PruneMenu has removed the menu entry, so the empty list is tested
    // here as well.
    if (map.percentiles.empty()) return;
    CloseStatistics();
    RunDistribution(true, true);
}

void CPlotFrame::OnEditSettings()
{
    CloseStatistics();
    // A chart without a map has no chart object, so the dialog gets an empty one to fill.
    if (!chart) chart = std::make_unique<CChartObject>();
    CChartDataDlg dialog(this);
    if (dialog.AskChartData(*chart) == IDOK) {
        // Without classes there is nothing to write to winmenu.set. The chart is redrawn all the
        // same, and for a map Redraw then builds a new object from what it drew.
        if (chart->classes.empty()) chart.reset();
        redraw_needed = true;
        write_chart_settings = chart != nullptr;
        RepaintNow();
    }
}

void CPlotFrame::OnShowPalette()
{
    CColorBoxDlg dialog(this, 1);
    dialog.DoModal();
}

void CPlotFrame::OnPostScriptFile()
{
    plot_app().layer.target_window = 1;
    CPostScriptFileDlg dialog(this);
    dialog.DoModal();
    SetFocus();
}

void CPlotFrame::OnAbout()
{
    CAboutDlg dialog(this);
    dialog.DoModal();
}

void CPlotFrame::OnHelp()
{
    const std::string name = plot_app().settings_folder + "/plotwell.hlp";
    std::FILE* f = open_named_file(name, "rb");
    if (!f) {
        plot_app().show_message(format_text("Cannot open %s\n", name.c_str()));
        return;
    }
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    CHelpViewerDlg viewer(this, text);
    viewer.DoModal();
}

void CPlotFrame::OnClose()
{
    // Closing can be asked for more than once, by the user and by a paint that failed. The scratch
    // file, the drawing objects and the window are dealt with the first time.
    if (closed) return;
    closed = true;
    CPlotApp& app = plot_app();
    if (!app.scratch_file_name.empty()) ::unlink(FileNameToOs(app.scratch_file_name).SystemChars());
    CloseStatistics();
    if (m_memDC) {
        // A pen or brush cannot be deleted while a context has it selected, so neutral ones take
        // their place in the memory context first. The context must also still exist while the
        // drawing objects are freed, which is why ReleaseBitmap comes after that.
        SelectObject(m_memDC, app.layer.neutral_brush);
        SelectObject(m_memDC, app.layer.neutral_pen);
    }
    app.layer.mirror_dc = m_memDC;
    app.layer.delete_drawing_objects();
    app.layer.mirror_dc = nullptr;
    ReleaseBitmap();
    DestroyWindow();
}

} // namespace plotwell

// ---------------------------------------------------------------- the Statistics window

namespace plotwell {

namespace {
// This window has command numbers of its own, so the same keys reach its own handlers. Its menu is
// not pruned; just the zoom entry changes, between a greyed hint and a command.
const std::vector<POPUPMENU>& statistics_menu()
{
    static const std::vector<POPUPMENU> menu = {
        {"&File",
         {{ID_STAT_PRINT, "&Print \tCtrl+P", 0}, {ID_STAT_POSTSCRIPT_FILE, "&Create Postscript File\tF5", 0},
          {ID_STAT_OUTPUT_FILE, "Create &Output File\tF6", 0}, {ID_STAT_EXIT, "E&xit \tESC", 0}}},
        {"&Edit", {{ID_STAT_ZOOM, "Zoom in with left mouse button\tF8", MF_GRAYED}}},
    };
    return menu;
}

const std::vector<ACCELERATOR>& statistics_accelerators()
{
    static const std::vector<ACCELERATOR> keys = {
        {"Ctrl+P", ID_STAT_PRINT}, {"F5", ID_STAT_POSTSCRIPT_FILE}, {"F6", ID_STAT_OUTPUT_FILE}, {"Esc", ID_STAT_EXIT},
        {"F8", ID_STAT_ZOOM},
    };
    return keys;
}
} // namespace

BEGIN_MESSAGE_MAP(CStatisticsFrame, CFrameWnd)
    ON_COMMAND(ID_STAT_PRINT, OnPrint)
    ON_COMMAND(ID_STAT_POSTSCRIPT_FILE, OnPostScriptFile)
    ON_COMMAND(ID_STAT_OUTPUT_FILE, OnOutputFile)
    ON_COMMAND(ID_STAT_EXIT, OnClose)
    ON_COMMAND(ID_STAT_ZOOM, OnZoomOut)
END_MESSAGE_MAP()

CStatisticsFrame::CStatisticsFrame(CPlotFrame* main) : m_main(main)
{
    Create("Statistics", statistics_menu(), statistics_accelerators());
}

CStatisticsFrame::~CStatisticsFrame() = default;

// Lends the shared zoom fields and view kind to this window for one drawing and then puts the main
// window's values back. render() turns a plot_error into false, so they are put back after a
// failed drawing as well.
bool CStatisticsFrame::RenderDistribution()
{
    CPlotApp& app = plot_app();
    plot_settings& ps = *app.settings;
    application_state& st = ps.app;
    // this window's zoom in place of the main window's for the one drawing
    const bool shown = st.zoom_shown;
    const double x1 = st.zoom_x1, y1 = st.zoom_y1, x2 = st.zoom_x2, y2 = st.zoom_y2;
    st.zoom_shown = zoomed;
    st.zoom_x1 = zoom_x1;
    st.zoom_y1 = zoom_y1;
    st.zoom_x2 = zoom_x2;
    st.zoom_y2 = zoom_y2;
    const int view = st.view_kind;
    st.view_kind = 2;
    const bool drawn = app.render();
    st.view_kind = view;
    st.zoom_shown = shown;
    st.zoom_x1 = x1;
    st.zoom_y1 = y1;
    st.zoom_x2 = x2;
    st.zoom_y2 = y2;
    // the distribution drawing overwrote the map of the main window's drawing
    m_main->map.restore(ps);
    return drawn;
}

// There is no off-screen copy here: a paint that is not skipped draws the distribution anew. What
// it sets in the layer is for this one drawing.
void CStatisticsFrame::OnPaint()
{
    CPlotApp& app = plot_app();
    CPaintDC dc(this);
    // The flag of a message box keeps the repaint after the box from drawing again; a window that
    // has not drawn yet draws all the same, or it would stay blank until something repaints it.
    if (app.skip_next_paint) {
        app.skip_next_paint = false;
        if (drawn) return;
    }
    if (!app.drawing_ready) return;
    plot_graphics& gr = app.layer;
    RECT r;
    GetClientRect(&r);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    SetBkMode(dc, TRANSPARENT);
    gr.draw_dc = dc;
    // Without this the distribution would also be drawn into the main window's off-screen bitmap,
    // which later paints of that window copy to the screen.
    gr.mirror_dc = nullptr;
    gr.target_window = 2;
    gr.printing = gr.exporting = false;
    gr.drawing_rect = r;
    app.drawing_resolution = r.right / 11;
    application_state& st = app.settings->app;
    st.printing = st.exporting = st.metafile = false;
    st.dots_per_inch = app.drawing_resolution;
    st.extra_arguments.clear();
    ++paint_count;
    const bool rendered = RenderDistribution();
    gr.draw_dc = nullptr;
    gr.target_window = 1;
    if (!rendered) {
        // The object outlives this call: CloseStatistics keeps it as the retired window, so
        // returning from the handler is still valid.
        OnClose();
        return;
    }
    const plot_settings& ps = *app.settings;
    world_x1 = ps.x_axis.min;
    world_x2 = ps.x_axis.max;
    world_y1 = ps.y1_axis.min;
    world_y2 = ps.y1_axis.max;
    // the frame of the (last) graph drawn: its place in the graph region, the region on the page
    const double b = ps.draw_box ? ps.title_block_height : 0;
    // Two steps lead from the frame to the page: scale it within its graph region, then shift it
    // by the viewport, and upwards also by the title block when a box is drawn. With viewport 10,
    // frame_left 20, width 60 and scale 0.5, the frame runs from 20 to 50 percent, or pixels 160
    // to 400 of 800.
    const double x1 = ps.viewport_x1 + ps.state.frame_left * ps.state.region_scale_x;
    const double x2 = x1 + ps.state.frame_width * ps.state.region_scale_x;
    const double y1 = ps.viewport_y1 + b + ps.state.frame_bottom * ps.state.region_scale_y;
    const double y2 = ps.viewport_y1 + b + ps.state.frame_top * ps.state.region_scale_y;
    graph_rect = RECT{static_cast<LONG>(x1 * r.right / 100.0), static_cast<LONG>(r.bottom - y2 * r.bottom / 100.0),
                      static_cast<LONG>(x2 * r.right / 100.0), static_cast<LONG>(r.bottom - y1 * r.bottom / 100.0)};
    drawn = true;
    m_title = "Statistics " + analysed_name();
    SetWindowText(m_title);
}

std::string CStatisticsFrame::analysed_name() const { return m_main->analysed_file; }

// The focus goes back first, while this window still exists. CloseStatistics then destroys the
// window but keeps the object until later, so this handler can finish.
void CStatisticsFrame::OnClose()
{
    // The main window owns this window: it destroys it and lets go of it.
    CPlotFrame* main = m_main;
    main->SetFocus();
    main->CloseStatistics();
}

void CStatisticsFrame::ToWorld(POINT p, double& x, double& y) const
{
    const RECT& r = graph_rect;
    // A frame with no width or height counts as one pixel, so callers need no test before the
    // division. The result is a double, which keeps the fractions of a pixel step.
    const double w = std::max<LONG>(r.right - r.left, 1), h = std::max<LONG>(r.bottom - r.top, 1);
    x = world_x1 + (p.x - r.left) / w * (world_x2 - world_x1);
    y = world_y2 - (p.y - r.top) / h * (world_y2 - world_y1);
}

void CStatisticsFrame::DrawDragRect()
{
    HDC dc = GetDC();
    RECT r{std::min(m_dragStart.x, m_dragEnd.x), std::min(m_dragStart.y, m_dragEnd.y), std::max(m_dragStart.x, m_dragEnd.x),
           std::max(m_dragStart.y, m_dragEnd.y)};
    DrawFocusRect(dc, &r);
    ReleaseDC(dc);
}

void CStatisticsFrame::OnLButtonDown(UINT, CPoint point)
{
    if (!plot_app().drawing_ready || !plot_app().settings->zoom_allowed) return;
    // Unlike in the main window, the ends of the drag are not held inside the frame, so a zoom may
    // reach past the present axis range.
    m_dragStart = m_dragEnd = POINT{point.x, point.y};
    m_tracking = true;
}

void CStatisticsFrame::OnMouseMove(UINT flags, CPoint point)
{
    if (!plot_app().drawing_ready || !drawn) return;
    if (m_tracking && (flags & MK_LBUTTON)) {
        DrawDragRect();
        m_dragEnd = POINT{point.x, point.y};
        DrawDragRect();
    }
    // like the main window's: the graph's coordinates inside its frame, the plain title outside
    const RECT& g = graph_rect;
    if (point.x < g.left || point.x > g.right || point.y < g.top || point.y > g.bottom) {
        SetWindowText(m_title);
        return;
    }
    double x, y;
    ToWorld(POINT{point.x, point.y}, x, y);
    SetWindowText(format_text("%s x: %g y: %g", m_title.c_str(), x, y));
}

void CStatisticsFrame::OnLButtonUp(UINT, CPoint point)
{
    if (!m_tracking) return;
    m_tracking = false;
    m_dragEnd = POINT{point.x, point.y};
    if (m_dragEnd.x == m_dragStart.x || m_dragEnd.y == m_dragStart.y) return;
    double x1, y1, x2, y2;
    ToWorld(m_dragStart, x1, y1);
    ToWorld(m_dragEnd, x2, y2);
    // The range stays in this window's own fields. RenderDistribution copies it to the shared
    // state for its drawing alone, so the main window's zoom is not changed.
    zoom_x1 = std::min(x1, x2);
    zoom_x2 = std::max(x1, x2);
    zoom_y1 = std::min(y1, y2);
    zoom_y2 = std::max(y1, y2);
    zoomed = true;
    if (CMenu* menu = GetMenu()) menu->ModifyMenu(ID_STAT_ZOOM, MF_ENABLED, ID_STAT_ZOOM, "&Zoom out to original size\tF8");
    Invalidate();
    UpdateWindow();
}

void CStatisticsFrame::OnRButtonUp(UINT, CPoint) { OnZoomOut(); }

void CStatisticsFrame::OnZoomOut()
{
    if (!zoomed) return;
    zoomed = false;
    if (CMenu* menu = GetMenu()) menu->ModifyMenu(ID_STAT_ZOOM, MF_GRAYED, ID_STAT_ZOOM, "Zoom in with left mouse button!");
    Invalidate();
    UpdateWindow();
}

void CStatisticsFrame::OnPrint()
{
    if (!plot_app().drawing_ready) return;
    std::string failure;
    if (print_chart(this, 2, &failure) == 0) MessageBox(print_failure_text(failure), "Chart", MB_OK | MB_ICONWARNING);
    // Printing draws the distribution through the shared settings, so the main window's map is put
    // back whether or not it succeeded.
    m_main->map.restore(*plot_app().settings);
}

void CStatisticsFrame::OnPostScriptFile()
{
    if (!plot_app().drawing_ready) return;
    plot_app().layer.target_window = 2;
    CPostScriptFileDlg dialog(this);
    dialog.DoModal();
    // The dialog works on the window named by target_window. It goes back to 1 once the dialog has
    // closed, as the main window is the normal target.
    plot_app().layer.target_window = 1;
    m_main->map.restore(*plot_app().settings);
    SetFocus();
}

void CStatisticsFrame::OnOutputFile()
{
    // The 0 selects the Statistics chart. As after printing, the target window and the main
    // window's map are put back afterwards.
    export_chart(this, 0);
    plot_app().layer.target_window = 1;
    m_main->map.restore(*plot_app().settings);
}

} // namespace plotwell
