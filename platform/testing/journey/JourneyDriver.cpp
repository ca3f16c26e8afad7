// The journey driver: a Qt input plugin that the journey runner loads into a real, unchanged
// program (QT_QPA_GENERIC_PLUGINS=quelmjourney). It reads the steps of a journey script and
// plays them on the program's shown windows as a person would: key presses and mouse clicks go
// through the window system to the windows, menus are opened by clicking the menu bar.
//
// Steps run from a polling timer. A step that acts (click, key, menu...) is posted and the next
// step starts as soon as the action has begun, so an action that opens a modal window (a nested
// event loop) does not stop the journey: the timer keeps polling inside that loop. A step that
// waits has a deadline; when it passes, the driver writes a report of the failure (the step, what
// it waited for, the windows shown, a picture of each) and ends the process with status 86.
//
// The script language is described in README.md (development notes, journey tests).
#include "platform/db/SqliteFileFaults.h"
#include "platform/testing/journey/JourneyKeyboard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);

namespace {

// A window that the program's long work waits in for the person without a loop of its own (a
// progress with a Cancel button, TForm::ShowWhileWaiting): an action that shows it waits in it.
bool WaitingWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("quelmWaitingWindow").toBool())
            return true;
    return false;
}

} // namespace

namespace {

constexpr int kFailureStatus = 86;

struct JourneyStep {
    int line = 0;
    QString verb;
    QString arg;
    QString source; // the line as written
};

QString StripMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QChar(0xE000));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    return text.trimmed();
}

// What a person reads on a widget: a button's caption, a label, an edit's text...
QString VisibleText(const QWidget* w)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return StripMnemonic(b->text());
    if (auto* l = qobject_cast<const QLabel*>(w))
        return StripMnemonic(l->text());
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return StripMnemonic(g->title());
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* t = qobject_cast<const QTextEdit*>(w))
        return t->toPlainText();
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        return s->text();
    // a tool tip that draws itself (an edit's balloon) names its text for accessibility
    if (w->windowType() == Qt::ToolTip)
        return w->accessibleName();
    // an edit that draws itself tells its text to input methods
    if (w->testAttribute(Qt::WA_InputMethodEnabled))
        return w->inputMethodQuery(Qt::ImSurroundingText).toString();
    return {};
}

