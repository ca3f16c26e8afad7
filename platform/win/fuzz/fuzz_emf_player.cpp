// Any bytes that read as an enhanced metafile play onto a window-sized device without faults.
#include "platform/win/WinMetafile.h"

#include <QGuiApplication>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    HENHMETAFILE emf = EnhMetaFileFromBytes(data, size);
    if (!emf)
        return 0;
    // a device of a window's size: what a person's window draws on
    DeviceContext dc(1024, 768);
    const RECT rect{0, 0, 1024, 768};
    PlayEnhMetaFile(&dc, emf, &rect);
    DeleteEnhMetaFile(emf);
    return 0;
}
