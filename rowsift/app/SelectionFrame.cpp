#include "rowsift/app/SelectionFrame.h"

#include "platform/win/WinLook.h"
#include "rowsift/app/SelectionWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The client area: three texts centred at half the width, with their baselines at 12/36,
// 22/36 and 32/36 of the height, green (28, 188, 28) on the window colour, opaque so that a
// new counter covers the old one.
class SelectionCanvas : public QWidget {
public:
    explicit SelectionCanvas(QWidget* parent) : QWidget(parent) { setAutoFillBackground(true); }

    bool showTexts = false;
    QString count = QStringLiteral("0");

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!showTexts)
            return;
        QPainter painter(this);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(palette().color(QPalette::Window));
        painter.setPen(QColor(28, 188, 28));
        const int w = width();
        const int h = height();
        const QFontMetrics metrics(font());
        auto centred = [&](const QString& text, int baseline) {
            painter.drawText(w / 2 - metrics.horizontalAdvance(text) / 2, baseline, text);
        };
        centred(QStringLiteral("Running data selection; please wait"), h * 12 / 36);
        centred(QStringLiteral("Number of data selected:"), h * 22 / 36);
        centred(count, h * 32 / 36);
    }
};

CSelectionFrame::CSelectionFrame() : canvas_(new SelectionCanvas(this))
{
    setWindowTitle(QStringLiteral("Data selection"));
    setCentralWidget(canvas_);
    // "MainMenu": its one item has no handler, so it stays disabled (the about box never opens).
    QAction* about = menuBar()->addAction(QStringLiteral("&About rowsift...\tF1"));
    about->setShortcut(QKeySequence(Qt::Key_F1));
    about->setEnabled(false);
}

void CSelectionFrame::PlaceOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int w = area.width();
    const int h = area.height();
    setGeometry(static_cast<int>(0.25 * w), static_cast<int>(0.3 * h), static_cast<int>(0.5 * w),
                static_cast<int>(0.2 * h));
}

void CSelectionFrame::BeginSelection(long count)
{
    running_ = true;
    canvas_->showTexts = true;
    canvas_->count = QString::number(count);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    canvas_->update();
    Refresh();
}

void CSelectionFrame::ShowCount(long count)
{
    canvas_->count = QString::number(count);
    canvas_->update();
}

void CSelectionFrame::Refresh()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSelectionFrame::EndSelection()
{
    if (!running_)
        return;
    running_ = false;
    QGuiApplication::restoreOverrideCursor();
}

void CSelectionFrame::closeEvent(QCloseEvent* event)
{
    // The selection runs once and ends the program; closing meanwhile would lose the output.
    if (running_)
        event->ignore();
    else
        event->accept();
}

namespace {

QString SelectionFrameText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The window and the boxes of one run, on the thread that made them (the program's main thread).
class CSelectionFrameWindow : public CSelectionWindow {
public:
    CSelectionFrameWindow(int* argc, char** argv) : app_(*argc, argv)
    {
        // The toolkit takes the user's locale; numbers are written in the C locale.
        std::setlocale(LC_NUMERIC, "C");
        // the fonts every program of the system shows, from the one mapping of font names
        ApplyStandardFonts();
    }
    ~CSelectionFrameWindow() override { delete frame_; }

    void FollowSelection(const std::atomic<long>& count) override
    {
        frame_ = new CSelectionFrame;
        frame_->PlaceOnScreen();
        frame_->show();
        // A window that comes up while the run goes on shows its count at once.
        long shown = count.load(std::memory_order_relaxed);
        frame_->BeginSelection(shown);
        QEventLoop loop;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            const long now = count.load(std::memory_order_relaxed);
            if (now != shown) {
                shown = now;
                frame_->ShowCount(now);
            }
            if (finished_.load())
                loop.quit();
        });
        timer.start(100);
        // A Finish before this point has set the flag; one after it wakes the loop.
        loop_ = &loop;
        if (!finished_.load())
            loop.exec();
        loop_ = nullptr;
        // The window stays until the program ends: behind the boxes of a fatal error, as during the
        // run.
        frame_->EndSelection();
    }

    void Finish() override
    {
        finished_.store(true);
        // Run by the main thread's queue, where the loop is.
        QMetaObject::invokeMethod(
            &waker_,
            [this] {
                if (loop_)
                    loop_->quit();
            },
            Qt::QueuedConnection);
    }

    void ShowMessage(const std::string& text) override
    {
        QMessageBox::warning(frame_, QStringLiteral("Message"), SelectionFrameText(text));
    }

    void ShowExitBox(const std::string& text) override
    {
        QMessageBox::critical(nullptr, QStringLiteral("rowsift"), SelectionFrameText(text));
    }

private:
    QApplication app_;
    CSelectionFrame* frame_ = nullptr;
    QObject waker_;
    QEventLoop* loop_ = nullptr;
    std::atomic<bool> finished_{false};
};

bool SelectionFrameBatchUse()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* no_box = std::getenv("ROWSIFT_NO_MESSAGE_BOX");
    return (no_box && *no_box && std::strcmp(no_box, "0") != 0) ||
           (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0));
}

} // namespace

extern "C" __attribute__((visibility("default"))) CSelectionWindow* RowsiftMakeSelectionWindow(int* argc, char** argv)
{
    // In batch use standard error carries only rowsift's own messages.
    if (SelectionFrameBatchUse())
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtFatalMsg || type == QtCriticalMsg)
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        });
    return new CSelectionFrameWindow(argc, argv);
}
