#include "plotwell/app/loader_pages.h"

#include "platform/rtl/PlainPaths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace plotwell {
namespace {

// Ranges smaller than this are left: each costs the kernel a walk of its own, and the toolkit's
// libraries give back hundreds of kB each.
constexpr std::uintptr_t kLeastRange = 32 * 1024;
// (as many as one call of the kernel takes)
constexpr int kMostRanges = 1024;

constexpr int kMostNames = 512;

struct ranges {
    std::uintptr_t page = 4096;
    int count = 0;
    iovec range[kMostRanges];
    // The libraries whose tables the loader reads again, by file name: those bound as their
    // functions are first called, and those they name as needed (where their look-ups end,
    // mostly; one that ends elsewhere only reads a page back). Past kMostNames every table is kept.
    int names = 0;
    const char* name[kMostNames];
    // The libraries the program names as needed itself, by file name (their code is what the run
    // calls); past kMostNames no code is given back.
    int own = 0;
    const char* own_name[kMostNames];
    // The process's page map, where it can be read (-1 where not).
    int page_map = -1;
};

const char* file_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The object's dynamic section, where it has one.
const ElfW(Dyn)* dynamic_of(const dl_phdr_info& object)
{
    for (int i = 0; i < object.dlpi_phnum; ++i)
        if (object.dlpi_phdr[i].p_type == PT_DYNAMIC)
            return reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + object.dlpi_phdr[i].p_vaddr);
    return nullptr;
}

// An address of the object's dynamic section: the loader has moved it to where the object lies
// (it does so where the section is writable), else it is the object's own.
std::uintptr_t dynamic_address(const dl_phdr_info& object, ElfW(Addr) value, std::uintptr_t from, std::uintptr_t to)
{
    if (value >= from && value < to) return value;
    const std::uintptr_t moved = object.dlpi_addr + value;
    return moved >= from && moved < to ? moved : 0;
}

// Where the object's string table (the address its dynamic section gives) lies: in one of the
// object's parts that the file maps. 0: in none.
std::uintptr_t string_table(const dl_phdr_info& object, ElfW(Addr) strings)
{
    std::uintptr_t names = 0;
    for (int i = 0; i < object.dlpi_phnum && strings && !names; ++i) {
        const ElfW(Phdr)& ph = object.dlpi_phdr[i];
        if (ph.p_type == PT_LOAD)
            names = dynamic_address(object, strings, object.dlpi_addr + ph.p_vaddr,
                                    object.dlpi_addr + ph.p_vaddr + ph.p_filesz);
    }
    return names;
}

// Notes the libraries whose tables an object bound as its functions are first called reads.
int note_late_binding(dl_phdr_info* object, std::size_t, void* data)
{
    ranges& r = *static_cast<ranges*>(data);
    const ElfW(Dyn)* dynamic = dynamic_of(*object);
    if (!dynamic) return 0;
    bool late = true;
    ElfW(Addr) strings = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_BIND_NOW || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_BIND_NOW)) ||
            (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NOW)))
            late = false;
        if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
    }
    if (!late) return 0;
    const std::uintptr_t names = string_table(*object, strings);
    const auto add = [&r](const char* name) {
        if (r.names < kMostNames) r.name[r.names] = name;
        if (r.names <= kMostNames) ++r.names;
    };
    if (object->dlpi_name && *object->dlpi_name) add(file_name(object->dlpi_name));
    if (names)
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_NEEDED) add(reinterpret_cast<const char*>(names + d->d_un.d_val));
    return 0;
}

// Adds the whole pages of [from, to) when they make a range large enough.
void add_range(ranges& r, std::uintptr_t from, std::uintptr_t to)
{
    const std::uintptr_t start = (from + r.page - 1) & ~(r.page - 1), end = to & ~(r.page - 1);
    if (end <= start || end - start < kLeastRange || r.count == kMostRanges) return;
    r.range[r.count++] = iovec{reinterpret_cast<void*>(start), end - start};
}

