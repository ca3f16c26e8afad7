// The window program's part of the application object.
#include "plotwell/app/window_app.h"

#include "plotwell/app/plot_frame.h"

namespace plotwell {

CPlotWindowApp::CPlotWindowApp() = default;

CPlotWindowApp::~CPlotWindowApp() { frame.reset(); }

void CPlotWindowApp::create_window()
{
    frame = std::make_unique<CPlotFrame>();
    m_pMainWnd = frame.get();
}

void CPlotWindowApp::print_from_window() { frame->OnPrint(); }

void CPlotWindowApp::show_window() { frame->ShowFrame(geometry, minimised, m_nCmdShow); }

void CPlotWindowApp::close_window() { frame->OnClose(); }

void CPlotWindowApp::message_box(const std::string& text)
{
    ::MessageBox(nullptr, text, "Message", MB_OK | MB_ICONWARNING);
}

} // namespace plotwell
