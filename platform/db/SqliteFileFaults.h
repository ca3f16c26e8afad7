#pragma once
// Tests of failures inside the engine's own file work, where a disk that fills or fails gives
// them: a file layer of the engine (a VFS over the system's one) that counts the writes, syncs,
// truncates, locks and deletes of the database, its rollback journal and its write-ahead log,
// and makes the one numbered `failingStep` (1 for the first) and every later one of the armed
// kinds fail with the error a disk gives (ENOSPC: the disk is full; EIO: an input/output error;
// EROFS: a read-only file system). A failure can so be reached in the middle of a commit, after
// some of its pages were written. The layer is the engine's default once InstallSqliteFileFaults
// has run: connections opened after that go through it (unarmed it only passes the calls on).
// A full disk is as a real one: only writes past a file's end fail (an overwrite or a truncate
// needs no new room); the other errors fail every operation of the armed kinds.
#include <sqlite3.h>

#include <string>

// Makes the fault layer the engine's default file layer; once per process is enough.
void InstallSqliteFileFaults();

class TSqliteFileFault {
public:
    enum TOperation : unsigned { Write = 1, Sync = 2, Truncate = 4, Lock = 8, Delete = 16, All = 31 };
    enum TFiles : unsigned { Database = 1, Journal = 2, Wal = 4, AnyFile = 7 };
    // once: only the step numbered `failingStep` fails, as a disk that fails for a moment
    TSqliteFileFault(int failingStep, int error, unsigned operations = All, unsigned files = AnyFile,
                     bool once = false);
    ~TSqliteFileFault();
    TSqliteFileFault(const TSqliteFileFault&) = delete;
    TSqliteFileFault& operator=(const TSqliteFileFault&) = delete;
    int Steps() const;   // operations of the armed kinds counted so far
    bool Struck() const; // whether one has failed
};

// The test switch of a running program: QUELM_SQLITE_FAULT="<operations>:<files>:<step>:<errno>[:once]"
// arms the layer for the whole process, with <operations> "write", "sync", "truncate", "lock",
// "delete" joined by "+" (or "all"), <files> "database", "journal", "wal" joined by "+" (or
// "any"), <step> from 1 and <errno> "ENOSPC", "EIO" or "EROFS". With QUELM_SQLITE_FAULT_WHEN=<file>
// the steps are counted only once that file exists (a test creates it when it comes to the write
// it means). Returns false with `error` set when the variable is set but malformed (nothing is
// armed then), true otherwise.
bool ArmSqliteFileFaultsFromEnvironment(std::string& error);
