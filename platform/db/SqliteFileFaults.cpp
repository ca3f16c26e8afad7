/*
 * Puts a layer between SQLite and the system's file access (its VFS) that makes chosen file
 * operations fail as a bad disk would. The layer becomes the default VFS, so a connection opened
 * afterwards without naming another gets files whose methods end in this code. Write, truncate,
 * sync, lock and delete first ask Strike, which counts matching operations against one
 * process-wide state and returns an error code or lets the call through to the system layer; the
 * other methods are passed on. A scoped TSqliteFileFault or an environment setting fills that
 * state, and both install the layer first.
 */
#include "platform/db/SqliteFileFaults.h"
#include "platform/rtl/CheckedNumbers.h"
#include "platform/rtl/OsName.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

// Filled by position where a fault is armed, so a field added or moved here must be matched in
// both initializers below. The default values mean disarmed.
struct SqliteFaultState {
    bool armed = false;
    int failingStep = 0;
    int error = 0;
    unsigned operations = 0;
    unsigned files = 0;
    int steps = 0;
    bool struck = false;
    bool once = false;
    TOsName armedWhen; // counts only while this file exists (no name: always)
};

// The single state that every file and every connection of the process shares: arming replaces it
// whole, and two faults cannot be armed side by side.
SqliteFaultState& SqliteFault()
{
    static SqliteFaultState state;
    return state;
}

// The file of the engine as the layer keeps it: which kind it is, then the system layer's file.
struct FaultFile {
    // Must stay the first member: the engine hands back a pointer to it, and Of casts that pointer
    // to the whole FaultFile.
    sqlite3_file base;
    unsigned kind; // TSqliteFileFault::TFiles, 0 for the engine's other files
    // The system layer's file lies directly behind this struct, in the room that szOsFile asks the
    // engine to allocate.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

// Null until the layer is installed, which also serves as the mark that it has been.
sqlite3_vfs* systemVfs = nullptr;

FaultFile* Of(sqlite3_file* file)
{
    return reinterpret_cast<FaultFile*>(file);
}

// The engine's code of the failure of an operation on a file of the kind, or SQLITE_OK.
int Strike(unsigned kind, TSqliteFileFault::TOperation operation, int ioerr)
{
    SqliteFaultState& fault = SqliteFault();
    // An operation that does not match both masks leaves the count untouched. A file of kind 0
    // matches no mask, so it is never struck.
    if (!fault.armed || (fault.operations & operation) == 0 || (fault.files & kind) == 0)
        return SQLITE_OK;
    // Tested before the count: operations made while the named file is missing do not use up
    // steps.
    if (!fault.armedWhen.Empty()) {
        struct stat seen {};
        if (stat(fault.armedWhen.SystemChars(), &seen) != 0)
            return SQLITE_OK;
    }
    // With failingStep 3, operations 1 and 2 pass and the third fails; the fourth and later fail
    // too, unless `once` is set, when they pass again. The count goes on after the strike.
    if (++fault.steps < fault.failingStep || (fault.once && fault.steps > fault.failingStep))
        return SQLITE_OK;
    fault.struck = true;
    // Left as a failed system call would leave it, for code that looks up the cause after the
    // engine's error.
    errno = fault.error;
    if (fault.error == ENOSPC && (operation == TSqliteFileFault::Write || operation == TSqliteFileFault::Truncate))
        return SQLITE_FULL;
    return ioerr;
}

int Close(sqlite3_file* file)
{
    sqlite3_file* real = Of(file)->Real();
    // The system's file has no methods when its open failed early; then there is nothing to close.
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    file->pMethods = nullptr;
    return rc;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xRead(real, buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = Of(file)->Real();
    // a full disk refuses only the writes that need new room: those past the file's end
    sqlite3_int64 size = 0;
    // For a full disk and a file of 8192 bytes, 4096 bytes at offset 4096 end at 8192 and pass
    // uncounted, while the same write at 8192 would end at 12288 and goes to Strike. With any
    // other error each write goes to Strike.
    const bool grows = SqliteFault().error != ENOSPC ||
                       (real->pMethods->xFileSize(real, &size) == SQLITE_OK && offset + amount > size);
    if (grows)
        if (const int rc = Strike(Of(file)->kind, TSqliteFileFault::Write, SQLITE_IOERR_WRITE))
            return rc;
    return real->pMethods->xWrite(real, buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size)
{
    // a full disk lets a file shrink
    if (SqliteFault().error != ENOSPC)
        if (const int rc = Strike(Of(file)->kind, TSqliteFileFault::Truncate, SQLITE_IOERR_TRUNCATE))
            return rc;
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xTruncate(real, size);
}

int Sync(sqlite3_file* file, int flags)
{
    // A struck sync returns before the system is asked, so nothing is flushed by it.
    if (const int rc = Strike(Of(file)->kind, TSqliteFileFault::Sync, SQLITE_IOERR_FSYNC))
        return rc;
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xSync(real, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xFileSize(real, size);
}

int Lock(sqlite3_file* file, int level)
{
    if (const int rc = Strike(Of(file)->kind, TSqliteFileFault::Lock, SQLITE_IOERR_LOCK))
        return rc;
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xLock(real, level);
}

int Unlock(sqlite3_file* file, int level)
{
    // Unlocking is not subject to faults, so a lock taken before the strike can still be given up.
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xUnlock(real, level);
}

int CheckReservedLock(sqlite3_file* file, int* reserved)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xCheckReservedLock(real, reserved);
}

int FileControl(sqlite3_file* file, int op, void* arg)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xFileControl(real, op, arg);
}

int SectorSize(sqlite3_file* file)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xSectorSize(real);
}

int DeviceCharacteristics(sqlite3_file* file)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->xDeviceCharacteristics(real);
}

