// Any bytes that read as an enhanced metafile play onto a device of a window's size without faults.
#include "platform/win/WinMetafile.h"

#include <QGuiApplication>
#include <QSemaphore>
#include <QThreadPool>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    // The toolkit converts and scales large pictures on its pool's threads. They are all started
    // here and kept: a thread the pool starts during a run makes that run's allocations look
    // unbalanced, the leak checker then stops the process while the new thread is still being set
    // up, and its tracer fell over that half-made thread (a "deadly signal" of no input).
    static const bool poolStarted = [] {
        QThreadPool* const pool = QThreadPool::globalInstance();
        pool->setExpiryTimeout(-1);
        const int threads = pool->maxThreadCount();
        static QSemaphore running, release, finished; // (outlive the tasks that release them)
        for (int i = 0; i < threads; ++i)
            pool->start([&] {
                running.release();
                release.acquire();
                finished.release();
            });
        running.acquire(threads);
        release.release(threads);
        finished.acquire(threads);
        return true;
    }();
    (void)poolStarted;
    // An input is a finding at 10 s of processor time, and this build runs it twice (the leak
    // check runs it again) several times slower: a play is held to a budget far below that, so
    // that what is found is work the budget does not bound (a record between two readings of the
    // clock), not the budget itself. The budget is a quarter of a second, not more: the mutations
    // of a play that runs into it run into it too, and at 2.5 s the fixed run of this target took
    // from 20 s to over 3 minutes by how many of them it happened on.
    SetEnhMetaFilePlayBudget(0.25);
    HENHMETAFILE emf = EnhMetaFileFromBytes(data, size);
    if (!emf)
        return 0;
    // A device of a window's size, what a person's window draws on. Like a window's back buffer it
    // is kept from one input to the next and cleared: a fresh 3 MB image for every input costs more
    // than most plays (the sanitizer's allocator maps and unmaps it each time), and made CI's fixed
    // run of this target take minutes.
    static QImage* window = new QImage(1024, 768, QImage::Format_RGB32);
    window->fill(Qt::white);
    DeviceContext dc(window);
    const RECT rect{0, 0, window->width(), window->height()};
    PlayEnhMetaFile(&dc, emf, &rect);
    DeleteEnhMetaFile(emf);
    return 0;
}
