// drawport: the program's entry and the window that hosts the main window procedure.
#include "drawport/drawport_window.h"

#include "platform/framework/Forms.h"
#include "platform/rtl/System.h"
#include "platform/win/WinLook.h"
#include "platform/win/WinWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

namespace {

class TCanvasWidget : public QWidget {
public:
    explicit TCanvasWidget(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(100, 60);
        // while a picture is drawn from the event loop, its foot says so
        note_ = new QLabel(QStringLiteral("Drawing the picture ..."), this);
        note_->setObjectName(QStringLiteral("drawingNote"));
        note_->setStyleSheet(QStringLiteral("background: #FFFFE1; border: 1px solid #787878; padding: 4px;"));
        note_->hide();
    }
    ~TCanvasWidget() override { SetEnhMetaFilePlayYield(nullptr); }
    HWND window = nullptr;
    // The program changed what the window shows: the next paint draws the picture again. Changed
    // while the picture is drawn (the window took another size, a zoom), that drawing stops and
    // the picture is drawn again after it.
    void Changed()
    {
        if (playing_) {
            stop_ = true;
            return;
        }
        drawn_ = QImage();
        update();
    }
    bool Playing() const { return playing_; }
    // The next paint shows the picture as last drawn whole, without drawing it again (a copy of
    // the window taken once it is drawn: a picture at its original size is drawn again by each
    // paint, and a slow one would be copied half drawn, under the note that it is being drawn).
    void KeepDrawn()
    {
        if (!drawn_.isNull())
            fresh_ = true;
    }
    // Whether the picture is drawn as the window shows it now (no drawing under way or due).
    bool Settled() const { return !playing_ && !due_ && !drawn_.isNull() && drawn_.size() == size(); }
    // Runs `action` at once, or, while the picture is drawn, stops the drawing and runs it after:
    // what a command does (open another picture, print, convert) never happens inside a drawing.
    void AfterDrawing(std::function<void()> action)
    {
        if (!playing_) {
            action();
            return;
        }
        stop_ = true;
        waiting_.push_back(std::move(action));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The picture is drawn into an image of the window's size, then shown: drawn there, the
        // thin lines of a picture of many curves are written straight into its pixels. A window
        // only uncovered or shown again, at its size and at the picture's own scale, shows that
        // image again. The drawing itself runs from the event loop, outside any paint, and takes
        // the window's events every few hundredths of a second while it draws (its menus, its
        // buttons, its paints answer meanwhile); the paints show what is drawn so far.
        QPainter out(this);
        const bool again = !drawn_.isNull() && drawn_.size() == size() && zoom_factor == 1 && !reset_view_request &&
                           !original_size_request && !printing_in_progress;
        if (playing_) {
            if (playingSize_ != size())
                stop_ = true;
            out.fillRect(rect(), Qt::white);
            if (inProgress_)
                out.drawImage(0, 0, *inProgress_);
            return;
        }
        // (a picture just drawn is shown as it is: zoomed in, each paint would draw it again)
        if (!again && !fresh_ && !due_) {
            // drawn here at once when that is quick (a picture, a copy of the window, shows whole);
            // one that takes longer is drawn again from the event loop, taking its events meanwhile
            QImage image;
            switch (Play(image, false)) {
            case kWhole: drawn_ = std::move(image); break;
            case kSlow: Due(std::move(image)); break;
            case kChanged: drawn_ = QImage(), update(); break;
            }
        }
        fresh_ = false;
        if (drawn_.isNull())
            out.fillRect(rect(), Qt::white);
        else
            out.drawImage(0, 0, drawn_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const LPARAM where = MAKELPARAM(WORD(e->position().x()), WORD(e->position().y()));
        const Qt::MouseButton button = e->button();
        AfterDrawing([this, where, button] {
            if (button == Qt::LeftButton)
                main_window_proc(window, WM_LBUTTONUP, 0, where);
            else if (button == Qt::RightButton)
                main_window_proc(window, WM_RBUTTONUP, 0, where);
        });
    }

private:
    // A drawing is due: it runs once the event loop is free (what was drawn so far shows meanwhile).
    void Due(QImage&& sofar = QImage())
    {
        if (due_)
            return;
        due_ = true;
        drawn_ = std::move(sofar);
        note_->adjustSize();
        note_->move(8, std::max(0, height() - note_->height() - 8));
        note_->show();
        QTimer::singleShot(0, this, [this] { Draw(); });
    }
    // Draws the picture into `image` at the window's size: whole, or stopped before its end because
    // it was slow or the window changed meanwhile. `taking` events: every few hundredths of a
    // second the window's events are taken (and what is drawn so far shown now and then);
    // otherwise the drawing stops after half a second as slow.
    enum TDrawn { kWhole, kSlow, kChanged };
    TDrawn Play(QImage& image, bool taking)
    {
        image = QImage(size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        playing_ = true;
        stop_ = false;
        playingSize_ = size();
        inProgress_ = &image;
        QElapsedTimer clock, shown;
        clock.start();
        shown.start();
        bool slow = false;
        SetEnhMetaFilePlayYield([this, &clock, &shown, &slow, taking] {
            if (!taking) {
                slow = clock.elapsed() >= kQuickDrawingMs;
                return !slow && !stop_;
            }
            if (shown.elapsed() > 250) {
                update();
                shown.restart();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return !stop_;
        });
        {
            QPainter painter(&image);
            const QSize screen = this->screen() ? this->screen()->geometry().size() : QSize(1280, 1024);
            DeviceContext dc(&painter, screen);
            main_window_proc(window, WM_PAINT, WPARAM(&dc), 0);
        }
        SetEnhMetaFilePlayYield(nullptr);
        inProgress_ = nullptr;
        playing_ = false;
        const TDrawn drawn = stop_ ? kChanged : slow ? kSlow : kWhole;
        stop_ = false;
        return drawn;
    }
    void Draw()
    {
        due_ = false;
        if (playing_)
            return;
        QImage image;
        const bool whole = Play(image, true) == kWhole;
        note_->hide();
        fresh_ = whole;
        drawn_ = whole ? std::move(image) : QImage();
        // what waited for the drawing runs now, then the window is drawn again as it then stands
        std::vector<std::function<void()>> waiting;
        waiting.swap(waiting_);
        for (auto& action : waiting)
            action();
        update();
    }
    static constexpr qint64 kQuickDrawingMs = 500;
    QLabel* note_;
    QImage drawn_;                // the picture as last drawn whole
    QImage* inProgress_ = nullptr; // the picture being drawn
    QSize playingSize_;
    bool playing_ = false, stop_ = false, due_ = false, fresh_ = false;
    std::vector<std::function<void()>> waiting_;
};

class TMainWindow : public QMainWindow, public IDrawportHost {
public:
    TMainWindow()
    {
        setWindowTitle(QStringLiteral("drawport converter"));
        canvas_ = new TCanvasWidget(this);
        canvas_->window = this;
        setCentralWidget(canvas_);
        QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
        Item(file, "&Open ...", IDM_OPEN);
        file->addSeparator();
        Item(file, "Save as &Windows Metafile ...", IDM_SAVE_WINDOWS);
        Item(file, "Save as &Enhanced Metafile...", IDM_SAVE_ENHANCED);
        file->addSeparator();
        Item(file, "Print at &Original Size", IDM_PRINT_ORIGINAL, true);
        Item(file, "Print &Stretched to fit into page", IDM_PRINT_STRETCHED, true);
        Item(file, "&Print ...", IDM_PRINT);
        file->addSeparator();
        Item(file, "E&xit", IDM_EXIT);
        QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
        Item(edit, "&Copy", IDM_COPY);
        Item(edit, "&Paste", IDM_PASTE);
        edit->addSeparator();
        Item(edit, "&Zoom to original size", IDM_ZOOM_ORIGINAL);
        edit->addSeparator();
        Item(edit, "Metafile &Info ...", IDM_INFO);
        QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
        Item(help, "&About", IDM_ABOUT);
        for (QMenu* m : {file, edit, help})
            connect(m, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
        UpdateMenu();
    }

    void Invalidate() override { canvas_->Changed(); }
    void Close() override
    {
        canvas_->Changed(); // (a drawing under way stops)
        QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    }
    bool Settled() const { return canvas_->Settled(); }
    void KeepDrawn() { canvas_->KeepDrawn(); }
    RECT ClientRect() override { return RECT{0, 0, canvas_->width(), canvas_->height()}; }
    RECT WindowRect() override
    {
        const QRect f = frameGeometry();
        // the menu bar counts to the window, as the menu does on the desktop
        return RECT{f.left(), f.top(), f.left() + f.width(), f.top() + f.height()};
    }
    void MoveToTopLeft(int width, int height) override
    {
        const QRect f = frameGeometry();
        const QSize extra = f.size() - size();
        resize(std::max(1, width - extra.width()), std::max(1, height - extra.height()));
        move(0, 0);
        raise();
        show();
    }

    void UpdateMenu()
    {
        main_window_proc(this, WM_INITMENU, 0, 0);
        for (auto& [id, action] : actions_) {
            const TMenuItemState s = menu_item_state(id);
            action->setEnabled(s.enabled);
            if (action->isCheckable())
                action->setChecked(s.checked);
        }
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QMainWindow::closeEvent(e);
        canvas_->Changed(); // (a drawing under way stops)
        QApplication::quit();
    }


private:
    void Item(QMenu* menu, const char* text, int id, bool checkable = false)
    {
        QAction* a = menu->addAction(QString::fromUtf8(text));
        a->setCheckable(checkable);
        connect(a, &QAction::triggered, this, [this, id] {
            canvas_->AfterDrawing([this, id] {
                Application->Guard([&] { main_window_proc(this, WM_COMMAND, WPARAM(id), 0); }, nullptr);
                UpdateMenu();
            });
        });
        actions_[id] = a;
    }
    TCanvasWidget* canvas_;
    std::map<int, QAction*> actions_;
};

} // namespace

int main(int argc, char** argv)
{
    TQApplication app(argc, argv);
    ApplyStandardLook();
    Application->SetTitle("drawport");
    TMainWindow window;
    if (!create_main_window(&window, &window))
        return 1;
    window.resize(640, 480);
    window.show();
    // the whole text after the program name is the file name
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += FileNameFromOs(argv[i]);
    }
    open_command_line_file(commandLine.c_str());
    window.UpdateMenu();
    if (const char* grab = std::getenv("DRAWPORT_GRAB")) {
        // batch checks: the window as drawn, into a PNG, then the program ends
        const QString path = QFile::decodeName(grab); // the system's own name, as Qt gives it back to the system
        // (once the picture is drawn whole)
        auto* poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&window, path, poll] {
            if (!window.Settled())
                return;
            poll->stop();
            window.KeepDrawn();
            window.grab().save(path);
            QApplication::quit();
        });
        QTimer::singleShot(1500, poll, [poll] { poll->start(100); });
    }
    return QApplication::exec();
}