int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** memory)
{
    sqlite3_file* real = Of(file)->Real();
    // The method table below claims version 3 for every file, so the engine may call this on a
    // system file of version 1, whose struct ends before these members. The version is therefore
    // checked at each call.
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmMap(real, page, size, extend, memory) : SQLITE_IOERR;
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmLock(real, offset, n, flags) : SQLITE_IOERR;
}

void ShmBarrier(sqlite3_file* file)
{
    sqlite3_file* real = Of(file)->Real();
    if (real->pMethods->iVersion >= 2)
        real->pMethods->xShmBarrier(real);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->iVersion >= 2 ? real->pMethods->xShmUnmap(real, deleteFlag) : SQLITE_OK;
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page)
{
    sqlite3_file* real = Of(file)->Real();
    // A null page with SQLITE_OK tells the engine that no mapping is available, and it reads the
    // page through xRead instead.
    if (real->pMethods->iVersion >= 3)
        return real->pMethods->xFetch(real, offset, amount, page);
    *page = nullptr;
    return SQLITE_OK;
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page)
{
    sqlite3_file* real = Of(file)->Real();
    return real->pMethods->iVersion >= 3 ? real->pMethods->xUnfetch(real, offset, page) : SQLITE_OK;
}

// Filled by position in the order of sqlite3_io_methods; one table serves all files, as what
// differs between them is kept in FaultFile.
const sqlite3_io_methods kFaultMethods = {
    3,         Close,   Read,     Write,  Truncate,  Sync,     FileSize, Lock, Unlock, CheckReservedLock, FileControl,
    SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

unsigned KindOfOpen(int flags)
{
    if (flags & SQLITE_OPEN_MAIN_DB)
        return TSqliteFileFault::Database;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        return TSqliteFileFault::Journal;
    if (flags & SQLITE_OPEN_WAL)
        return TSqliteFileFault::Wal;
    // Temporary files and the like get no kind and so stay outside every fault.
    return 0;
}

// A delete brings only a name, no open flags, so the kind is told by the tail SQLite gives its
// side files: "x.db-wal" is Wal. Any other name, even null, counts as Database.
unsigned KindOfName(const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    auto endsWith = [&](const char* tail) {
        const size_t n = std::strlen(tail);
        return length >= n && std::strcmp(name + length - n, tail) == 0;
    };
    if (endsWith("-journal"))
        return TSqliteFileFault::Journal;
    if (endsWith("-wal"))
        return TSqliteFileFault::Wal;
    return TSqliteFileFault::Database;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    FaultFile* faulty = Of(file);
    faulty->base.pMethods = nullptr;
    faulty->kind = KindOfOpen(flags);
    sqlite3_file* real = faulty->Real();
    const int rc = systemVfs->xOpen(systemVfs, name, real, flags, outFlags);
    // Decided by the system file's methods, not by rc: the engine calls xClose after a failed open
    // too if methods are set, and the system's file must then be closed through this layer.
    if (real->pMethods)
        faulty->base.pMethods = &kFaultMethods;
    return rc;
}

int DeleteOf(sqlite3_vfs*, const char* name, int syncDir)
{
    // Struck before the system is called, so the file stays on disk, as after a real failure.
    if (const int rc = Strike(KindOfName(name), TSqliteFileFault::Delete, SQLITE_IOERR_DELETE))
        return rc;
    return systemVfs->xDelete(systemVfs, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    // The system layer is given its own sqlite3_vfs, not the wrapper the engine passed, as it may
    // keep private data there. The methods below do the same.
    return systemVfs->xAccess(systemVfs, name, flags, result);
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return systemVfs->xFullPathname(systemVfs, name, size, out);
}

void* DlOpen(sqlite3_vfs*, const char* name)
{
    return systemVfs->xDlOpen(systemVfs, name);
}

void DlError(sqlite3_vfs*, int size, char* out)
{
    systemVfs->xDlError(systemVfs, size, out);
}

// A function that takes the handle and the symbol's name and returns a pointer to a function, as
// xDlSym is declared.
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return systemVfs->xDlSym(systemVfs, handle, symbol);
}

void DlClose(sqlite3_vfs*, void* handle)
{
    systemVfs->xDlClose(systemVfs, handle);
}

int Randomness(sqlite3_vfs*, int size, char* out)
{
    return systemVfs->xRandomness(systemVfs, size, out);
}

int Sleep(sqlite3_vfs*, int microseconds)
{
    return systemVfs->xSleep(systemVfs, microseconds);
}

int CurrentTime(sqlite3_vfs*, double* now)
{
    return systemVfs->xCurrentTime(systemVfs, now);
}

int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return systemVfs->xGetLastError(systemVfs, size, out);
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    // The wrapper offers this method whatever the system layer's version; without a system one,
    // the time in Julian days is turned into milliseconds: 2440587.5 days give 210866760000000.
    if (systemVfs->iVersion >= 2 && systemVfs->xCurrentTimeInt64)
        return systemVfs->xCurrentTimeInt64(systemVfs, now);
    double days = 0;
    const int rc = systemVfs->xCurrentTime(systemVfs, &days);
    *now = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
}

