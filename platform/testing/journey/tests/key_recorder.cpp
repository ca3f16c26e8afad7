// A window that writes down every key event it gets, one line each, into the file named by
// $QUELM_KEY_RECORD (created once the window is active): press or release, the Qt key, the
// modifiers the event reports, its text (its UTF-8 in hexadecimal), auto-repeat. Esc ends it and is not
// written down. journey_keyboard_tests types into it through X and through the journey driver.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

namespace {

class Recorder : public QWidget {
public:
    Recorder()
    {
        setWindowTitle(QStringLiteral("key recorder"));
        resize(240, 120);
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate && !file_.isOpen()) {
            file_.setFileName(qEnvironmentVariable("QUELM_KEY_RECORD"));
            file_.open(QIODevice::WriteOnly | QIODevice::Text);
        }
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override { Write(e); }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape) {
            file_.close();
            QApplication::quit();
            return;
        }
        Write(e);
    }

private:
    QFile file_;
    void Write(QKeyEvent* e)
    {
        if (e->key() == Qt::Key_Escape || !file_.isOpen())
            return;
        const QString line = QStringLiteral("%1 key=%2 modifiers=%3 text=%4 repeat=%5\n")
                                 .arg(e->type() == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release"))
                                 .arg(e->key(), 0, 16)
                                 .arg(int(e->modifiers()), 0, 16)
                                 .arg(QString::fromLatin1(e->text().toUtf8().toHex()))
                                 .arg(e->isAutoRepeat() ? 1 : 0);
        file_.write(line.toUtf8());
        file_.flush();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Recorder window;
    window.show();
    window.activateWindow();
    return app.exec();
}
