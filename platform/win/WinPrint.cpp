// Printer device contexts over QPrinter.
#include "platform/win/WinPrint.h"
#include "platform/rtl/System.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstring>
#include <map>
#include <memory>

namespace {
// One printer context with everything it draws through, kept in Jobs() under the address of its
// DeviceContext, which is the HDC callers hold. CreatePrinterDC builds the job, StartDoc begins
// the painter on the printer, StartPage and EndPage bracket the pages, and EndDoc or AbortDoc ends
// the painter. Members are destroyed in reverse order, so the context goes before the painter it
// draws with, and the painter before its printer.
struct PrinterJob {
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    std::unique_ptr<DeviceContext> dc;
    bool started = false;
    bool pageOpen = false;
    int pages = 0;
    bool pdf = false;
};

std::map<HDC, std::unique_ptr<PrinterJob>>& Jobs()
{
    static std::map<HDC, std::unique_ptr<PrinterJob>> jobs;
    return jobs;
}

PrinterJob* JobOf(HDC dc)
{
    auto it = Jobs().find(dc);
    return it == Jobs().end() ? nullptr : it->second.get();
}

std::function<PRINTDLG_RESULT(const DEVMODE*)>& Hook()
{
    static std::function<PRINTDLG_RESULT(const DEVMODE*)> hook;
    return hook;
}

// Without a mode the printer keeps its settings. Orientations other than landscape become
// portrait, and colour values other than monochrome become colour.
void Apply(QPrinter& printer, const DEVMODE* mode)
{
    if (!mode) return;
    printer.setPageOrientation(mode->dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setColorMode(mode->dmColor == DMCOLOR_MONOCHROME ? QPrinter::GrayScale : QPrinter::Color);
    if (mode->dmCopies > 1) printer.setCopyCount(mode->dmCopies);
}

// The printable area in device pixels. It depends on resolution, paper and orientation, so those
// must be set before the result is used.
QSize PageSize(const QPrinter& printer)
{
    const QRect r = printer.pageLayout().paintRectPixels(printer.resolution());
    return r.size();
}
} // namespace

HDC CreatePrinterDC(const std::string& device, const DEVMODE* mode)
{
    auto job = std::make_unique<PrinterJob>();
    // The prefix counts only at the very start of the name; "PDF:" with no path after it gives
    // null.
    if (device.rfind("PDF:", 0) == 0) {
        if (device.size() <= 4) return nullptr;
        job->printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        job->printer->setOutputFormat(QPrinter::PdfFormat);
        // the file by the system's name (one named beyond the code page is "?" inside)
        job->printer->setOutputFileName(QString::fromStdString(FileNameToOs(device.substr(4)).SystemBytes()));
        job->pdf = true;
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(ToQString(device));
        if (info.isNull()) return nullptr;
        job->printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    }
    job->printer->setResolution(300);
    job->printer->setPageSize(QPageSize(QPageSize::A4));
    job->printer->setFullPage(false);
    Apply(*job->printer, mode);
    // This must follow Apply, because landscape swaps the width and height measured here. The
    // context keeps the painter's address, which stays valid when the job moves into the map,
    // since only the owning pointer moves.
    job->dc = std::make_unique<DeviceContext>(&job->painter, PageSize(*job->printer));
    HDC dc = job->dc.get();
    Jobs()[dc] = std::move(job);
    return dc;
}

BOOL DeletePrinterDC(HDC dc)
{
    PrinterJob* job = JobOf(dc);
    if (!job) return FALSE;
    // Deleting the context in the middle of a document ends the painting first, while the printer
    // still exists.
    if (job->painter.isActive()) job->painter.end();
    job->dc.reset();
    Jobs().erase(dc);
    return TRUE;
}

bool IsPrinterDC(HDC dc) { return JobOf(dc) != nullptr; }

int GetPrinterDeviceCaps(HDC dc, int index)
{
    PrinterJob* job = JobOf(dc);
    if (!job) return GetDeviceCaps(dc, index);
    const QPrinter& p = *job->printer;
    const QSize size = PageSize(p);
    const QRect full = p.pageLayout().fullRectPixels(p.resolution());
    const QRect paint = p.pageLayout().paintRectPixels(p.resolution());
    switch (index) {
    case LOGPIXELSX: case LOGPIXELSY: return p.resolution();
    case HORZRES: return size.width();
    case VERTRES: return size.height();
    case PHYSICALWIDTH: return full.width();
    case PHYSICALHEIGHT: return full.height();
    case PHYSICALOFFSETX: return paint.left();
    case PHYSICALOFFSETY: return paint.top();
    // Pixels to whole millimetres, rounded down: 2400 pixels at 300 per inch are 203.2, so 203.
    case HORZSIZE: return int(size.width() * 25.4 / p.resolution());
    case VERTSIZE: return int(size.height() * 25.4 / p.resolution());
    case BITSPIXEL: return p.colorMode() == QPrinter::GrayScale ? 1 : 24;
    case NUMCOLORS: return p.colorMode() == QPrinter::GrayScale ? 2 : -1;
    default: return GetDeviceCaps(dc, index);
    }
}

int StartDoc(HDC dc, const DOCINFO* info)
{
    PrinterJob* job = JobOf(dc);
    if (!job || job->started) return 0;
    // The name has to be set before the painter begins, as that starts the print job.
    if (info && info->lpszDocName) job->printer->setDocName(ToQString(info->lpszDocName));
    // On failure the job stays unstarted, so StartDoc may be called again.
    if (!job->painter.begin(job->printer.get())) return 0;
    job->started = true;
    return 1;
}

int StartPage(HDC dc)
{
    PrinterJob* job = JobOf(dc);
    if (!job || !job->started || job->pageOpen) return 0;
    // Beginning the painter already opens the first page, so a break is needed only once a page
    // has been finished: a new context printing three pages breaks twice, and no blank page trails
    // the last.
    if (job->pages > 0 && !job->printer->newPage()) return 0;
    job->pageOpen = true;
    return 1;
}

int EndPage(HDC dc)
{
    PrinterJob* job = JobOf(dc);
    if (!job || !job->pageOpen) return 0;
    job->pageOpen = false;
    ++job->pages;
    return 1;
}

int EndDoc(HDC dc)
{
    PrinterJob* job = JobOf(dc);
    if (!job || !job->started) return 0;
    job->started = false;
    return job->painter.end() ? 1 : 0;
}

int AbortDoc(HDC dc)
{
    PrinterJob* job = JobOf(dc);
    if (!job) return 0;
    if (job->painter.isActive()) job->painter.end();
    job->printer->abort();
    job->started = false;
    return 1;
}

int SetAbortProc(HDC dc, ABORTPROC) { return JobOf(dc) ? 1 : 0; }

std::string GetDefaultPrinterName()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return info.isNull() ? std::string() : FromQString(info.printerName());
}