// The relocations the loader applied as it loaded the object (not those of the functions bound as
// they are first called): read once, at the start, also in an object whose symbol table is read
// again. Only where they lie in a read-only part of the file, outside the part made read-only
// after relocation.
void add_load_relocations(ranges& r, const dl_phdr_info& object, const ElfW(Dyn)* dynamic)
{
    ElfW(Addr) table = 0, size = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return;
        if (d->d_tag == DT_RELA) table = d->d_un.d_ptr;
        if (d->d_tag == DT_RELASZ) size = d->d_un.d_val;
    }
    if (!table || size < kLeastRange) return;
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object.dlpi_phdr[i];
        if (ph.p_type != PT_GNU_RELRO) continue;
        const std::uintptr_t from = object.dlpi_addr + ph.p_vaddr, to = from + ph.p_memsz;
        if (dynamic_address(object, table, from, to)) return;
    }
    for (int i = 0; i < object.dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object.dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & (PF_W | PF_X)) || ph.p_filesz == 0) continue;
        const std::uintptr_t from = object.dlpi_addr + ph.p_vaddr, to = from + ph.p_filesz;
        const std::uintptr_t at = dynamic_address(object, table, from, to);
        if (at && size <= to - at) add_range(r, at, at + size);
    }
}

int add_object(dl_phdr_info* object, std::size_t, void* data)
{
    ranges& r = *static_cast<ranges*>(data);
    // (the object the kernel maps for its fast calls has no file behind it)
    if (object->dlpi_addr != 0 && object->dlpi_addr == getauxval(AT_SYSINFO_EHDR)) return 0;
    // (nor the program's own: its linker lays its constants beside its symbol table)
    if (!object->dlpi_name || !*object->dlpi_name) return 0;
    if (r.names > kMostNames) return 0;
    for (int i = 0; i < r.names; ++i)
        if (std::strcmp(r.name[i], file_name(object->dlpi_name)) == 0) {
            // (its symbol table is kept; its load-time relocations are not read again)
            if (const ElfW(Dyn)* dynamic = dynamic_of(*object)) add_load_relocations(r, *object, dynamic);
            return 0;
        }
    const ElfW(Dyn)* dynamic = nullptr;
    std::uintptr_t relro_from = 0, relro_to = 0;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object->dlpi_phdr[i];
        if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(object->dlpi_addr + ph.p_vaddr);
        if (ph.p_type == PT_GNU_RELRO) {
            relro_from = object->dlpi_addr + ph.p_vaddr;
            relro_to = relro_from + ph.p_memsz;
        }
    }
    if (!dynamic) return 0;
    ElfW(Addr) gnu_hash = 0, symbols = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        // (an object whose relocations write into its read-only parts has pages of its own there)
        if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return 0;
        if (d->d_tag == DT_GNU_HASH) gnu_hash = d->d_un.d_ptr;
        if (d->d_tag == DT_SYMTAB) symbols = d->d_un.d_ptr;
    }
    const std::uintptr_t headers_end =
        reinterpret_cast<std::uintptr_t>(object->dlpi_phdr) + object->dlpi_phnum * sizeof(ElfW(Phdr));
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object->dlpi_phdr[i];
        // (the part with the symbol table alone: code and constants are read again as the run
        // goes on, and would come back a few pages at a time)
        if (ph.p_type != PT_LOAD || (ph.p_flags & (PF_W | PF_X)) || ph.p_filesz == 0) continue;
        const std::uintptr_t from = object->dlpi_addr + ph.p_vaddr, to = from + ph.p_filesz;
        if (relro_to > from && relro_from < to) continue;
        if (!symbols || !dynamic_address(*object, symbols, from, to)) continue;
        // Kept: the pages up to the end of the program headers (read again by every walk of the
        // loaded objects, an exception's for one) and of the symbol table's filter (read by every
        // symbol look-up the loader makes for a library bound as its functions are first called).
        std::uintptr_t keep = from;
        if (headers_end > from && headers_end <= to) keep = headers_end;
        if (const std::uintptr_t table = gnu_hash ? dynamic_address(*object, gnu_hash, from, to) : 0) {
            // (buckets, symbol offset, filter words, shift, then the filter)
            const auto* words = reinterpret_cast<const std::uint32_t*>(table);
            const std::uintptr_t filter_end = table + 16 + std::uintptr_t(words[2]) * sizeof(ElfW(Addr));
            if (filter_end > keep) keep = filter_end;
        }
        add_range(r, keep, to);
    }
    return 0;
}


// Notes the libraries the program names as needed itself.
int note_own_libraries(dl_phdr_info* object, std::size_t, void* data)
{
    ranges& r = *static_cast<ranges*>(data);
    // (the program is the object without a name, the first)
    if (object->dlpi_name && *object->dlpi_name) return 0;
    const ElfW(Dyn)* dynamic = dynamic_of(*object);
    if (!dynamic) return 1;
    ElfW(Addr) strings = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB) strings = d->d_un.d_ptr;
    const std::uintptr_t names = string_table(*object, strings);
    if (!names) return 1;
    r.own = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED) {
            if (r.own < kMostNames) r.own_name[r.own] = reinterpret_cast<const char*>(names + d->d_un.d_val);
            if (r.own <= kMostNames) ++r.own;
        }
    return 1;
}

