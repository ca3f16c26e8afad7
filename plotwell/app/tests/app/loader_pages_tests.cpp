// The pages only the program's start read, given back: the kernel's count of this test program's
// resident memory falls, and what reads those parts of the files again (the loader's symbol
// look-ups, an exception's unwinding, the constants of the libraries) finds them as they were.
#include "platform/testing/quelm_test_locations.h"
#include "plotwell/app/loader_pages.h"

#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdint>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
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

// The whole pages of the load-time relocations of a library bound as its functions are first
// called, where they are 64 kB or more and lie in a read-only part of its file.
struct page_range {
    std::uintptr_t from = 0, to = 0;
    std::string library;
};
int find_lazy_relocations(dl_phdr_info* object, std::size_t, void* data)
{
    auto& found = *static_cast<page_range*>(data);
    if (found.to || !object->dlpi_name || !*object->dlpi_name) return 0;
    const ElfW(Dyn)* dynamic = nullptr;
    for (int i = 0; i < object->dlpi_phnum; ++i)
        if (object->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
    if (!dynamic) return 0;
    std::uintptr_t table = 0, size = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        const bool now_or_text = d->d_tag == DT_BIND_NOW || d->d_tag == DT_TEXTREL ||
                                 (d->d_tag == DT_FLAGS && (d->d_un.d_val & (DF_BIND_NOW | DF_TEXTREL))) ||
                                 (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NOW));
        if (now_or_text) return 0;
        if (d->d_tag == DT_RELA) table = d->d_un.d_ptr;
        if (d->d_tag == DT_RELASZ) size = d->d_un.d_val;
    }
    if (size < 64 * 1024) return 0;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & (PF_W | PF_X))) continue;
        const std::uintptr_t from = object->dlpi_addr + ph.p_vaddr, to = from + ph.p_filesz;
        const std::uintptr_t at = table >= from && table < to ? table : object->dlpi_addr + table;
        if (at < from || at + size > to) continue;
        found = {(at + page - 1) & ~(page - 1), (at + size) & ~(page - 1), object->dlpi_name};
    }
    return 0;
}

// The pages of [from, to) this process has resident, by its page map.
long resident_pages(std::uintptr_t from, std::uintptr_t to)
{
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const int map = open("/proc/self/pagemap", O_RDONLY);
    if (map < 0) return -1;
    long present = 0;
    for (std::uintptr_t at = from; at < to; at += page) {
        std::uint64_t entry = 0;
        if (pread(map, &entry, sizeof entry, static_cast<off_t>(at / page * sizeof entry)) != sizeof entry) {
            present = -1;
            break;
        }
        present += (entry >> 63) & 1;
    }
    close(map);
    return present;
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

// A library bound as its functions are first called keeps its symbol table, but the relocations
// the loader applied to it at the start are given back as well, and look-ups still find what they
// found.
TEST(LoaderPages, ALazilyBoundLibrarysLoadRelocationsGoBack)
{
    page_range relocations;
    dl_iterate_phdr(find_lazy_relocations, &relocations);
    if (!relocations.to) GTEST_SKIP() << "no library bound lazily with 64 kB of load-time relocations";
    // (read once more, as the loader read them: an earlier release gave them back already)
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned sum = 0;
    for (std::uintptr_t at = relocations.from; at < relocations.to; at += page)
        sum += *reinterpret_cast<const volatile unsigned char*>(at);
    (void)sum;
    const long before = resident_pages(relocations.from, relocations.to);
    ASSERT_GT(before, 0) << relocations.library;
    plotwell::release_loader_pages();
    EXPECT_EQ(resident_pages(relocations.from, relocations.to), 0) << relocations.library << ": " << before << " before";
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "qVersion"), reinterpret_cast<void*>(&qVersion));
}

namespace {
// The executable part of a library loaded by its file name's end (the first such object).
struct code_part {
    const char* name = nullptr;
    std::uintptr_t from = 0, to = 0;
};
int find_code(dl_phdr_info* object, std::size_t, void* data)
{
    auto& found = *static_cast<code_part*>(data);
    const std::string name = object->dlpi_name ? object->dlpi_name : "";
    const std::string wanted = found.name;
    if (found.to || name.size() < wanted.size() || name.compare(name.size() - wanted.size(), wanted.size(), wanted) != 0)
        return 0;
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        const std::uintptr_t from = object->dlpi_addr + ph.p_vaddr;
        // (the pages it is mapped in: the loader maps it whole pages wide)
        found.from = from & ~(page - 1);
        found.to = (from + ph.p_filesz + page - 1) & ~(page - 1);
        return 1;
    }
    return 0;
}
code_part code_of(const char* name)
{
    code_part part;
    part.name = name;
    dl_iterate_phdr(find_code, &part);
    return part;
}
void touch(std::uintptr_t from, std::uintptr_t to)
{
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned sum = 0;
    for (std::uintptr_t at = from; at < to; at += page) sum += *reinterpret_cast<const volatile unsigned char*>(at);
    (void)sum;
}
} // namespace

// The code of a library the program does not name itself (here one loaded later, as the GIF
// writer's is) goes back, all but a page written since it was loaded (a copy of the process's own,
// kept as written); the code of the libraries the program names stays, and the library given back
// still runs, read again from its file.
TEST(LoaderPages, TheCodeOfLibrariesLoadedForOthersGoesBackButNotAPageWrittenSince)
{
    const std::string program = PLOTWELL_EXE;
    void* library = dlopen((program.substr(0, program.rfind('/')) + "/libgfl155.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const code_part gfl = code_of("/libgfl155.so"), core = code_of("/libQt6Core.so.6");
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    ASSERT_GE(gfl.to - gfl.from, 2 * page);
    ASSERT_GT(core.to, core.from);
    touch(gfl.from, gfl.to);
    touch(core.from, core.to);
    // (the last whole page of its code, written: a copy of the process's own)
    auto* const written = reinterpret_cast<volatile unsigned char*>(gfl.to - page);
    ASSERT_EQ(mprotect(const_cast<unsigned char*>(written), page, PROT_READ | PROT_WRITE | PROT_EXEC), 0);
    const unsigned char was = *written;
    *written = static_cast<unsigned char>(was ^ 0x5a);
    ASSERT_EQ(mprotect(const_cast<unsigned char*>(written), page, PROT_READ | PROT_EXEC), 0);
    const long gfl_before = resident_pages(gfl.from, gfl.to), core_before = resident_pages(core.from, core.to);
    ASSERT_EQ(gfl_before, long((gfl.to - gfl.from) / page));

    plotwell::release_loader_pages();
    EXPECT_EQ(resident_pages(gfl.from, gfl.to), 1) << gfl_before << " before";
    EXPECT_EQ(*written, static_cast<unsigned char>(was ^ 0x5a)) << "the written page was given back";
    EXPECT_EQ(resident_pages(core.from, core.to), core_before);
    // (put back as it was before the library runs again)
    ASSERT_EQ(mprotect(const_cast<unsigned char*>(written), page, PROT_READ | PROT_WRITE | PROT_EXEC), 0);
    *written = was;
    ASSERT_EQ(mprotect(const_cast<unsigned char*>(written), page, PROT_READ | PROT_EXEC), 0);
    // its functions run from the pages read again
    using error_text = const char* (*)(std::int16_t);
    const auto text = reinterpret_cast<error_text>(dlsym(library, "gflGetErrorString"));
    ASSERT_NE(text, nullptr) << dlerror();
    EXPECT_STREQ(text(0), "No error");
    dlclose(library);
}
