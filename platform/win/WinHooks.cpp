/*
 * Rebuilds a chain of window hooks on Qt events. One filter on the application turns move, resize,
 * show and hide events of widgets into a CWPSTRUCT and calls the newest hook, and an older hook
 * hears of it only when a newer one passes it on through CallNextHookEx. Setting a hook installs
 * the filter on first need, so the QApplication must exist by then. The chain is shared without a
 * lock, which ties setting, removing and calling to one thread.
 */
#include "platform/win/WinHooks.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <vector>

struct HHOOK__ {
    HOOKPROC proc;
};

namespace {

// The hooks in the order they were set; the last runs first.
std::vector<HHOOK>& WinHookChain()
{
    static std::vector<HHOOK> chain;
    return chain;
}

// Watches every widget's events while a hook is set and hands the place and show changes of
// windows to the chain.
class TWinHookFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        UINT message = 0;
        WPARAM wParam = 0;
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize: message = WM_WINDOWPOSCHANGED; break;
        case QEvent::Show: message = WM_SHOWWINDOW, wParam = TRUE; break;
        case QEvent::Hide: message = WM_SHOWWINDOW, wParam = FALSE; break;
        default: return false;
        }
        // The application's filter also sees objects that are no widgets, so this test must come
        // before the cast below, and back() needs a chain that is not empty.
        if (!watched->isWidgetType() || WinHookChain().empty())
            return false;
        CWPSTRUCT sent{0, wParam, message, static_cast<QWidget*>(watched)};
        WinHookChain().back()->proc(HC_ACTION, 0, LPARAM(&sent));
        // The hook's result is dropped: false lets the event go on to the widget.
        return false;
    }
};

TWinHookFilter* WinHookFilter()
{
    static TWinHookFilter* filter = nullptr;
    // Without an application nothing is kept, so a later call tries again.
    if (!filter && qApp) {
        filter = new TWinHookFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

} // namespace

HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, void*, DWORD)
{
    if (idHook != WH_CALLWNDPROC || !proc || !WinHookFilter())
        return nullptr;
    auto* hook = new HHOOK__{proc};
    WinHookChain().push_back(hook);
    return hook;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto& chain = WinHookChain();
    const auto it = std::find(chain.begin(), chain.end(), hook);
    if (!hook || it == chain.end())
        return FALSE;
    chain.erase(it);
    delete hook;
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto& chain = WinHookChain();
    const auto it = std::find(chain.begin(), chain.end(), hook);
    if (it == chain.end() || it == chain.begin())
        return 0;
    // With A, B and C set in that order, C's call reaches B and B's reaches A, while A's gets 0
    // above.
    return (*(it - 1))->proc(code, wParam, lParam);
}
