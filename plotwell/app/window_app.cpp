// The window program's part of the application object.
#include "plotwell/app/window_app.h"

#include "plotwell/app/plot_frame.h"
#include "platform/win/WinCursor.h"

namespace plotwell {

CPlotWindowApp::CPlotWindowApp() = default;

CPlotWindowApp::~CPlotWindowApp() { frame.reset(); }

void CPlotWindowApp::create_window()
{
    frame = std::make_unique<CPlotFrame>();
    m_pMainWnd = frame.get();
    // The cursors of the drawings and of the map read-out (the map's cursor is a cross-hair).
    wait_cursor = LoadCursor(nullptr, IDC_WAIT);
    map_cursor = LoadCursor(nullptr, IDC_CROSS);
    arrow_cursor = LoadCursor(nullptr, IDC_ARROW);
}

busy_cursor::busy_cursor(const CPlotApp& app) : arrow_(app.arrow_cursor)
{
    if (app.wait_cursor) SetCursor(app.wait_cursor);
}

busy_cursor::~busy_cursor()
{
    if (arrow_) SetCursor(arrow_);
}

void CPlotWindowApp::print_from_window() { frame->OnPrint(); }

void CPlotWindowApp::show_window() { frame->ShowFrame(geometry, minimised, m_nCmdShow); }

void CPlotWindowApp::close_window() { frame->OnClose(); }

void CPlotWindowApp::message_box(const std::string& text)
{
    // (the box shows the arrow, also when it comes in the middle of a drawing, which gets its
    // hourglass back after it)
    const HCURSOR shown = arrow_cursor ? SetCursor(arrow_cursor) : nullptr;
    ::MessageBox(nullptr, text, "Message", MB_OK | MB_ICONWARNING);
    if (shown) SetCursor(shown);
}

} // namespace plotwell