QString ExpandEnvironment(QString text)
{
    static const QRegularExpression var(QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    QRegularExpressionMatch m;
    int from = 0;
    while ((m = var.match(text, from)).hasMatch()) {
        const QString value = qEnvironmentVariable(m.captured(1).toUtf8().constData());
        text.replace(m.capturedStart(), m.capturedLength(), value);
        from = int(m.capturedStart() + value.size());
    }
    return text;
}

// A widget selector: "name=edtRunName", "text=^Yes$", "class=QPushButton", "in=navLocations" (a
// widget inside the one of that name), combined with spaces.
struct Selector {
    QString name;
    QString inside;
    QRegularExpression text;
    bool hasText = false;
    QString className;
    QString error;

    static Selector Parse(const QString& selectorText)
    {
        Selector s;
        static const QRegularExpression key(QStringLiteral("(?:^|\\s+)(name|text|class|in)="));
        auto it = key.globalMatch(selectorText);
        QList<QRegularExpressionMatch> keys;
        while (it.hasNext())
            keys.append(it.next());
        if (keys.isEmpty() || keys.first().capturedStart() != 0) {
            s.error = QStringLiteral("a selector is name=..., text=..., class=... or in=...: ") + selectorText;
            return s;
        }
        for (int i = 0; i < keys.size(); ++i) {
            const int start = int(keys[i].capturedEnd());
            const int end = i + 1 < keys.size() ? int(keys[i + 1].capturedStart()) : int(selectorText.size());
            const QString value = selectorText.mid(start, end - start);
            const QString k = keys[i].captured(1);
            if (k == QLatin1String("name"))
                s.name = value;
            else if (k == QLatin1String("class"))
                s.className = value;
            else if (k == QLatin1String("in"))
                s.inside = value;
            else {
                s.text = QRegularExpression(value);
                s.hasText = true;
                if (!s.text.isValid())
                    s.error = QStringLiteral("bad pattern ") + value + QStringLiteral(": ") + s.text.errorString();
            }
        }
        return s;
    }

    bool Matches(const QWidget* w) const
    {
        if (!name.isEmpty() && w->objectName() != name)
            return false;
        if (!className.isEmpty() && !w->inherits(className.toLatin1().constData()))
            return false;
        if (hasText && !text.match(VisibleText(w)).hasMatch())
            return false;
        if (!inside.isEmpty()) {
            const QWidget* up = w->parentWidget();
            while (up && up->objectName() != inside)
                up = up->parentWidget();
            if (!up)
                return false;
        }
        return true;
    }
};

bool ShownTopLevel(const QWidget* w)
{
    return w->isVisible() && w->isWindow() && !(w->windowType() == Qt::Popup) && !(w->windowType() == Qt::ToolTip);
}

class JourneyDriver : public QObject {
public:
    JourneyDriver()
    {
        program_ = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        if (program_.isEmpty())
            program_ = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
        // a program started under the name of another program of its folder, which ran it in its
        // place on the same arguments (plotwell's window program), is that program
        const QString startedAs = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
        if (!startedAs.isEmpty() && startedAs != program_ &&
            QFileInfo::exists(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QLatin1Char('/') + startedAs))
            program_ = startedAs;
        outDir_ = qEnvironmentVariable("QUELM_JOURNEY_OUT");
        if (outDir_.isEmpty())
            outDir_ = QDir::tempPath();
        QDir().mkpath(outDir_);
        log_.setFileName(outDir_ + QStringLiteral("/%1-%2.log").arg(program_).arg(::getpid()));
        log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
        defaultWaitMs_ = qEnvironmentVariableIntValue("QUELM_JOURNEY_WAIT_MS");
        if (defaultWaitMs_ <= 0)
            defaultWaitMs_ = 10000;
        lingerMs_ = defaultWaitMs_;
        const QString layout = qEnvironmentVariable("QUELM_JOURNEY_LAYOUT");
        if (journey::IsKeyboardLayout(layout) || layout == QLatin1String("chars"))
            layout_ = layout;
        Log(QStringLiteral("driver loaded in %1").arg(program_));
        // A journey's switch that puts the engine's file work under the failures of a disk. The
        // driver is loaded with the program's application object, before its first connection
        // opens, which then goes through the layer; a switch that cannot be read fails the journey.
        if (std::string faultError; !ArmSqliteFileFaultsFromEnvironment(faultError))
            Fail(QString::fromStdString(faultError));
        // message boxes and file dialogs are shown on the screen-less platform too: the
        // journey answers them
        QCoreApplication::instance()->setProperty("quelmDrivenWindows", true);
        LoadScript();
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        // a step is tried every 5 ms: each step waits for a tick at least, and at 20 ms the
        // ticks were over a third of a long journey's time
        timer_.start(5);
    }

private:
    QString program_;
    QString outDir_;
    QFile log_;
    QList<JourneyStep> steps_;
    int current_ = 0;
    int defaultWaitMs_ = 10000;
    int waitMs_ = 0;
    bool stepStarted_ = false;
    QElapsedTimer stepClock_;
    QElapsedTimer endClock_;
    int lingerMs_ = 10000;
    QTimer timer_;
    QSet<QString> seenWindows_;
    QPointer<QWidget> window_;       // the window of the last "window" step
    QPointer<QWidget> widget_;       // the widget of the last "find" step (or of a click)
    // The actions posted and not returned yet, innermost last. While one runs, the journey moves
    // on only once it waits in a window of its own (a modal window or a menu it opened); keys and
    // clicks let events through, and the next step must not run in between.
    struct RunningAction {
        bool begun = false;
        QPointer<QWidget> modal;
        QList<QPointer<QWidget>> modals; // every modal window shown when it began
        QPointer<QWidget> popup;
        QElapsedTimer clock;
        bool waitingWindowNamed = false; // a window step named a window the work waits in
    };
    QList<std::shared_ptr<RunningAction>> actions_;
    QList<QPointer<QWidget>> activated_; // the windows that were active, the last one last
    int activationTries_ = 0;
    QString waitingFor_;
    // pace <ms>: the time between the keys of a key or type step (0: all at once, typed ahead)
    int paceMs_ = 0;
    // the keyboard layout of the type steps ($QUELM_JOURNEY_LAYOUT, else us; a layout step)
    QString layout_ = QStringLiteral("us");
    int pacedKeys_ = 0;          // keys of the current step sent so far
    QElapsedTimer paceClock_;    // since the last of them
    // the phases of a menu step: the menu bar's item, then the item of each popup
    QStringList menuPath_;
    int menuPhase_ = 0;

    void Log(const QString& line)
    {
        if (!log_.isOpen())
            return;
        log_.write(line.toUtf8());
        log_.write("\n");
        log_.flush();
    }

    void LoadScript()
    {
        const QString path = qEnvironmentVariable("QUELM_JOURNEY_SCRIPT");
        if (path.isEmpty()) {
            Log(QStringLiteral("no script: watching only"));
            return;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            Fail(QStringLiteral("cannot read the script ") + path);
            return;
        }
        // lines before the first [program] header belong to the program the runner started
        const QString mainProgram = qEnvironmentVariable("QUELM_JOURNEY_PROGRAM");
        bool mine = mainProgram.isEmpty() || mainProgram == program_;
        int number = 0;
        QTextStream in(&file);
        while (!in.atEnd()) {
            QString raw = in.readLine();
            ++number;
            const QString trimmed = raw.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
                continue;
            if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
                mine = trimmed.mid(1, trimmed.size() - 2) == program_;
                continue;
            }
            if (!mine)
                continue;
            // the verb ends at the first space; the argument is the rest after that one space
            // (so "type  x" types " x")
            while (raw.startsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char('\t')))
                raw.remove(0, 1);
            const int space = int(raw.indexOf(QLatin1Char(' ')));
            JourneyStep step;
            step.line = number;
            step.source = trimmed;
            step.verb = space < 0 ? raw : raw.left(space);
            step.arg = space < 0 ? QString() : raw.mid(space + 1);
            if (step.verb != QLatin1String("type"))
                step.arg = step.arg.trimmed();
            steps_.append(step);
        }
        Log(QStringLiteral("script %1: %2 steps for %3").arg(path).arg(steps_.size()).arg(program_));
    }

    void NoteWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!ShownTopLevel(w))
                continue;
            const QString key = QStringLiteral("%1|%2").arg(quintptr(w)).arg(w->windowTitle());
            if (seenWindows_.contains(key))
                continue;
            seenWindows_.insert(key);
            QString text;
            if (auto* box = qobject_cast<QMessageBox*>(w))
                text = QStringLiteral(" | ") + box->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
            Log(QStringLiteral("shown: %1%2").arg(w->windowTitle(), text));
        }
    }

    QList<QWidget*> ShownWindows() const
    {
        QList<QWidget*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (ShownTopLevel(w))
                list.append(w);
        return list;
    }

    QWidget* FindWidget(const Selector& s, const std::function<bool(QWidget*)>& also = nullptr) const
    {
        QList<QWidget*> roots;
        if (window_ && window_->isVisible())
            roots.append(window_);
        else
            roots = ShownWindows();
        for (QWidget* root : roots) {
            if (s.Matches(root) && (!also || also(root)))
                return root;
            for (QWidget* w : root->findChildren<QWidget*>())
                if (w->isVisible() && s.Matches(w) && (!also || also(w)))
                    return w;
        }
        return nullptr;
    }

    QWidget* KeyTarget() const
    {
        if (window_ && window_->isVisible())
            return window_;
        if (QWidget* active = QApplication::activeWindow())
            return active;
        const auto shown = ShownWindows();
        return shown.isEmpty() ? nullptr : shown.first();
    }

    // What a window manager does when the active window closes (a message box answered): the
    // window active before it becomes active again, and with it the focus of its widget. The
    // screen-less platform leaves no window active, and then focus changes send no events.
    // True when a window was activated (its activation arrives with the next events).
    bool ActivateAsAWindowManager()
    {
        if (QWidget* active = QApplication::activeWindow()) {
            activationTries_ = 0;
            if (activated_.isEmpty() || activated_.last() != active) {
                activated_.removeAll(active);
                activated_.append(active);
            }
            return false;
        }
        // a platform that does not activate it is left alone after a few polls
        if (QApplication::activePopupWidget() || activationTries_ >= 5)
            return false;
        activated_.removeAll(nullptr);
        for (int i = int(activated_.size()) - 1; i >= 0; --i) {
            QWidget* w = activated_[i];
            if (!ShownTopLevel(w))
                continue;
            // a modal window shown takes the activation before the others
            QWidget* modal = QApplication::activeModalWidget();
            QWidget* target = modal && ShownTopLevel(modal) ? modal : w;
            target->activateWindow();
            ++activationTries_;
            return true;
        }
        return false;
    }

    void Poll()
    {
        NoteWindows();
        if (ActivateAsAWindowManager())
            return;
        if (current_ >= steps_.size()) {
            // a journey ends with the program: one that is still running long after the last
            // step waits for something the script did not do
            if (!steps_.isEmpty() && endClock_.isValid() && endClock_.elapsed() > lingerMs_)
                Fail(QStringLiteral("the journey is over but the program still runs %1 ms later").arg(endClock_.elapsed()));
            return;
        }
        if (!actions_.isEmpty()) {
            RunningAction& last = *actions_.last();
            if (!last.begun)
                return;
            QWidget* modal = QApplication::activeModalWidget();
            const bool busy = modal && modal->property("quelmBusyWindow").toBool();
            if (busy) {
                // a window of work in progress (a copy, an import) is not one that waits for the
                // person: while it shows, steps that look on (a window, a text, a picture) go on,
                // steps that act or decide (a key, a click, if-window) wait until the work is done
                // or opens a window of its own (a message); the work's time is not held against it
                last.clock.start();
                if (!LooksOnly(steps_[current_].verb))
                    return;
            }
            // a window the work waits in for the person (a progress with a Cancel button): while it
            // shows, steps that look on go on, and once a window step has named it, the steps that
            // act go on too (in it or in the other windows, as the person does); until then they
            // wait for the work to end. Its time is not held against the work (a calculation of
            // several runs shows it once a run).
            // a modal window that was there before the action began (one under the window the
            // action closed) is not one the action waits in
            const bool ownWindow = (modal && modal != last.modal && !last.modals.contains(modal)) ||
                                   (QApplication::activePopupWidget() && QApplication::activePopupWidget() != last.popup);
            const bool waiting = !busy && !ownWindow && WaitingWindowShown();
            if (waiting) {
                last.clock.start();
                if (!last.waitingWindowNamed && !LooksOnly(steps_[current_].verb))
                    return;
            }
            const bool waitsInItsWindow = busy || ownWindow || waiting;
            if (!waitsInItsWindow) {
                if (last.clock.elapsed() > defaultWaitMs_)
                    Fail(QStringLiteral("the action of the last step has not returned after %1 ms").arg(last.clock.elapsed()));
                return;
            }
        }
        const JourneyStep& step = steps_[current_];
        if (!stepStarted_) {
            stepStarted_ = true;
            stepClock_.start();
            waitMs_ = defaultWaitMs_;
            waitingFor_.clear();
            menuPhase_ = 0;
            pacedKeys_ = 0;
        }
        QString error;
        const bool done = Try(step, error);
        if (!error.isEmpty()) {
            Fail(error);
            return;
        }
        if (done) {
            Log(QStringLiteral("step %1 (line %2) done: %3").arg(current_ + 1).arg(step.line).arg(step.source));
            ++current_;
            stepStarted_ = false;
            if (current_ == steps_.size()) {
                Log(QStringLiteral("journey done"));
                endClock_.start();
            }
            return;
        }
        if (stepClock_.elapsed() > waitMs_)
            Fail(QStringLiteral("waited %1 ms for %2").arg(stepClock_.elapsed()).arg(waitingFor_));
    }

    // Steps that only look at what is shown (they may run while the program works)
    static bool LooksOnly(const QString& verb)
    {
        static const QStringList looking = {"window",    "gone", "text", "shot",   "timeout", "pace",  "find",
                                            "focused",   "hidden", "clipboard", "file", "else", "end-if", "layout"};
        return looking.contains(verb);
    }

    // Runs <action> from the event loop; the journey moves on once it has begun.
    void Post(std::function<void()> action)
    {
        auto running = std::make_shared<RunningAction>();
        actions_.append(running);
        QTimer::singleShot(0, this, [this, action, running] {
            running->begun = true;
            running->modal = QApplication::activeModalWidget();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isModal())
                    running->modals.append(w);
            running->popup = QApplication::activePopupWidget();
            running->clock.start();
            action();
            actions_.removeOne(running);
        });
    }

    static QPoint ParsePoint(const QString& text, bool* ok)
    {
        const QStringList parts = text.split(QLatin1Char(','));
        bool a = false, b = false;
        QPoint p;
        if (parts.size() == 2) {
            p.setX(parts[0].trimmed().toInt(&a));
            p.setY(parts[1].trimmed().toInt(&b));
        }
        *ok = a && b;
        return p;
    }

    // Sends <presses> in one action, or one every pace's milliseconds (then the step is done when
    // the last has been sent).
    bool PostKeys(const std::vector<std::function<void()>>& presses)
    {
        if (paceMs_ == 0) {
            Post([presses] {
                for (const auto& press : presses)
                    press();
            });
            return true;
        }
        // the step's time counts from the key sent last: a program that is slow to take each key
        // on a busy machine (a file dialog completing every name typed) is no hang
        waitMs_ = std::max(waitMs_, paceMs_ + defaultWaitMs_);
        waitingFor_ = QStringLiteral("the keys typed at a pace of %1 ms (%2 of %3 sent)")
                          .arg(paceMs_)
                          .arg(pacedKeys_)
                          .arg(presses.size());
        if (pacedKeys_ < int(presses.size()) && (pacedKeys_ == 0 || paceClock_.elapsed() >= paceMs_)) {
            Post(presses[size_t(pacedKeys_++)]);
            paceClock_.start();
            stepClock_.start();
        }
        return pacedKeys_ == int(presses.size()) && paceClock_.elapsed() >= paceMs_;
    }

    // Moves the journey past the next of <verbs>, for a branch not taken.
    void SkipTo(const QStringList& verbs, QString& error)
    {
        for (int i = current_ + 1; i < steps_.size(); ++i) {
            if (steps_[i].verb == QLatin1String("if-window")) {
                error = QStringLiteral("if-window inside if-window: not supported");
                return;
            }
            if (verbs.contains(steps_[i].verb)) {
                current_ = i; // the caller moves past it
                return;
            }
        }
        error = QStringLiteral("no %1 after this step").arg(verbs.join(QLatin1String(" or ")));
    }

    // Acts or tests the condition of <step>: true when the step is done; an error ends the journey.
    bool Try(const JourneyStep& step, QString& error)
    {
        const QString& verb = step.verb;
        const QString arg = ExpandEnvironment(step.arg);
        if (verb == QLatin1String("timeout")) {
            bool ok = false;
            defaultWaitMs_ = arg.toInt(&ok);
            if (!ok || defaultWaitMs_ <= 0)
                error = QStringLiteral("timeout takes milliseconds: ") + arg;
            return true;
        }
        if (verb == QLatin1String("window")) {
            const QRegularExpression title(arg);
            if (!title.isValid()) {
                error = QStringLiteral("bad pattern ") + arg;
                return false;
            }
            waitingFor_ = QStringLiteral("a shown window titled like /%1/").arg(arg);
            // the active window first: a modal dialog over a window of the same title wins
            QList<QWidget*> candidates = ShownWindows();
            if (QWidget* active = QApplication::activeWindow())
                candidates.prepend(active);
            for (QWidget* w : candidates)
                if (ShownTopLevel(w) && title.match(w->windowTitle()).hasMatch()) {
                    window_ = w;
                    widget_ = nullptr;
                    if (w->property("quelmWaitingWindow").toBool())
                        for (const auto& running : actions_)
                            running->waitingWindowNamed = true;
                    // where a closed box or dialog left no window active, the window is active
                    // again, as a desktop makes it (the offscreen platform activates no window of
                    // its own): leaving one of its fields reaches the program
                    QWidget* modal = QApplication::activeModalWidget();
                    if (!QApplication::activeWindow() && (!modal || modal == w)) {
                        QPointer<QWidget> target = w;
                        Post([target] {
                            if (target && target->isVisible())
                                target->activateWindow();
                        });
                    }
                    return true;
                }
            return false;
        }
        if (verb == QLatin1String("gone")) {
            const QRegularExpression title(arg);
            waitingFor_ = QStringLiteral("no shown window titled like /%1/").arg(arg);
            for (QWidget* w : ShownWindows())
                if (title.match(w->windowTitle()).hasMatch())
                    return false;
            return true;
        }
        if (verb == QLatin1String("hidden")) {
            // hidden <selector>: waits until no shown widget of the window matches (an editor
            // that closed)
            const Selector s = Selector::Parse(arg);
            if (!s.error.isEmpty()) {
                error = s.error;
                return false;
            }
            waitingFor_ = QStringLiteral("no shown widget %1").arg(arg);
            return FindWidget(s) == nullptr;
        }
        if (verb == QLatin1String("find") || verb == QLatin1String("focus")) {
            const Selector s = Selector::Parse(arg);
            if (!s.error.isEmpty()) {
                error = s.error;
                return false;
            }
            waitingFor_ = QStringLiteral("a shown widget %1").arg(arg);
            QWidget* w = FindWidget(s);
            if (!w)
                return false;
            widget_ = w;
            if (verb == QLatin1String("focus")) {
                QPointer<QWidget> target = w;
                Post([target] {
                    if (target) {
                        target->activateWindow();
                        target->setFocus(Qt::TabFocusReason);
                    }
                });
            }
            return true;
        }
        if (verb == QLatin1String("click") || verb == QLatin1String("dblclick") || verb == QLatin1String("rclick")) {
            QString selectorText = arg;
            QPoint at;
            bool hasPoint = false;
            static const QRegularExpression atPart(QStringLiteral("(?:^|\\s+)at\\s+(-?\\d+\\s*,\\s*-?\\d+)$"));
            const auto m = atPart.match(selectorText);
            if (m.hasMatch()) {
                at = ParsePoint(m.captured(1), &hasPoint);
                selectorText.truncate(m.capturedStart());
            }
            QWidget* w = widget_;
            if (!selectorText.isEmpty()) {
                const Selector s = Selector::Parse(selectorText);
                if (!s.error.isEmpty()) {
                    error = s.error;
                    return false;
                }
                waitingFor_ = QStringLiteral("a shown, enabled widget %1").arg(selectorText);
                w = FindWidget(s);
                if (!w || !w->isEnabled())
                    return false;
                widget_ = w;
            } else if (!w) {
                error = QStringLiteral("click without a widget: name one or find it first");
                return false;
            }
            QPointer<QWidget> target = w;
            const bool dbl = verb == QLatin1String("dblclick");
            const Qt::MouseButton button = verb == QLatin1String("rclick") ? Qt::RightButton : Qt::LeftButton;
            Post([target, at, hasPoint, dbl, button] {
                if (!target)
                    return;
                const QPoint p = hasPoint ? at : target->rect().center();
                QWindow* window = target->window()->windowHandle();
                if (dbl && window)
                    // press, release, press, release through the window, which makes the second
                    // press a double click for the widget under the point, as a mouse does
                    QTest::mouseDClick(window, button, Qt::NoModifier,
                                       window->mapFromGlobal(target->mapToGlobal(p)));
                else if (dbl)
                    QTest::mouseDClick(target.data(), button, Qt::NoModifier, p);
                else
                    QTest::mouseClick(target.data(), button, Qt::NoModifier, p);
            });
            return true;
        }
        if (verb == QLatin1String("key")) {
            QWidget* target = KeyTarget();
            waitingFor_ = QStringLiteral("a window to take the keys");
            if (!target || !target->windowHandle())
                return false;
            QList<QKeyCombination> keys;
            for (const QString& token : arg.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QKeySequence seq = QKeySequence::fromString(token, QKeySequence::PortableText);
                if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown) {
                    error = QStringLiteral("unknown key ") + token;
                    return false;
                }
                for (int i = 0; i < seq.count(); ++i)
                    keys.append(seq[i]);
            }
            QPointer<QWindow> window = target->windowHandle();
            std::vector<std::function<void()>> presses;
            for (const QKeyCombination& k : keys)
                presses.push_back([window, k] {
                    if (window)
                        QTest::keyClick(window.data(), k.key(), k.keyboardModifiers());
                });
            return PostKeys(presses);
        }
        if (verb == QLatin1String("type")) {
            QWidget* target = KeyTarget();
            waitingFor_ = QStringLiteral("a window to take the keys");
            if (!target || !target->windowHandle())
                return false;
            QPointer<QWindow> window = target->windowHandle();
            std::vector<std::function<void()>> presses;
            for (const char32_t c : arg.toUcs4()) {
                if (layout_ == QLatin1String("chars")) {
                    // one key event a character, without the modifier keys that type it: the
                    // old keyboard, for a test that says why it needs it
                    presses.push_back([window, c] {
                        if (!window)
                            return;
                        const QString one = QString::fromUcs4(&c, 1);
                        int key = int(one.toUpper().toUcs4().value(0, c));
                        if (c == U' ')
                            key = Qt::Key_Space;
                        const Qt::KeyboardModifiers mods = one != one.toLower() ? Qt::ShiftModifier : Qt::NoModifier;
                        qt_handleKeyEvent(window, QEvent::KeyPress, key, mods, one, false, 1);
                        qt_handleKeyEvent(window, QEvent::KeyRelease, key, mods, one, false, 1);
                        QCoreApplication::processEvents();
                    });
                    continue;
                }
                // as a keyboard of the layout sends it: Shift and AltGr pressed before the key and
                // released after it, each an event of its own
                const std::vector<journey::KeyStroke> strokes = journey::TypedKeys(layout_, c);
                presses.push_back([window, strokes] {
                    for (const journey::KeyStroke& k : strokes) {
                        if (!window)
                            return;
                        qt_handleKeyEvent(window, k.type, k.key, k.modifiers, k.text, false, 1);
                        QCoreApplication::processEvents();
                    }
                });
            }
            return PostKeys(presses);
        }
        if (verb == QLatin1String("tab")) {
            // tab <pattern>: clicks the tab of a shown tab bar whose text matches
            const QRegularExpression want(arg);
            if (!want.isValid()) {
                error = QStringLiteral("bad pattern ") + arg;
                return false;
            }
            waitingFor_ = QStringLiteral("a shown tab reading like /%1/").arg(arg);
            QTabBar* bar = nullptr;
            int index = -1;
            FindWidget(Selector::Parse(QStringLiteral("class=QTabBar")), [&](QWidget* w) {
                auto* candidate = static_cast<QTabBar*>(w);
                for (int i = 0; i < candidate->count(); ++i)
                    if (candidate->isTabVisible(i) && want.match(StripMnemonic(candidate->tabText(i))).hasMatch()) {
                        bar = candidate;
                        index = i;
                        return true;
                    }
                return false;
            });
            if (!bar)
                return false;
            QPointer<QTabBar> target = bar;
            const QPoint p = bar->tabRect(index).center();
            Post([target, p] {
                if (target)
                    QTest::mouseClick(target.data(), Qt::LeftButton, Qt::NoModifier, p);
            });
            return true;
        }
        if (verb == QLatin1String("layout")) {
            // layout <us|de|fr|ch>: the keyboard the type steps that follow type on; "chars": one
            // key event a character, no modifier keys (the old keyboard)
            if (arg != QLatin1String("chars") && !journey::IsKeyboardLayout(arg))
                error = QStringLiteral("layout takes chars or one of ") + journey::KeyboardLayouts().join(QLatin1String(", ")) +
                        QStringLiteral(": ") + arg;
            layout_ = arg;
            return true;
        }
        if (verb == QLatin1String("pace")) {
            bool ok = false;
            paceMs_ = arg.toInt(&ok);
            if (!ok || paceMs_ < 0)
                error = QStringLiteral("pace takes milliseconds: ") + arg;
            return true;
        }
        if (verb == QLatin1String("focused")) {
            // focused <selector>: waits until the widget that takes the keys of the window (or one
            // it lies in, such as a grid around its cell editor) matches
            const Selector s = Selector::Parse(arg);
            if (!s.error.isEmpty()) {
                error = s.error;
                return false;
            }
            QWidget* keys = KeyTarget();
            QWidget* focus = keys ? keys->focusWidget() : QApplication::focusWidget();
            const auto describe = [](const QWidget* w) {
                return w ? w->metaObject()->className() + QStringLiteral(" name=") + w->objectName()
                         : QStringLiteral("no widget");
            };
            waitingFor_ = QStringLiteral("the focus in a widget %1 (it is in %2; the active window's focus is in %3)")
                              .arg(arg, describe(focus), describe(QApplication::focusWidget()));
            for (QWidget* w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget())
                if (s.Matches(w))
                    return true;
            return false;
        }
        if (verb == QLatin1String("if-window")) {
            // if-window <pattern>: the steps up to "else" (or "end-if") run when a window titled
            // so is shown now, after the action of the step before has returned or waits in a
            // window it opened; the steps from "else" to "end-if" when none is
            const QRegularExpression title(arg);
            if (!title.isValid()) {
                error = QStringLiteral("bad pattern ") + arg;
                return false;
            }
            bool shown = false;
            for (QWidget* w : ShownWindows())
                shown = shown || title.match(w->windowTitle()).hasMatch();
            if (!shown)
                SkipTo({QStringLiteral("else"), QStringLiteral("end-if")}, error);
            return true;
        }
        if (verb == QLatin1String("else")) {
            // reached from the steps of a shown window: the others are skipped
            SkipTo({QStringLiteral("end-if")}, error);
            return true;
        }
        if (verb == QLatin1String("end-if"))
            return true;
        if (verb == QLatin1String("menu"))
            return TryMenu(arg, error);
        if (verb == QLatin1String("close")) {
            if (!window_) {
                error = QStringLiteral("close without a window: wait for one first");
                return false;
            }
            QPointer<QWidget> w = window_;
            Post([w] {
                if (w)
                    w->close();
            });
            return true;
        }
        if (verb == QLatin1String("file")) {
            waitingFor_ = QStringLiteral("the file ") + arg;
            return QFileInfo::exists(arg);
        }
        if (verb == QLatin1String("touch")) {
            QFile f(arg);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
                error = QStringLiteral("cannot write ") + arg;
            return true;
        }
        if (verb == QLatin1String("remove")) {
            if (QFileInfo::exists(arg) && !QFile::remove(arg))
                error = QStringLiteral("cannot remove ") + arg;
            return true;
        }
        if (verb == QLatin1String("shot")) {
            QWidget* w = window_ ? window_.data() : KeyTarget();
            if (!w) {
                waitingFor_ = QStringLiteral("a window to picture");
                return false;
            }
            const QString file = outDir_ + QLatin1Char('/') + arg + QStringLiteral(".png");
            if (!w->grab().save(file))
                error = QStringLiteral("cannot save ") + file;
            return true;
        }
        if (verb == QLatin1String("clipboard")) {
            // clipboard set <text>: text put on the clipboard as another program puts it (\t and
            // \n stand for a TAB and a line break); clipboard is <pattern>: waits until the
            // clipboard's text matches
            const auto unescape = [](QString t) {
                return t.replace(QLatin1String("\\t"), QLatin1String("\t")).replace(QLatin1String("\\n"), QLatin1String("\n"));
            };
            if (arg.startsWith(QLatin1String("set "))) {
                QApplication::clipboard()->setText(unescape(arg.mid(4)));
                return true;
            }
            if (arg.startsWith(QLatin1String("is "))) {
                const QRegularExpression want(unescape(arg.mid(3)));
                if (!want.isValid()) {
                    error = QStringLiteral("bad pattern ") + arg.mid(3);
                    return false;
                }
                const QString text = QApplication::clipboard()->text();
                waitingFor_ = QStringLiteral("the clipboard to read like /%1/ (it reads \"%2\")").arg(arg.mid(3), text);
                return want.match(text).hasMatch();
            }
            error = QStringLiteral("clipboard takes set <text> or is <pattern>");
            return false;
        }
        if (verb == QLatin1String("text")) {
            // text <selector> is <pattern>: waits until the widget's text matches
            const int is = int(arg.indexOf(QLatin1String(" is ")));
            if (is < 0) {
                error = QStringLiteral("text takes <selector> is <pattern>");
                return false;
            }
            const Selector s = Selector::Parse(arg.left(is));
            const QRegularExpression want(arg.mid(is + 4));
            if (!s.error.isEmpty() || !want.isValid()) {
                error = s.error.isEmpty() ? QStringLiteral("bad pattern ") + arg.mid(is + 4) : s.error;
                return false;
            }
            if (FindWidget(s, [&want](QWidget* w) { return want.match(VisibleText(w)).hasMatch(); }))
                return true;
            QWidget* w = FindWidget(s);
            waitingFor_ = QStringLiteral("%1 to read like /%2/ (it reads \"%3\")")
                              .arg(arg.left(is), arg.mid(is + 4), w ? VisibleText(w) : QStringLiteral("<no widget>"));
            return false;
        }
        error = QStringLiteral("unknown step: ") + step.source;
        return false;
    }

    static QAction* MenuAction(const QList<QAction*>& actions, const QString& text)
    {
        for (QAction* a : actions)
            if (a->isVisible() && !a->isSeparator() && StripMnemonic(a->text()).compare(text, Qt::CaseInsensitive) == 0)
                return a;
        return nullptr;
    }

    // menu File > Exit: clicks the menu bar's item, then each item of the popups that open.
    bool TryMenu(const QString& arg, QString& error)
    {
        if (menuPhase_ == 0) {
            menuPath_.clear();
            for (const QString& part : arg.split(QLatin1Char('>')))
                menuPath_.append(part.trimmed());
            if (menuPath_.size() < 2 || menuPath_.contains(QString())) {
                error = QStringLiteral("menu takes Menu > Item [> Item...]");
                return false;
            }
            QWidget* root = window_ ? window_.data() : KeyTarget();
            QMenuBar* bar = root ? root->findChild<QMenuBar*>() : nullptr;
            waitingFor_ = QStringLiteral("a menu bar with %1").arg(menuPath_[0]);
            if (!bar || !bar->isVisible())
                return false;
            QAction* a = MenuAction(bar->actions(), menuPath_[0]);
            if (!a || !a->isEnabled())
                return false;
            QPointer<QMenuBar> target = bar;
            const QPoint p = bar->actionGeometry(a).center();
            Post([target, p] {
                if (target)
                    QTest::mouseClick(target.data(), Qt::LeftButton, Qt::NoModifier, p);
            });
            menuPhase_ = 1;
            return false;
        }
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        waitingFor_ = QStringLiteral("an open menu with the item %1").arg(menuPath_[menuPhase_]);
        if (!popup || !popup->isVisible())
            return false;
        QAction* a = MenuAction(popup->actions(), menuPath_[menuPhase_]);
        if (!a)
            return false;
        if (!a->isEnabled()) {
            waitingFor_ = QStringLiteral("the menu item %1 to be enabled").arg(menuPath_[menuPhase_]);
            return false;
        }
        QPointer<QMenu> target = popup;
        const QPoint p = popup->actionGeometry(a).center();
        Post([target, p] {
            if (target)
                QTest::mouseClick(target.data(), Qt::LeftButton, Qt::NoModifier, p);
        });
        ++menuPhase_;
        return menuPhase_ == menuPath_.size();
    }

    void DescribeWidgets(QTextStream& out, QWidget* w, int depth)
    {
        if (depth > 12)
            return;
        out << QString(depth * 2 + 4, QLatin1Char(' ')) << w->metaObject()->className();
        if (!w->objectName().isEmpty())
            out << " name=" << w->objectName();
        const QString text = VisibleText(w).left(60).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!text.isEmpty())
            out << " text=\"" << text << "\"";
        if (!w->isEnabled())
            out << " (disabled)";
        if (w == QApplication::focusWidget())
            out << " (focus)";
        out << "\n";
        for (QObject* child : w->children())
            if (auto* cw = qobject_cast<QWidget*>(child); cw && cw->isVisible() && !cw->isWindow())
                DescribeWidgets(out, cw, depth + 1);
    }

    [[noreturn]] void Fail(const QString& why)
    {
        QString report;
        QTextStream out(&report);
        if (current_ < steps_.size())
            out << "journey step " << current_ + 1 << " (script line " << steps_[current_].line << ") failed: "
                << steps_[current_].source << "\n";
        else
            out << "journey failed\n";
        out << "  " << why << "\n";
        out << "  windows shown:\n";
        int index = 0;
        for (QWidget* w : ShownWindows()) {
            out << "  - \"" << w->windowTitle() << "\" (" << w->metaObject()->className() << ")"
                << (w == QApplication::activeWindow() ? " active" : "") << "\n";
            DescribeWidgets(out, w, 0);
            const QString picture = outDir_ + QStringLiteral("/failure-%1-%2.png").arg(program_).arg(++index);
            if (w->grab().save(picture))
                out << "    picture: " << picture << "\n";
        }
        if (auto* popup = QApplication::activePopupWidget())
            out << "  open popup: " << popup->metaObject()->className() << "\n";
        out.flush();
        Log(report);
        QFile failure(outDir_ + QStringLiteral("/failure-%1.txt").arg(program_));
        if (failure.open(QIODevice::WriteOnly | QIODevice::Text))
            failure.write(report.toUtf8());
        failure.close();
        std::fputs(report.toUtf8().constData(), stderr);
        std::fflush(stderr);
        ::_exit(kFailureStatus);
    }
};

class JourneyDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "journey_driver.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("quelmjourney"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new JourneyDriver;
    }
};

} // namespace

#include "JourneyDriver.moc"
