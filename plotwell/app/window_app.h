#pragma once
// plotwell's window program: the application object of CPlotApp with the main window, printing
// and the message boxes. plotwell starts it (plotwell_window, beside it) for every run that is not
// a picture export.
#include "plotwell/app/plot_app.h"
#include "platform/mfc/AfxWin.h"

#include <memory>

namespace plotwell {

class CPlotFrame;

// The hourglass from here until the scope ends, then the arrow, also when it ends with an
// exception; nothing where the cursors were not loaded.
class busy_cursor {
public:
    explicit busy_cursor(const CPlotApp& app);
    ~busy_cursor();
    busy_cursor(const busy_cursor&) = delete;
    busy_cursor& operator=(const busy_cursor&) = delete;

private:
    HCURSOR arrow_;
};

class CPlotWindowApp : public CWinApp, public CPlotApp {
public:
    CPlotWindowApp();
    ~CPlotWindowApp() override;
    BOOL InitInstance() override { return CPlotApp::InitInstance(); }
    int ExitInstance() override { return exit_status; }
    void HandleException(const std::exception& e) override { CPlotApp::HandleException(e); }

    // The main window, owned by the program: it goes (with the device contexts it keeps) before the
    // drawing layer, which frees what those contexts held.
    std::unique_ptr<CPlotFrame> frame;

protected:
    bool has_window() const override { return frame != nullptr; }
    void create_window() override;
    void print_from_window() override;
    void show_window() override;
    void close_window() override;
    void message_box(const std::string& text) override;
};

} // namespace plotwell