// Has static storage because SQLite keeps the pointer after registration.
sqlite3_vfs faultVfs;

} // namespace

void InstallSqliteFileFaults()
{
    if (systemVfs)
        return;
    // Looked up before the wrapper is registered as default; afterwards this would find the
    // wrapper itself, and each call would recurse.
    systemVfs = sqlite3_vfs_find(nullptr);
    if (!systemVfs)
        return;
    faultVfs = sqlite3_vfs{};
    faultVfs.iVersion = 2;
    // The engine allocates this many bytes per file: the FaultFile, then the room Real() points
    // to.
    faultVfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + systemVfs->szOsFile;
    faultVfs.mxPathname = systemVfs->mxPathname;
    faultVfs.zName = "quelm-faults";
    faultVfs.xOpen = Open;
    faultVfs.xDelete = DeleteOf;
    faultVfs.xAccess = Access;
    faultVfs.xFullPathname = FullPathname;
    faultVfs.xDlOpen = DlOpen;
    faultVfs.xDlError = DlError;
    faultVfs.xDlSym = DlSym;
    faultVfs.xDlClose = DlClose;
    faultVfs.xRandomness = Randomness;
    faultVfs.xSleep = Sleep;
    faultVfs.xCurrentTime = CurrentTime;
    faultVfs.xGetLastError = GetLastError;
    faultVfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 1 makes it the default VFS. Connections already open keep the one they were opened with.
    sqlite3_vfs_register(&faultVfs, 1);
}