// Adds the resident pages of [from, to) that are the file's own (not copied on a write: those hold
// what was written, which giving back would lose), in runs, by the page map.
void add_resident_file_pages(ranges& r, std::uintptr_t from, std::uintptr_t to)
{
    // (the whole pages the part lies in: a page it shares with the next part, written there, is a
    // copy, and one not written is the file's as well)
    from &= ~(r.page - 1);
    to = (to + r.page - 1) & ~(r.page - 1);
    std::uint64_t entry[512];
    std::uintptr_t run = 0;
    for (std::uintptr_t at = from; at < to;) {
        const std::size_t count = std::min<std::size_t>(512, (to - at) / r.page);
        const ssize_t got = pread(r.page_map, entry, count * sizeof entry[0], off_t(at / r.page * sizeof entry[0]));
        if (got <= 0) return;
        const std::size_t read = std::size_t(got) / sizeof entry[0];
        for (std::size_t i = 0; i < read; ++i, at += r.page) {
            // (bit 63: present; bit 61: a page of the file, not an anonymous copy)
            const bool file_page = (entry[i] >> 63 & 1) && (entry[i] >> 61 & 1);
            if (file_page && !run) run = at;
            if (!file_page && run) {
                if (r.count == kMostRanges) return;
                r.range[r.count++] = iovec{reinterpret_cast<void*>(run), at - run};
                run = 0;
            }
        }
        if (read < count) return;
    }
    if (run && r.count < kMostRanges) r.range[r.count++] = iovec{reinterpret_cast<void*>(run), to - run};
}

// The code of a library the program does not name itself (loaded for another library's sake): its
// pages that the start ran (the libraries' initialisers, and the pages the kernel maps around each
// one it faults in) are given back; what the run calls later comes back as it is called.
int add_code(dl_phdr_info* object, std::size_t, void* data)
{
    ranges& r = *static_cast<ranges*>(data);
    if (object->dlpi_addr != 0 && object->dlpi_addr == getauxval(AT_SYSINFO_EHDR)) return 0;
    if (!object->dlpi_name || !*object->dlpi_name) return 0;
    for (int i = 0; i < r.own; ++i)
        if (std::strcmp(r.own_name[i], file_name(object->dlpi_name)) == 0) return 0;
    if (const ElfW(Dyn)* dynamic = dynamic_of(*object))
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return 0;
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = object->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X) || (ph.p_flags & PF_W) || ph.p_filesz == 0) continue;
        add_resident_file_pages(r, object->dlpi_addr + ph.p_vaddr, object->dlpi_addr + ph.p_vaddr + ph.p_filesz);
    }
    return 0;
}

} // namespace

unsigned long release_loader_pages()
{
    if (PlainPaths()) return 0;
    static ranges r;
    r.count = 0;
    r.names = 0;
    if (const long page = sysconf(_SC_PAGESIZE); page > 0) r.page = std::uintptr_t(page);
    dl_iterate_phdr(note_late_binding, &r);
    dl_iterate_phdr(add_object, &r);
    // (where the program's own cannot be told, no code is given back)
    r.own = kMostNames + 1;
    dl_iterate_phdr(note_own_libraries, &r);
    if (r.own <= kMostNames) {
        r.page_map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (r.page_map >= 0) {
            dl_iterate_phdr(add_code, &r);
            close(r.page_map);
            r.page_map = -1;
        }
    }
    if (r.count == 0) return 0;
    // All ranges at once where the kernel takes them so (one flush of the address translations
    // for all: a flush each is most of the cost on some virtual machines), else one by one.
    const int self = int(syscall(SYS_pidfd_open, getpid(), 0));
    if (self >= 0) {
        const long advised = syscall(SYS_process_madvise, self, r.range, std::size_t(r.count), MADV_DONTNEED, 0u);
        close(self);
        if (advised >= 0) return static_cast<unsigned long>(advised);
    }
    unsigned long advised = 0;
    for (int i = 0; i < r.count; ++i)
        if (madvise(r.range[i].iov_base, r.range[i].iov_len, MADV_DONTNEED) == 0) advised += r.range[i].iov_len;
    return advised;
}

} // namespace plotwell
