// Any bytes through both converters: 16-bit → enhanced when they read as a 16-bit metafile,
// enhanced → 16-bit when they read as an enhanced one; each result reads back.
#include "platform/win/WinMetafile.h"

#include <QGuiApplication>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)app;
    // An input is a finding at 10 s of processor time, and this build runs it twice (the leak
    // check runs it again) several times slower: a play is held to a budget far below that, so
    // that what is found is work the budget does not bound (a record between two readings of the
    // clock), not the budget itself. The budget is a quarter of a second, not more: the mutations
    // of a play that runs into it run into it too, and at 2.5 s the fixed run of this target took
    // from 20 s to over 3 minutes by how many of them it happened on.
    SetEnhMetaFilePlayBudget(0.25);
    METAFILEPICT picture;
    picture.mm = MM_ANISOTROPIC;
    picture.xExt = 1000;
    picture.yExt = 1000;
    if (HENHMETAFILE emf = SetWinMetaFileBits(UINT(size), data, nullptr, &picture))
        DeleteEnhMetaFile(emf);
    if (HENHMETAFILE emf = EnhMetaFileFromBytes(data, size)) {
        // converted once (asking the size first and then the bytes converts twice)
        std::string lost;
        const std::vector<std::uint8_t> bits = WinMetaFileBytes(emf, &lost);
        if (!bits.empty()) {
            HMETAFILE back = SetMetaFileBitsEx(UINT(bits.size()), bits.data());
            if (!back)
                std::abort();
            DeleteMetaFile(back);
        }
        DeleteEnhMetaFile(emf);
    }
    return 0;
}
