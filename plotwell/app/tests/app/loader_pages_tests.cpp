// The pages only the program's start read, given back: the kernel's count of this test program's
// resident memory falls, and what reads those parts of the files again (the loader's symbol
// look-ups, an exception's unwinding, the constants of the libraries) finds them as they were.
#include "plotwell/app/loader_pages.h"

#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
// This process's resident memory in kB, as the kernel counts it.
long resident_kb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace

TEST(LoaderPages, TheStartsPagesGoBackAndAreReadAgainAsTheyWere)
{
    // (the test program's libraries were loaded at its start: the tables of those that no library
    // bound as its functions are called reads again, the toolkit's character data's among them,
    // are more than a megabyte)
    const long before = resident_kb();
    const unsigned long advised = plotwell::release_loader_pages();
    const long after = resident_kb();
    EXPECT_GT(advised, 1ul << 20);
    EXPECT_GT(before - after, 1024) << "kB resident before " << before << ", after " << after;

    // a look-up by name through every library's symbol table
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "qVersion"), reinterpret_cast<void*>(&qVersion));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "no_such_function_anywhere"), nullptr);
    // an exception thrown in a library, unwound by the frame tables of it and of this program
    bool caught = false;
    try {
        (void)std::stoi("not a number");
    } catch (const std::invalid_argument&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    // the libraries' constants and their relocated tables
    EXPECT_EQ(QString::number(1.5e300).toStdString(), "1.5e+300");
    EXPECT_EQ(QString(qVersion()).left(2), "6.");
    // a library loaded now, bound to the others through their tables
    const std::string program = PLOTWELL_EXE;
    void* library = dlopen((program.substr(0, program.rfind('/')) + "/libgfl155.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    dlclose(library);
}

// A library loaded after the start (as the platform plugin is when a picture's first text starts
// the toolkit) is bound through the other libraries' symbol tables, whose pages come back resident:
// given back once more, they go again, and look-ups through them and into the new library still
// find what they found.
TEST(LoaderPages, TheTablesALateLoadReadGoBackAgain)
{
    plotwell::release_loader_pages();
    const std::string plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms/libqoffscreen.so";
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* const instance = dlsym(library, "qt_plugin_instance");
    EXPECT_NE(instance, nullptr);
    const long before = resident_kb();
    EXPECT_GT(plotwell::release_loader_pages(), 0ul);
    const long after = resident_kb();
    EXPECT_GT(before - after, 256) << "kB resident before " << before << ", after " << after;
    EXPECT_EQ(dlsym(library, "qt_plugin_instance"), instance);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "qVersion"), reinterpret_cast<void*>(&qVersion));
    EXPECT_EQ(QString::number(2.5e-300).toStdString(), "2.5e-300");
    dlclose(library);
}