TSqliteFileFault::TSqliteFileFault(int failingStep, int error, unsigned operations, unsigned files, bool once)
{
    InstallSqliteFileFaults();
    // A failingStep of 0 or less arms nothing, and then no steps are counted either. Whatever was
    // armed before, also from the environment, is replaced.
    SqliteFault() = SqliteFaultState{failingStep > 0, failingStep, error, operations, files, 0, false, once, {}};
}

TSqliteFileFault::~TSqliteFileFault()
{
    // Disarms outright; an earlier fault is not restored.
    SqliteFault() = SqliteFaultState{};
}

int TSqliteFileFault::Steps() const
{
    return SqliteFault().steps;
}

bool TSqliteFileFault::Struck() const
{
    return SqliteFault().struck;
}

namespace {

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    // An empty part between two separators is kept, but a separator at the end adds none: "a::b"
    // gives three parts, "a:" one.
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// The bits of the names in `text` ("a+b"), or 0 when one is unknown.
unsigned NamedBits(const std::string& text, const std::vector<std::pair<const char*, unsigned>>& names)
{
    unsigned bits = 0;
    for (const std::string& part : SplitAt(text, '+')) {
        unsigned bit = 0;
        for (const auto& [name, value] : names)
            if (part == name)
                bit = value;
        // An empty part is unknown as well, so "write++sync" gives 0, while "write+sync" gives
        // both bits.
        if (bit == 0)
            return 0;
        bits |= bit;
    }
    return bits;
}

} // namespace

// True when the setting is absent or empty (nothing armed) or was understood and armed; false with
// `error` filled and the state unchanged when it is malformed.
bool ArmSqliteFileFaultsFromEnvironment(std::string& error)
{
    const char* setting = std::getenv("QUELM_SQLITE_FAULT");
    if (!setting || !*setting)
        return true;
    const std::vector<std::string> parts = SplitAt(setting, ':');
    // Written ahead of the checks so that each early return carries it; cleared once all parts are
    // accepted.
    error = std::string("QUELM_SQLITE_FAULT=\"") + setting +
            "\" is not <operations>:<files>:<step>:<ENOSPC|EIO|EROFS>[:once]";
    if (parts.size() != 4 && !(parts.size() == 5 && parts[4] == "once"))
        return false;
    using F = TSqliteFileFault;
    const unsigned operations = NamedBits(parts[0], {{"write", F::Write}, {"sync", F::Sync}, {"truncate", F::Truncate},
                                                     {"lock", F::Lock}, {"delete", F::Delete}, {"all", F::All}});
    const unsigned files =
        NamedBits(parts[1], {{"database", F::Database}, {"journal", F::Journal}, {"wal", F::Wal}, {"any", F::AnyFile}});
    int step = 0;
    const bool stepRead = ReadWholeNumber(parts[2], step, 1, 1000000) == NumberRead::Ok;
    const int code = parts[3] == "ENOSPC" ? ENOSPC : parts[3] == "EIO" ? EIO : parts[3] == "EROFS" ? EROFS : 0;
    if (operations == 0 || files == 0 || !stepRead || code == 0)
        return false;
    error.clear();
    InstallSqliteFileFaults();
    const char* when = std::getenv("QUELM_SQLITE_FAULT_WHEN");
    // "write+sync:journal:3:EIO:once" makes the third write or sync of a journal fail with EIO,
    // and only that one. No scope ends this fault: it stays armed until a TSqliteFileFault
    // replaces or clears it.
    SqliteFault() = SqliteFaultState{true, step, code, operations, files, 0, false, parts.size() == 5,
                                     when ? TOsName::FromSystem(std::string(when)) : TOsName()};
    return true;
}