void SetPrintDlgHook(std::function<PRINTDLG_RESULT(const DEVMODE*)> hook) { Hook() = std::move(hook); }

PRINTDLG_RESULT PrintDlg(HWND owner, const DEVMODE* initial)
{
    // An installed hook answers even without an application object, and receives the initial mode
    // as given, possibly null.
    if (Hook()) return Hook()(initial);
    PRINTDLG_RESULT result;
    // Widget dialogs need a QApplication; without one the result stays not ok, as if cancelled.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return result;
    // This printer only carries settings into and out of the dialog; nothing is printed on it.
    QPrinter printer(QPrinter::HighResolution);
    Apply(printer, initial);
    QPrintDialog dialog(&printer, owner);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setMinMax(1, 1);
    if (dialog.exec() != QDialog::Accepted) return result;
    result.ok = true;
    // Copied first, so that the dialog's choices below overwrite the caller's values and the
    // remaining fields survive.
    if (initial) result.mode = *initial;
    // A PDF choice is returned in the prefixed form that CreatePrinterDC recognises.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        result.device = "PDF:" + FromQString(printer.outputFileName());
    else
        result.device = FromQString(printer.printerName());
    // The record holds at most 31 bytes of the name; result.device keeps it whole.
    std::strncpy(result.mode.dmDeviceName, result.device.c_str(), sizeof result.mode.dmDeviceName - 1);
    result.mode.dmOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    result.mode.dmColor = printer.colorMode() == QPrinter::GrayScale ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
    return result;
}
