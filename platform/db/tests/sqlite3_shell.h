#pragma once
// SQLite's own shell as the judge of what a file holds, outside the program's engine and its
// connections.
#include "platform/rtl/System.h"

#include <QProcess>

#include <string>

// What SQLite's own shell prints for <sql> on the file (one line a row, "|" between values).
inline std::string Sqlite3Shell(const String& file, const std::string& sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), ToQString(file), QString::fromStdString(sql)});
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return "sqlite3 failed: " + shell.readAllStandardError().toStdString();
    return shell.readAllStandardOutput().toStdString();
}
