#include "platform/db/DBTables.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/CheckedNumbers.h"

#include "platform/rtl/FileUtils.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// How long a statement waits for the file's write lock another connection holds.
constexpr int kBusyWaitMs = 5000;

struct DatabaseFaultState {
    bool armed = false;
    int failingStep = 0;
    TDatabaseWriteFault::TKind kind = TDatabaseWriteFault::Full;
    TDatabaseWriteFault::TLasting lasting = TDatabaseWriteFault::WritesOnly;
    int steps = 0;
    bool struck = false;
    int readsRefused = 0;
};

DatabaseFaultState& DatabaseFault()
{
    static DatabaseFaultState state;
    return state;
}

// Whether a statement writes to the file (so counts as a step of an armed write fault).
bool WritesToFile(const QString& sql)
{
    static const QRegularExpression writing(
        QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE|COMMIT|END|CREATE|DROP|ALTER)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return writing.match(sql).hasMatch();
}

QString DatabaseFaultText(TDatabaseWriteFault::TKind kind)
{
    switch (kind) {
    case TDatabaseWriteFault::ReadOnly: return QStringLiteral("attempt to write a readonly database");
    case TDatabaseWriteFault::IoError: return QStringLiteral("disk I/O error");
    case TDatabaseWriteFault::Vanished: return QStringLiteral("unable to open database file");
    case TDatabaseWriteFault::Full: break;
    }
    return QStringLiteral("database or disk is full");
}

// The engine's text of a read the armed fault fails, or a null text: a lasting fault of a disk
// that fails reads too (an input/output error, a folder that vanished), once it struck.
QString DatabaseFaultForRead()
{
    DatabaseFaultState& fault = DatabaseFault();
    if (!fault.armed || !fault.struck || fault.lasting != TDatabaseWriteFault::Lasting ||
        (fault.kind != TDatabaseWriteFault::IoError && fault.kind != TDatabaseWriteFault::Vanished))
        return QString();
    ++fault.readsRefused;
    return DatabaseFaultText(fault.kind);
}

// The engine's text of the armed fault for a statement about to run, or a null text. The
// rollback goes through (the engine ends the transaction whatever its disk does).
QString DatabaseFaultForStatement(const QString& sql)
{
    DatabaseFaultState& fault = DatabaseFault();
    if (!fault.armed)
        return QString();
    if (!WritesToFile(sql)) {
        static const QRegularExpression rollback(QStringLiteral("^\\s*ROLLBACK\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
        return rollback.match(sql).hasMatch() ? QString() : DatabaseFaultForRead();
    }
    if (++fault.steps < fault.failingStep)
        return QString();
    fault.struck = true;
    return DatabaseFaultText(fault.kind);
}

// A struck fault as the engine gives it: a full disk or an I/O error ends the open transaction.
void StrikeDatabaseFault(QSqlDatabase db, const QString& error)
{
    if (error.contains(QStringLiteral("full")) || error.contains(QStringLiteral("I/O"))) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
}

String Upper(const String& s)
{
    return UpperCase(s);
}

QString Q(const String& s)
{
    return ToQString(s);
}

// Prepares, binds and runs one statement on a forward-only query. On failure the error holds
// the engine's own text of it (the text that the constraint translation reads).
bool RunStatement(QSqlQuery& q, const QString& sql, const std::vector<Variant>& binds, QString& error,
                  bool prepared = false)
{
    bool ok = true;
    if (!prepared) {
        q.setForwardOnly(true);
        ok = q.prepare(sql);
    }
    if (ok) {
        for (const Variant& b : binds)
            q.addBindValue(b);
        ok = q.exec();
    }
    if (!ok) {
        error = q.lastError().databaseText();
        if (error.isEmpty())
            error = q.lastError().text();
    }
    return ok;
}

QString QuoteIdent(const String& name)
{
    return u'"' + Q(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void DeclaredToField(const String& declared, TFieldType& type, int& size)
{
    const String up = Upper(declared);
    size = 0;
    auto width = [&] {
        const size_t open = up.find('(');
        // a width that is no number or beyond the int range is no declared width
        if (open != String::npos &&
            ReadWholeNumber(std::string_view(up).substr(open + 1), size, 0, std::numeric_limits<int>::max(),
                            NumberText::Prefix) != NumberRead::Ok)
            size = 0;
    };
    if (up.find("CHAR") != String::npos) {
        type = ftString;
        width();
    } else if (up.find("INT") != String::npos) {
        type = ftInteger;
    } else if (up.find("DOUBLE") != String::npos || up.find("FLOAT") != String::npos ||
               up.find("REAL") != String::npos || up.find("NUMERIC") != String::npos ||
               up.find("DECIMAL") != String::npos) {
        type = ftFloat;
    } else if (up.find("TIMESTAMP") != String::npos || up == "TIME") {
        type = ftDateTime;
    } else if (up == "DATE") {
        type = ftDate;
    } else if (up.find("TEXT") != String::npos || up.find("MEMO") != String::npos ||
               up.find("BLOB") != String::npos || up.find("CLOB") != String::npos) {
        type = ftMemo;
    } else {
        type = ftString;
    }
}

// The form a value takes in the file: dates as "yyyy-mm-dd[ hh:nn:ss]" texts.
QVariant ToDb(TFieldType type, const Variant& v)
{
    if (VarIsNull(v))
        return QVariant();
    if ((type == ftDateTime || type == ftDate) && v.typeId() != QMetaType::QString)
        return DateTimeToSqlText(v.toDouble());
    return v;
}

// The form a value takes in a row: dates as real days, integers as 64-bit, reals as double.
Variant FromDb(TFieldType type, const QVariant& v)
{
    if (v.isNull())
        return Variant();
    switch (type) {
    case ftDateTime:
    case ftDate:
        if (v.typeId() == QMetaType::QString) {
            TDateTime dt = 0;
            if (SqlTextToDateTime(v.toString(), dt))
                return dt;
            return v;
        }
        return v.toDouble();
    case ftInteger:
        if (v.typeId() == QMetaType::Double) {
            // a whole real within the 64-bit range reads as that integer; any other real
            // (a fraction, beyond the range, not a number) stays as it is stored
            const double d = v.toDouble();
            constexpr double kTwoTo63 = 9223372036854775808.0;
            if (d >= -kTwoTo63 && d < kTwoTo63 && d == std::trunc(d))
                return static_cast<qlonglong>(d);
        }
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return v.toLongLong();
        return v;
    case ftFloat:
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return v.toDouble();
        return v;
    default:
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QString::number(v.toLongLong());
        return v;
    }
}

// Binds the values of a statement's "?" markers in order; false when the engine refused one.
bool BindAll(sqlite3_stmt* statement, const std::vector<QVariant>& binds)
{
    for (size_t k = 0; k < binds.size(); ++k) {
        const QVariant& b = binds[k];
        const int at = static_cast<int>(k) + 1;
        int done = SQLITE_OK;
        if (b.isNull()) {
            done = sqlite3_bind_null(statement, at);
        } else if (b.typeId() == QMetaType::LongLong || b.typeId() == QMetaType::Int ||
                   b.typeId() == QMetaType::UInt || b.typeId() == QMetaType::Bool) {
            done = sqlite3_bind_int64(statement, at, b.toLongLong());
        } else if (b.typeId() == QMetaType::Double) {
            done = sqlite3_bind_double(statement, at, b.toDouble());
        } else if (b.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = b.toByteArray();
            done = sqlite3_bind_blob(statement, at, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        } else {
            const QByteArray utf8 = b.toString().toUtf8();
            done = sqlite3_bind_text(statement, at, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
        if (done != SQLITE_OK)
            return false;
    }
    return true;
}

// An INSERT, UPDATE or DELETE of rows.
bool IsRowChange(const String& sql)
{
    const size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == String::npos)
        return false;
    for (const char* verb : {"INSERT", "UPDATE", "DELETE"}) {
        const size_t n = std::strlen(verb);
        if (sql.size() - start > n && SameText(sql.substr(start, n), verb) &&
            !std::isalnum(static_cast<unsigned char>(sql[start + n])) && sql[start + n] != '_')
            return true;
    }
    return false;
}

bool IsDdl(const String& sql)
{
    const String up = Upper(TrimLeft(sql));
    return StartsText("CREATE", up) || StartsText("ALTER", up) || StartsText("DROP", up);
}

std::vector<String> SplitColumns(const QString& text)
{
    std::vector<String> out;
    for (QString c : text.split(u',')) {
        c = c.trimmed();
        c.remove(u'"');
        if (const int dot = c.lastIndexOf(u'.'); dot >= 0)
            c = c.mid(dot + 1);
        if (!c.isEmpty())
            out.push_back(Upper(FromQString(c)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// ================================================================ EDBEngineError

namespace {
String JoinMessages(const std::vector<TDBError>& errors)
{
    String text;
    for (const TDBError& e : errors) {
        if (!text.empty())
            text += "\n";
        text += e.Message;
    }
    return text;
}
} // namespace

EDBEngineError::EDBEngineError(std::vector<TDBError> errors)
    : EDatabaseError(JoinMessages(errors)), errors_(std::move(errors))
{
}

// ================================================================ schema knowledge

const TColumnInfo* TTableInfo::Column(const String& name) const
{
    for (const TColumnInfo& c : columns)
        if (SameText(c.name, name))
            return &c;
    return nullptr;
}

// ================================================================ TSession

TSession& Session()
{
    static TSession session;
    return session;
}

TDatabase* TSession::FindDatabase(const String& alias) const
{
    for (auto it = databases_.rbegin(); it != databases_.rend(); ++it)
        if (SameText((*it)->DatabaseName(), alias))
            return *it;
    return nullptr;
}

void TSession::Register(TDatabase* db)
{
    Unregister(db);
    databases_.push_back(db);
}

void TSession::Unregister(TDatabase* db)
{
    databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

// ================================================================ TDatabase

TDatabase::TDatabase()
{
    static std::atomic<int> counter{0};
    connectionName_ = QStringLiteral("quelm_db_%1").arg(++counter);
}

TDatabase::~TDatabase()
{
    try {
        SetConnected(false);
    } catch (...) {
    }
    Session().Unregister(this);
}

void TDatabase::SetDatabaseName(const String& alias)
{
    if (connected_ && alias != databaseName_)
        throw EDatabaseError("Cannot perform this operation on an open database");
    databaseName_ = alias;
    if (alias.empty())
        Session().Unregister(this);
    else
        Session().Register(this);
}

String TDatabase::FileName() const
{
    return Params.Values("SERVER NAME");
}

QSqlDatabase TDatabase::Connection() const
{
    return QSqlDatabase::database(connectionName_, false);
}

sqlite3* EngineHandle(const QSqlDatabase& connection);

namespace {

// One statement on the engine's own handle, finalized when it goes; with a keeper, taken from
// the statements it keeps prepared (or prepared) and given back to it when it goes.
class TEngineStatement {
public:
    TEngineStatement(sqlite3* engine, const QString& sql, const std::vector<QVariant>& binds,
                     TDatabase* keeper = nullptr)
        : engine_(engine), keeper_(keeper), sql_(keeper ? sql : QString())
    {
        if (keeper_)
            statement_ = keeper_->TakeEngineStatement(sql);
        if (statement_ && sqlite3_db_handle(statement_) != engine) {
            sqlite3_finalize(statement_); // of another connection: not this one's to run
            statement_ = nullptr;
        }
        if (!statement_) {
            const QByteArray text = sql.toUtf8();
            if (sqlite3_prepare_v2(engine, text.constData(), static_cast<int>(text.size()), &statement_, nullptr) !=
                SQLITE_OK) {
                sqlite3_finalize(statement_);
                statement_ = nullptr;
            }
        }
        ok_ = statement_ && BindAll(statement_, binds);
    }
    ~TEngineStatement()
    {
        if (!keeper_ || !statement_) {
            sqlite3_finalize(statement_);
            return;
        }
        try {
            keeper_->KeepEngineStatement(sql_, statement_);
        } catch (...) {
            sqlite3_finalize(statement_);
        }
    }
    TEngineStatement(const TEngineStatement&) = delete;
    TEngineStatement& operator=(const TEngineStatement&) = delete;

    bool Ok() const { return ok_; }
    sqlite3_stmt* Get() const { return statement_; }
    QString Error() const { return QString::fromUtf8(sqlite3_errmsg(engine_)); }

private:
    sqlite3* engine_;
    TDatabase* keeper_;
    QString sql_;
    sqlite3_stmt* statement_ = nullptr;
    bool ok_ = false;
};

// The system's error behind the engine's last input/output error on the connection (0 when the
// last error was none, or the system said nothing more).
int SystemErrorBehindIoError(const QSqlDatabase& connection)
{
    sqlite3* engine = EngineHandle(connection);
    if (!engine || (sqlite3_extended_errcode(engine) & 0xff) != SQLITE_IOERR)
        return 0;
    return sqlite3_system_errno(engine);
}

// What the system said behind an input/output error of the engine when it first read the file
// (a lock refused by a read-only or failing disk), in words, for the message of a failed open;
// empty where the engine's own words say it.
String SystemCauseOfOpenFailure(const QSqlDatabase& connection)
{
    switch (SystemErrorBehindIoError(connection)) {
    case ENOSPC:
    case EDQUOT: return " (its disk is full)";
    case EROFS: return " (the file or its folder is read-only)";
    case EIO: return " (an input/output error of the disk)";
    default: return String();
    }
}

} // namespace

void TDatabase::SetConnected(bool connected)
{
    if (connected == connected_)
        return;
    if (!connected) {
        for (TDataSet* ds : std::vector<TDataSet*>(dataSets_))
            ds->Close();
        dataSets_.clear();
        ForgetStatements(); // before the connection goes: they belong to it
        {
            QSqlDatabase db = Connection();
            if (inTransaction_)
                db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName_);
        connected_ = false;
        inTransaction_ = false;
        InvalidateSchema();
        return;
    }
    const String path = FileName();
    auto fail = [&](const String& detail) {
        throw EDBEngineError({{kErrCannotConnect, "Unable to complete network request to host \"localhost\"."},
                              {kErrCannotConnect, detail}});
    };
    if (Trim(path).empty())
        fail("No database file given");
    if (!FileExists(path) || DirectoryExists(path))
        fail("I/O error for file \"" + path + "\"");
    String problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(QString::fromUtf8(FileNameToOs(path).SystemBytes())); // the file's name as the system has it
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(kBusyWaitMs));
        if (!db.open()) {
            problem = FromQString(db.lastError().text());
        } else {
            QSqlQuery q(db);
            // Reading the catalogue proves that the file is a database.
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) ||
                !q.exec(QStringLiteral("PRAGMA foreign_keys=ON")) ||
                !q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
                problem = FromQString(q.lastError().databaseText()) + SystemCauseOfOpenFailure(db);
        }
        if (!problem.empty())
            db.close();
    }
    if (!problem.empty()) {
        QSqlDatabase::removeDatabase(connectionName_);
        fail("Database file \"" + path + "\" cannot be opened: " + problem);
    }
    connected_ = true;
}

TDatabaseWriteFault::TDatabaseWriteFault(int failingStep, TKind kind, TLasting lasting)
{
    DatabaseFault() = DatabaseFaultState{failingStep > 0, failingStep, kind, lasting, 0, false, 0};
}

void TDatabaseWriteFault::End()
{
    DatabaseFault().armed = false;
}

int TDatabaseWriteFault::ReadsRefused() const
{
    return DatabaseFault().readsRefused;
}

// A read of the table or query `what` that an armed lasting fault fails, raised as the engine's error.
static void RefuseReadUnderDatabaseFault(TDatabase& db, const String& what)
{
    const QString error = DatabaseFaultForRead();
    if (!error.isNull())
        db.RaiseSqlError(error, "SELECT * FROM " + what, {});
}

TDatabaseWriteFault::~TDatabaseWriteFault()
{
    DatabaseFault() = DatabaseFaultState{};
}

int TDatabaseWriteFault::Steps() const
{
    return DatabaseFault().steps;
}

bool TDatabaseWriteFault::Struck() const
{
    return DatabaseFault().struck;
}

void TDatabase::RefuseWritesOfLostTransaction() const
{
    if (inTransaction_ && !lostTransaction_.empty())
        throw EDBEngineError({{kErrCannotWrite, lostTransaction_}});
}

void TDatabase::NoteWhetherTransactionLost(const String& error)
{
    if (!inTransaction_ || !lostTransaction_.empty())
        return;
    // The engine gives a transaction up on its own when its disk fills or fails; a BEGIN
    // succeeds only then (and is undone at once).
    QSqlQuery probe(Connection());
    if (probe.exec(QStringLiteral("BEGIN"))) {
        probe.exec(QStringLiteral("ROLLBACK"));
        lostTransaction_ = error;
    }
}

void TDatabase::StartTransaction()
{
    if (!connected_)
        throw EDatabaseError("Cannot perform this operation on a closed database");
    if (inTransaction_)
        throw EDatabaseError("A transaction is already active");
    ExecSql("BEGIN");
    inTransaction_ = true;
    ++transactionNumber_;
}

void TDatabase::Commit()
{
    if (!inTransaction_)
        throw EDatabaseError("No transaction is active");
    RefuseWritesOfLostTransaction();
    ExecSql("COMMIT");
    inTransaction_ = false;
}

void TDatabase::Rollback()
{
    if (!inTransaction_)
        throw EDatabaseError("No transaction is active");
    inTransaction_ = false;
    struct TPutBack {
        TDatabase* db;
        ~TPutBack() { db->PutBackRowsOfRolledBackTransaction(); }
    } putBack{this};
    if (!lostTransaction_.empty()) {
        lostTransaction_.clear(); // the engine has rolled it back already
        return;
    }
    ExecSql("ROLLBACK");
}

void TDatabase::PutBackRowsOfRolledBackTransaction()
{
    // a table's controls may read the file as they hear of the rows put back: a disk that still
    // fails leaves those controls as they were, and the rows put back are the stored ones
    const std::vector<TDataSet*> dataSets = dataSets_;
    for (TDataSet* dataSet : dataSets)
        if (auto* table = dynamic_cast<TTable*>(dataSet);
            table && std::find(dataSets_.begin(), dataSets_.end(), dataSet) != dataSets_.end()) {
            try {
                table->PutBackRolledBackRows(transactionNumber_);
            } catch (...) {
            }
        }
}

std::unique_ptr<QSqlQuery> TDatabase::TakeStatement(const QString& sql)
{
    const auto found = statementsByText_.find(sql);
    if (found == statementsByText_.end())
        return nullptr;
    std::unique_ptr<QSqlQuery> statement = std::move(found.value()->second);
    statements_.erase(found.value());
    statementsByText_.erase(found);
    return statement;
}

void TDatabase::KeepStatement(const QString& sql, std::unique_ptr<QSqlQuery> statement)
{
    // a run's input file reads some two hundred different statements, most of one value each;
    // a statement of a long text (a literal the WHERE does not compare by "=") is not kept, so
    // that what is kept stays small whatever the queries
    constexpr size_t kMostStatements = 512;
    constexpr qsizetype kLongestKeptText = 16384;
    if (!connected_ || sql.size() > kLongestKeptText || statementsByText_.contains(sql))
        return;
    statement->finish(); // no read stays open between two uses
    statements_.emplace_front(sql, std::move(statement));
    statementsByText_.insert(sql, statements_.begin());
    if (statements_.size() > kMostStatements) {
        statementsByText_.remove(statements_.back().first);
        statements_.pop_back();
    }
}

sqlite3_stmt* TDatabase::TakeEngineStatement(const QString& sql)
{
    return engineStatements_.take(sql);
}

void TDatabase::KeepEngineStatement(const QString& sql, sqlite3_stmt* statement)
{
    // as many as the file has tables to read, a few ways each; a text of many row ids (a page of
    // a large table read) is read once
    constexpr qsizetype kMostStatements = 256;
    constexpr qsizetype kLongestKeptText = 4096;
    sqlite3_reset(statement); // no read stays open, and no lock is held, between two uses
    sqlite3_clear_bindings(statement);
    if (!connected_ || sql.size() > kLongestKeptText || engineStatements_.size() >= kMostStatements ||
        engineStatements_.contains(sql) || sqlite3_db_handle(statement) != EngineHandle(Connection())) {
        sqlite3_finalize(statement);
        return;
    }
    engineStatements_.insert(sql, statement);
}

void TDatabase::ForgetStatements()
{
    statementsByText_.clear();
    statements_.clear();
    for (sqlite3_stmt* statement : std::as_const(engineStatements_))
        sqlite3_finalize(statement);
    engineStatements_.clear();
}

int TDatabase::ExecSql(const String& sql, const std::vector<Variant>& binds, int64_t* lastInsertId)
{
    if (!connected_)
        throw EDatabaseError("Cannot perform this operation on a closed database");
    RefuseWritesOfLostTransaction();
    const QString text = Q(sql);
    QString error = DatabaseFaultForStatement(text);
    int affected = 0;
    if (!error.isNull()) {
        StrikeDatabaseFault(Connection(), error);
    } else {
        // A change of rows with its values bound (a record posted, a row inserted) is kept
        // prepared: the same change of the next record is not parsed again.
        const bool keep = !binds.empty() && IsRowChange(sql);
        std::unique_ptr<QSqlQuery> q = keep ? TakeStatement(text) : nullptr;
        const bool prepared = q != nullptr;
        if (!prepared)
            q = std::make_unique<QSqlQuery>(Connection());
        if (RunStatement(*q, text, binds, error, prepared)) {
            affected = q->numRowsAffected();
            if (lastInsertId)
                *lastInsertId = q->lastInsertId().toLongLong();
            if (keep)
                KeepStatement(text, std::move(q));
        }
    }
    if (!error.isNull())
        RaiseSqlError(error, sql, binds);
    if (IsDdl(sql))
        InvalidateSchema();
    return affected;
}

void TDatabase::ExecSqlRows(const String& sql, size_t count,
                            const std::function<void(size_t, std::vector<Variant>&)>& bindsOf,
                            const std::function<void(size_t)>& progress, size_t progressEvery, size_t* failedRow)
{
    if (!connected_)
        throw EDatabaseError("Cannot perform this operation on a closed database");
    RefuseWritesOfLostTransaction();
    QString error;
    std::vector<Variant> binds;
    size_t row = 0;
    {
        QSqlQuery q(Connection());
        q.setForwardOnly(true);
        if (!q.prepare(Q(sql))) {
            error = q.lastError().databaseText();
            if (error.isEmpty())
                error = q.lastError().text();
        }
        for (; error.isNull() && row < count; ++row) {
            binds.clear();
            bindsOf(row, binds);
            for (size_t i = 0; i < binds.size(); ++i)
                q.bindValue(static_cast<int>(i), binds[i]);
            if (error = DatabaseFaultForStatement(Q(sql)); !error.isNull()) {
                StrikeDatabaseFault(Connection(), error);
                break;
            }
            if (!q.exec()) {
                error = q.lastError().databaseText();
                if (error.isEmpty())
                    error = q.lastError().text();
                break;
            }
            if (progress && progressEvery > 0 && (row + 1) % progressEvery == 0)
                progress(row + 1);
        }
    }
    if (!error.isNull()) {
        if (failedRow)
            *failedRow = row;
        RaiseSqlError(error, sql, binds);
    }
    if (progress)
        progress(count);
}

int64_t TDatabase::DataVersion()
{
    if (!connected_)
        throw EDatabaseError("Cannot perform this operation on a closed database");
    const QSqlDatabase connection = Connection();
    if (sqlite3* engine = EngineHandle(connection)) {
        // asked before every read of a table and every write of a row: kept prepared
        TEngineStatement asking(engine, QStringLiteral("PRAGMA data_version"), {}, this);
        if (!asking.Ok() || sqlite3_step(asking.Get()) != SQLITE_ROW)
            RaiseSqlError(asking.Error(), "PRAGMA data_version", {});
        return sqlite3_column_int64(asking.Get(), 0);
    }
    QSqlQuery q(connection);
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        RaiseSqlError(q.lastError().databaseText(), "PRAGMA data_version", {});
    return q.value(0).toLongLong();
}

void TDatabase::InvalidateSchema()
{
    ForgetStatements();
    schemaLoaded_ = false;
    tables_.clear();
    columnsByName_.clear();
}

namespace {
// The columns of a table as the engine reports them, and its row-id column (a single INTEGER
// primary key).
void DBTablesReadColumns(QSqlDatabase& db, TTableInfo& info)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(info.name)));
    std::vector<std::pair<int, String>> pk;
    while (q.next()) {
        TColumnInfo c;
        c.name = FromQString(q.value(1).toString());
        c.declaredType = FromQString(q.value(2).toString());
        DeclaredToField(c.declaredType, c.type, c.size);
        c.notNull = q.value(3).toInt() != 0;
        if (q.value(5).toInt() > 0)
            pk.emplace_back(q.value(5).toInt(), c.name);
        info.columns.push_back(c);
    }
    if (pk.size() == 1) {
        const TColumnInfo* c = info.Column(pk[0].second);
        if (c && Upper(c->declaredType) == "INTEGER")
            info.rowidColumn = static_cast<int>(c - info.columns.data());
    }
}

// The named constraints of a table's statement: primary key, unique, check (on the columns its
// expression names) and foreign key with the table it refers to.
void DBTablesReadConstraints(const QString& sql, TTableInfo& info)
{
    static const QRegularExpression constraintRe(
        QStringLiteral("CONSTRAINT\\s+\"?(\\w+)\"?\\s+(PRIMARY\\s+KEY|UNIQUE|CHECK|FOREIGN\\s+KEY)\\s*\\(([^)]*)\\)"
                       "(?:\\s*REFERENCES\\s+\"?(\\w+)\"?)?"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = constraintRe.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        TConstraintInfo c;
        c.name = FromQString(m.captured(1));
        c.table = info.name;
        const String kind = Upper(FromQString(m.captured(2)));
        c.kind = StartsText("PRIMARY", kind) ? TConstraintInfo::PrimaryKey
                 : kind == "UNIQUE"          ? TConstraintInfo::Unique
                 : kind == "CHECK"           ? TConstraintInfo::Check
                                             : TConstraintInfo::ForeignKey;
        if (c.kind != TConstraintInfo::Check) {
            c.columns = SplitColumns(m.captured(3));
        } else {
            static const QRegularExpression wordRe(QStringLiteral("[A-Za-z_]\\w*"));
            for (auto words = wordRe.globalMatch(m.captured(3)); words.hasNext();) {
                const String word = Upper(FromQString(words.next().captured(0)));
                if (info.Column(word) && std::find(c.columns.begin(), c.columns.end(), word) == c.columns.end())
                    c.columns.push_back(word);
            }
        }
        c.parentTable = Upper(FromQString(m.captured(4)));
        info.constraints.push_back(c);
    }
}
} // namespace

void TDatabase::LoadSchema()
{
    if (schemaLoaded_ || !connected_)
        return;
    tables_.clear();
    columnsByName_.clear();
    QSqlDatabase db = Connection();
    std::vector<std::pair<QString, QString>> tableSql;
    std::vector<std::pair<QString, QString>> uniqueIndexes; // name, sql
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                              "WHERE type IN ('table','index') AND name NOT LIKE 'sqlite_%'"));
        while (q.next()) {
            if (q.value(0).toString() == QLatin1String("table"))
                tableSql.emplace_back(q.value(1).toString(), q.value(3).toString());
            else if (!q.value(3).isNull())
                uniqueIndexes.emplace_back(q.value(1).toString(), q.value(3).toString());
        }
    }
    static const QRegularExpression indexRe(
        QStringLiteral("^\\s*CREATE\\s+UNIQUE\\s+INDEX\\s+\"?(\\w+)\"?\\s+ON\\s+\"?(\\w+)\"?\\s*\\(([^)]*)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    for (const auto& [name, sql] : tableSql) {
        TTableInfo info;
        info.name = FromQString(name);
        DBTablesReadColumns(db, info);
        DBTablesReadConstraints(sql, info);
        for (const TColumnInfo& c : info.columns) {
            const String key = Upper(c.name);
            auto found = columnsByName_.find(key);
            if (found == columnsByName_.end())
                columnsByName_[key] = c;
            else if (found->second.type != c.type)
                found->second.type = ftUnknown;
        }
        tables_[Upper(info.name)] = std::move(info);
    }
    for (const auto& [name, sql] : uniqueIndexes) {
        const auto m = indexRe.match(sql);
        if (!m.hasMatch())
            continue;
        auto t = tables_.find(Upper(FromQString(m.captured(2))));
        if (t == tables_.end())
            continue;
        TConstraintInfo c;
        c.kind = TConstraintInfo::Unique;
        c.name = FromQString(m.captured(1));
        c.table = t->second.name;
        c.columns = SplitColumns(m.captured(3));
        t->second.constraints.push_back(c);
    }
    schemaLoaded_ = true;
}

const TTableInfo* TDatabase::TableInfo(const String& table)
{
    LoadSchema();
    auto it = tables_.find(Upper(Trim(table)));
    return it == tables_.end() ? nullptr : &it->second;
}

std::vector<String> TDatabase::TableNames()
{
    LoadSchema();
    std::vector<String> names;
    names.reserve(tables_.size());
    for (const auto& [key, info] : tables_)
        names.push_back(info.name);
    return names;
}

const TColumnInfo* TDatabase::ColumnByName(const String& column)
{
    LoadSchema();
    auto it = columnsByName_.find(Upper(column));
    if (it == columnsByName_.end() || it->second.type == ftUnknown)
        return nullptr;
    return &it->second;
}

void TDatabase::AttachDataSet(TDataSet* dataSet)
{
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end())
        dataSets_.push_back(dataSet);
}

void TDatabase::DetachDataSet(TDataSet* dataSet)
{
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

String TDatabase::DiagnoseForeignKey(const String& sql, const std::vector<Variant>& binds, String& table)
{
    // The file reports only that some foreign key failed. Running the statement again with the
    // check deferred, inside a savepoint that is rolled back, lets the file name the offending
    // row and key.
    QSqlDatabase db = Connection();
    String name;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SAVEPOINT quelm_fk_diagnosis")))
            return name;
        q.exec(QStringLiteral("PRAGMA defer_foreign_keys=ON"));
        {
            QSqlQuery again(db);
            if (again.prepare(Q(sql))) {
                for (const Variant& v : binds)
                    again.addBindValue(v);
                again.exec();
            }
        }
        String child, parent;
        int fkid = -1;
        {
            QSqlQuery check(db);
            if (check.exec(QStringLiteral("PRAGMA foreign_key_check")) && check.next()) {
                child = FromQString(check.value(0).toString());
                parent = Upper(FromQString(check.value(2).toString()));
                fkid = check.value(3).toInt();
            }
        }
        std::vector<String> from;
        if (!child.empty()) {
            QSqlQuery list(db);
            list.exec(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(QuoteIdent(child)));
            while (list.next())
                if (list.value(0).toInt() == fkid)
                    from.push_back(Upper(FromQString(list.value(3).toString())));
            std::sort(from.begin(), from.end());
        }
        q.exec(QStringLiteral("ROLLBACK TO quelm_fk_diagnosis"));
        q.exec(QStringLiteral("RELEASE quelm_fk_diagnosis"));
        q.exec(QStringLiteral("PRAGMA defer_foreign_keys=OFF"));
        if (child.empty())
            return name;
        table = child;
        if (const TTableInfo* info = TableInfo(child)) {
            table = info->name;
            for (const TConstraintInfo& c : info->constraints)
                if (c.kind == TConstraintInfo::ForeignKey && c.parentTable == parent && c.columns == from)
                    name = c.name;
        }
    }
    return name;
}

namespace {

// The engine's words for what the system said behind its last input/output error on the
// connection, where the system's error says more than "disk I/O error" (a sync, lock or delete
// on a disk that is full or read-only); empty otherwise.
String EngineTextOfSystemError(const QSqlDatabase& connection)
{
    switch (SystemErrorBehindIoError(connection)) {
    case ENOSPC:
    case EDQUOT: return "database or disk is full";
    case EROFS: return "readonly database";
    default: return String();
    }
}

// Whether the statement only reads the file (a query, or a pragma that sets nothing): a failure
// of its file work is a failure to read, whatever the engine's words for it.
bool OnlyReads(const String& sql)
{
    static const QRegularExpression query(QStringLiteral("^\\s*(SELECT|VALUES)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression common(QStringLiteral("^\\s*WITH\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pragmaRead(QStringLiteral("^\\s*PRAGMA\\s+[\\w.]+\\s*;?\\s*$"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression writing(QStringLiteral("\\b(INSERT|UPDATE|DELETE|REPLACE)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString text = Q(sql);
    return query.match(text).hasMatch() || pragmaRead.match(text).hasMatch() ||
           (common.match(text).hasMatch() && !writing.match(text).hasMatch()); // a WITH may lead a write
}

} // namespace

void TDatabase::RaiseSqlError(const QString& nativeText, const String& sql, const std::vector<Variant>& binds)
{
    String text = FromQString(nativeText);
    if (text.find("disk I/O error") != String::npos)
        if (const String system = EngineTextOfSystemError(Connection()); !system.empty())
            text = system;
    // A file that cannot be written is named with the cause, as the person can mend that.
    // (a full or read-only disk lets the file be read: the work about to be written is what fails)
    static const struct {
        const char* engine;
        const char* cause;
        bool failsReads;
    } unwritable[] = {{"database or disk is full", "its disk is full", false},
                      {"readonly database", "the file or its folder is read-only", false},
                      {"disk I/O error", "the disk gave an input/output error", true},
                      {"unable to open database file", "the file or its folder cannot be reached", true}};
    for (const auto& u : unwritable)
        if (text.find(u.engine) != String::npos) {
            // (a transaction the engine gave up on refuses its later writes with the words of a write)
            const String unwritten = "The database \"" + FileName() + "\" cannot be written: " + u.cause + ".";
            NoteWhetherTransactionLost(unwritten);
            // a read outside a transaction (after a commit: what it wrote is stored) failed to read;
            // one inside a transaction means the transaction's work cannot be written
            if (u.failsReads && !inTransaction_ && OnlyReads(sql))
                throw EDBEngineError({{kErrCannotWrite, "The database \"" + FileName() + "\" cannot be read: " +
                                                            u.cause + "."}});
            throw EDBEngineError({{kErrCannotWrite, unwritten}});
        }
    NoteWhetherTransactionLost(text);
    static const String checkPrefix = "CHECK constraint failed: ";
    static const String uniquePrefix = "UNIQUE constraint failed: ";
    static const String notNullPrefix = "NOT NULL constraint failed: ";
    if (StartsText(checkPrefix, text)) {
        const String name = Trim(text.substr(checkPrefix.size()));
        String table;
        std::vector<String> columns;
        LoadSchema();
        for (const auto& [key, info] : tables_)
            for (const TConstraintInfo& c : info.constraints)
                if (c.kind == TConstraintInfo::Check && SameText(c.name, name)) {
                    table = info.name;
                    columns = c.columns;
                }
        EDBEngineError e({{kErrGeneralSql, "General SQL error."},
                          {kErrGeneralSql, "Operation violates CHECK constraint " + name + " on view or table " + table}});
        e.SetConstraintName(name);
        e.SetColumns(columns);
        throw e;
    }
    if (StartsText(uniquePrefix, text)) {
        const QString list = Q(text.substr(uniquePrefix.size()));
        const std::vector<String> columns = SplitColumns(list);
        String table = FromQString(list.section(u',', 0, 0).trimmed().section(u'.', 0, 0));
        String name;
        if (const TTableInfo* info = TableInfo(table)) {
            table = info->name;
            for (const TConstraintInfo& c : info->constraints)
                if ((c.kind == TConstraintInfo::PrimaryKey || c.kind == TConstraintInfo::Unique) && c.columns == columns)
                    name = c.name;
        }
        EDBEngineError e({{kErrKeyViolation, "Key violation."},
                          {kErrKeyViolation, "violation of PRIMARY or UNIQUE KEY constraint \"" + name +
                                                 "\" on table \"" + table + "\""}});
        e.SetConstraintName(name);
        throw e;
    }
    if (StartsText("FOREIGN KEY constraint failed", text)) {
        String table;
        const String name = DiagnoseForeignKey(sql, binds, table);
        EDBEngineError e({{kErrForeignKey, "Foreign key violation."},
                          {kErrForeignKey, "violation of FOREIGN KEY constraint \"" + name + "\" on table \"" + table +
                                               "\""}});
        e.SetConstraintName(name);
        throw e;
    }
    if (StartsText(notNullPrefix, text)) {
        const String column = FromQString(Q(text.substr(notNullPrefix.size())).section(u'.', -1));
        EDBEngineError e({{kErrGeneralSql, "General SQL error."},
                          {kErrGeneralSql, "validation error for column " + column + ", value \"*** null ***\""}});
        e.SetColumns({Upper(column)});
        throw e;
    }
    // another connection (a second program on the file, a person's shell) held the file's write
    // lock longer than a statement waits for it
    if (text.find("database is locked") != String::npos)
        throw EDBEngineError({{kErrGeneralSql, "The database \"" + FileName() +
                                                   "\" is being written by another user or program, which held it "
                                                   "for longer than " + std::to_string(kBusyWaitMs / 1000) +
                                                   " seconds: try again once that work is done."}});
    throw EDBEngineError({{kErrGeneralSql, "General SQL error."}, {kErrGeneralSql, text}});
}

// ================================================================ TDBDataSet

TDBDataSet::~TDBDataSet()
{
    if (attached_)
        attached_->DetachDataSet(this);
}

TDatabase* TDBDataSet::Database() const
{
    return database_ ? database_ : Session().FindDatabase(DatabaseName);
}

TDatabase* TDBDataSet::OpenDatabase() const
{
    TDatabase* db = Database();
    if (!db)
        throw EDatabaseError("Unknown database: " + DatabaseName);
    if (!db->Connected())
        db->Open();
    db->AttachDataSet(const_cast<TDBDataSet*>(this));
    attached_ = db;
    return db;
}

void TDBDataSet::InternalClose()
{
    if (attached_)
        attached_->DetachDataSet(this);
    attached_ = nullptr;
}

// ================================================================ TTable

class TTable::MasterLink : public TDataLink {
public:
    explicit MasterLink(TTable* table) : table_(table) {}
    void ActiveChanged() override { table_->MasterChanged(true); }
    void DataSetChanged() override { table_->MasterChanged(true); }
    void DataSetScrolled(int) override { table_->MasterChanged(false); }
    void RecordChanged(TField*) override { table_->MasterChanged(false); }
    void CheckBrowseMode() override
    {
        if (table_->Active())
            table_->CheckBrowseMode();
    }

private:
    TTable* table_;
};

TTable::TTable() : masterLink_(std::make_unique<MasterLink>(this)) {}

TTable::~TTable()
{
    // a table that goes away does not reload for its master
    destroying_ = true;
    masterLink_->SetDataSource(nullptr);
}

TDataSource* TTable::MasterSource() const
{
    return masterLink_->DataSource();
}

void TTable::SetMasterSource(TDataSource* source)
{
    masterLink_->SetDataSource(source);
}

std::vector<String> TTable::IndexFields() const
{
    std::vector<String> out;
    for (const String& f : SplitString(IndexFieldNames, ';'))
        if (!Trim(f).empty())
            out.push_back(Trim(f));
    return out;
}

std::vector<Variant> TTable::MasterValues() const
{
    std::vector<Variant> values;
    if (!masterLink_->Active() || Trim(MasterFields).empty())
        return values;
    TDataSet* master = masterLink_->DataSet();
    for (const String& f : SplitString(MasterFields, ';')) {
        if (Trim(f).empty())
            continue;
        TField* field = master->FindField(Trim(f));
        values.push_back(field ? field->Value() : Variant());
    }
    return values;
}

void TTable::MasterChanged(bool force)
{
    if (!Active() || destroying_)
        return;
    const std::vector<Variant> values = MasterValues();
    if (!force && values.size() == appliedMaster_.size()) {
        bool same = true;
        for (size_t i = 0; i < values.size() && same; ++i)
            same = CompareVariants(values[i], appliedMaster_[i], false) == 0 &&
                   VarIsNull(values[i]) == VarIsNull(appliedMaster_[i]);
        if (same)
            return;
    }
    CheckBrowseMode();
    Fire(BeforeScroll);
    ReloadRows(0);
    DataEvent(deDataSetChange);
    Fire(AfterScroll);
}

// The embedded engine's own handle of a connection, or null where the connection is not the
// embedded engine's.
sqlite3* EngineHandle(const QSqlDatabase& connection)
{
    if (!connection.isOpen() || !connection.driver())
        return nullptr;
    const QVariant handle = connection.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

// Reads rows' values from a statement whose first column is the row id and the rest the
// table's columns. Through the driver's row cache every value of every row became a UTF-16
// string and a variant of its own before the row took it: at a hundred thousand runs of some
// seventy columns that was most of the main window's start. Here a text that equals the one
// above it in its column is converted once and shared (most columns of a project's rows
// repeat), and nothing is cached twice.
class TEngineRowReader {
public:
    explicit TEngineRowReader(std::vector<TFieldType> types)
        : types_(std::move(types)), lastText_(types_.size()), lastValue_(types_.size()), haveLast_(types_.size(), false)
    {
    }

    void Read(sqlite3_stmt* statement, std::vector<Variant>& values)
    {
        const int n = static_cast<int>(types_.size());
        values.assign(static_cast<size_t>(n), Variant());
        for (int i = 0; i < n; ++i) {
            const int column = i + 1;
            const TFieldType type = types_[i];
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                values[i] = FromDb(type, QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column))));
                break;
            case SQLITE_FLOAT:
                values[i] = FromDb(type, QVariant(sqlite3_column_double(statement, column)));
                break;
            case SQLITE_BLOB: {
                const void* bytes = sqlite3_column_blob(statement, column);
                const int size = sqlite3_column_bytes(statement, column);
                values[i] = FromDb(type, QVariant(QByteArray(static_cast<const char*>(bytes), size)));
                break;
            }
            default: {
                const char* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                const size_t size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
                if (!utf8)
                    utf8 = "";
                if (haveLast_[i] && lastText_[i].size() == size && std::memcmp(lastText_[i].data(), utf8, size) == 0) {
                    values[i] = lastValue_[i];
                    break;
                }
                values[i] = FromDb(type, QVariant(QString::fromUtf8(utf8, static_cast<qsizetype>(size))));
                lastText_[i].assign(utf8, size);
                lastValue_[i] = values[i];
                haveLast_[i] = true;
                break;
            }
            }
        }
    }

private:
    std::vector<TFieldType> types_;
    std::vector<std::string> lastText_; // per column: the text of the row above as stored
    std::vector<Variant> lastValue_;    // and its value as the row took it
    std::vector<bool> haveLast_;
};

namespace {
int PagedRowsAboveOfEnvironment()
{
    int rows = 20000;
    if (const char* text = std::getenv("QUELM_DB_PAGED_ROWS_ABOVE"))
        if (ReadWholeNumber(text, rows, 0, std::numeric_limits<int>::max()) != NumberRead::Ok)
            rows = 20000;
    return rows;
}
} // namespace

int TTable::PagedRowsAbove = PagedRowsAboveOfEnvironment();
int TTable::TextsCutAbove = 1 << 20;

namespace {

constexpr int kTextCutKeptBytes = 4096;

// While rows are read, the engine's length limit is TTable::TextsCutAbove: a step that meets a
// longer value fails (SQLITE_TOOBIG) before the value is read, and the value is read in part.
class TTextLengthLimit {
public:
    explicit TTextLengthLimit(sqlite3* engine)
        : engine_(engine), old_(sqlite3_limit(engine, SQLITE_LIMIT_LENGTH, std::max(1, TTable::TextsCutAbove)))
    {
    }
    ~TTextLengthLimit() { sqlite3_limit(engine_, SQLITE_LIMIT_LENGTH, old_); }
    TTextLengthLimit(const TTextLengthLimit&) = delete;
    TTextLengthLimit& operator=(const TTextLengthLimit&) = delete;

private:
    sqlite3* engine_;
    int old_;
};

// Steps a statement under the length limit.
int StepWithinTextLimit(sqlite3* engine, sqlite3_stmt* statement)
{
    const TTextLengthLimit limit(engine);
    return sqlite3_step(statement);
}

// The stored bytes' beginning as text: a character cut at the end is left out.
QString DecodeTextBeginning(QByteArray bytes, const QString& encoding)
{
    if (encoding.startsWith(QStringLiteral("UTF-16"), Qt::CaseInsensitive)) {
        bytes.truncate(bytes.size() & ~qsizetype(1));
        const bool little = encoding.endsWith(QStringLiteral("le"), Qt::CaseInsensitive);
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            text += QChar(static_cast<char16_t>(hi << 8 | lo));
        }
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
        return text;
    }
    qsizetype lead = bytes.size() - 1;
    while (lead > 0 && bytes.size() - lead < 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead >= 0) {
        const auto c = static_cast<unsigned char>(bytes[lead]);
        const qsizetype needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (bytes.size() - lead < needs)
            bytes.truncate(lead);
    }
    return QString::fromUtf8(bytes);
}

// The text encoding of the engine's file ("UTF-8", "UTF-16le" or "UTF-16be").
QString EngineEncoding(sqlite3* engine)
{
    TEngineStatement asking(engine, QStringLiteral("PRAGMA encoding"), {});
    if (asking.Ok() && sqlite3_step(asking.Get()) == SQLITE_ROW)
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(asking.Get(), 0)));
    return QStringLiteral("UTF-8");
}

// When the stored value is a text or blob longer than TTable::TextsCutAbove: its beginning
// followed by the note of its size, read through the blob interface, which reads the record's
// header and only the pages asked for (true). False for any other value.
bool ReadTextBeginning(sqlite3* engine, const QString& encoding, const QString& table, const QString& column,
                       int64_t rowId, QString& text)
{
    sqlite3_blob* blob = nullptr;
    const bool opened = sqlite3_blob_open(engine, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                                          rowId, 0, &blob) == SQLITE_OK;
    const int64_t size = opened ? sqlite3_blob_bytes(blob) : 0;
    bool read = false;
    QByteArray bytes;
    if (size > TTable::TextsCutAbove) {
        bytes.resize(static_cast<qsizetype>(std::min(kTextCutKeptBytes, std::max(1, TTable::TextsCutAbove))));
        read = sqlite3_blob_read(blob, bytes.data(), static_cast<int>(bytes.size()), 0) == SQLITE_OK;
    }
    sqlite3_blob_close(blob);
    if (read)
        text = DecodeTextBeginning(bytes, encoding) + TextCutNote(size);
    return read;
}

} // namespace

void TTable::ReadRowIds(sqlite3* engine, const QString& from, const QString& order, const std::vector<QVariant>& binds,
                        std::vector<Row>& rows, QString& error) const
{
    const size_t first = rows.size();
    TEngineStatement reading(engine, QStringLiteral("SELECT _ROWID_") + from + order, binds, Database());
    if (!reading.Ok()) {
        error = reading.Error();
        return;
    }
    for (bool limited : {true, false}) {
        int step;
        while ((step = limited ? StepWithinTextLimit(engine, reading.Get()) : sqlite3_step(reading.Get())) == SQLITE_ROW) {
            Row row;
            row.rowId = sqlite3_column_int64(reading.Get(), 0);
            rows.push_back(std::move(row));
        }
        if (step == SQLITE_DONE)
            return;
        if (step != SQLITE_TOOBIG || !limited) {
            error = reading.Error();
            return;
        }
        // a text too long among the fields of the order: they are sorted whole
        rows.resize(first);
        sqlite3_reset(reading.Get());
    }
}

bool TTable::ReadRowsDirectly(const QSqlDatabase& connection, const QString& from, const QString& order,
                              const std::vector<QVariant>& binds, const std::vector<std::unique_ptr<TField>>& fields,
                              std::vector<Row>& rows, QString& error) const
{
    sqlite3* engine = EngineHandle(connection);
    if (!engine)
        return false;
    const size_t first = rows.size();
    // A table of more than PagedRowsAbove rows is read as its row ids alone. They are read first
    // (a count before them read a large table twice); a smaller table's ids give way to its
    // rows. A filtered table reads every row's values to filter them.
    if (!(Filtered() && !Trim(Filter()).empty())) {
        ReadRowIds(engine, from, order, binds, rows, error);
        const size_t count = rows.size() - first;
        if (!error.isNull() || count > static_cast<size_t>(std::max(0, PagedRowsAbove)))
            return true;
        rows.resize(first);
        rows.reserve(first + count);
    }
    int step;
    {
        TEngineStatement reading(engine, QStringLiteral("SELECT _ROWID_, *") + from + order, binds, Database());
        if (!reading.Ok()) {
            error = reading.Error();
            return true;
        }
        if (sqlite3_column_count(reading.Get()) < static_cast<int>(fields.size()) + 1) {
            error = QStringLiteral("The table has fewer columns than it had when it was opened");
            return true;
        }
        std::vector<TFieldType> types;
        for (const auto& f : fields)
            types.push_back(f->DataType());
        TEngineRowReader reader(std::move(types));
        while ((step = StepWithinTextLimit(engine, reading.Get())) == SQLITE_ROW) {
            Row row;
            row.rowId = sqlite3_column_int64(reading.Get(), 0);
            reader.Read(reading.Get(), row.values);
            rows.push_back(std::move(row));
        }
        if (step != SQLITE_DONE && step != SQLITE_TOOBIG)
            error = reading.Error();
    }
    if (step == SQLITE_TOOBIG) {
        // a text too long to read whole: the row ids, then the values a page at a time, in part
        // where they are too long
        rows.resize(first);
        ReadRowIds(engine, from, order, binds, rows, error);
        constexpr size_t kPage = 256;
        for (size_t at = first; error.isNull() && at < rows.size(); at += kPage) {
            std::vector<Row*> page;
            for (size_t i = at; i < std::min(rows.size(), at + kPage); ++i)
                page.push_back(&rows[i]);
            FetchRows(engine, page);
        }
    }
    return true;
}

void TTable::FetchRows(sqlite3* engine, const std::vector<Row*>& rows) const
{
    if (rows.empty())
        return;
    QString sql = QStringLiteral("SELECT _ROWID_, * FROM %1 WHERE _ROWID_ IN (").arg(QuoteIdent(tableSql_));
    std::vector<QVariant> ids;
    std::map<int64_t, Row*> byId;
    for (Row* row : rows) {
        sql += ids.empty() ? QStringLiteral("?") : QStringLiteral(",?");
        ids.push_back(static_cast<qlonglong>(row->rowId));
        byId[row->rowId] = row;
    }
    sql += u')';
    int step;
    {
        TEngineStatement reading(engine, sql, ids, Database());
        if (!reading.Ok())
            throw EDatabaseError(Name + ": " + FromQString(reading.Error()));
        std::vector<TFieldType> types;
        for (int i = 0; i < FieldCount(); ++i)
            types.push_back(Fields(i)->DataType());
        TEngineRowReader reader(std::move(types));
        while ((step = StepWithinTextLimit(engine, reading.Get())) == SQLITE_ROW) {
            auto found = byId.find(sqlite3_column_int64(reading.Get(), 0));
            if (found == byId.end())
                continue;
            reader.Read(reading.Get(), found->second->values);
            found->second->cut.reset();
            byId.erase(found);
        }
    }
    if (step != SQLITE_TOOBIG || byId.empty())
        return;
    // One of the rows not read yet holds a text too long to read whole: the rest in halves, down
    // to that row, which is read a field at a time.
    std::vector<Row*> rest;
    for (Row* row : rows)
        if (byId.count(row->rowId))
            rest.push_back(row);
    if (rest.size() == 1) {
        FetchRowByColumns(engine, *rest.front());
        return;
    }
    const auto half = rest.begin() + static_cast<std::ptrdiff_t>(rest.size() / 2);
    FetchRows(engine, std::vector<Row*>(rest.begin(), half));
    FetchRows(engine, std::vector<Row*>(half, rest.end()));
}

void TTable::FetchRowByColumns(sqlite3* engine, Row& row) const
{
    // The long values read in part, then the others in one statement: the fields after a long
    // value lie at its end, which the engine reaches through the whole chain of its pages.
    Row read;
    read.rowId = row.rowId;
    read.values.resize(static_cast<size_t>(FieldCount()));
    const QString encoding = EngineEncoding(engine);
    QStringList columns;
    for (int i = 0; i < FieldCount(); ++i) {
        QString text;
        if (ReadTextBeginning(engine, encoding, ToQString(tableSql_), ToQString(Fields(i)->FieldName()), row.rowId, text)) {
            read.values[i] = text;
            read.SetCut(i, true);
            columns << QStringLiteral("NULL");
        } else {
            columns << QuoteIdent(Fields(i)->FieldName());
        }
    }
    TEngineStatement reading(engine, QStringLiteral("SELECT _ROWID_, %1 FROM %2 WHERE _ROWID_ = ?")
                                         .arg(columns.join(u','), QuoteIdent(tableSql_)),
                             {static_cast<qlonglong>(row.rowId)});
    if (!reading.Ok())
        throw EDatabaseError(Name + ": " + FromQString(reading.Error()));
    int step = StepWithinTextLimit(engine, reading.Get());
    if (step == SQLITE_TOOBIG) {
        // a value the blob interface cannot open (or that grew since): read whole, as it must be
        sqlite3_reset(reading.Get());
        step = sqlite3_step(reading.Get());
    }
    if (step != SQLITE_ROW)
        return; // no longer stored (or unreadable): the row keeps no values
    std::vector<TFieldType> types;
    for (int i = 0; i < FieldCount(); ++i)
        types.push_back(Fields(i)->DataType());
    std::vector<Variant> values;
    TEngineRowReader(std::move(types)).Read(reading.Get(), values);
    for (int i = 0; i < FieldCount(); ++i)
        if (!read.Cut(i))
            read.values[i] = std::move(values[i]);
    row = std::move(read);
}

void TTable::InternalFetchRows(const std::vector<Row*>& rows) const
{
    if (rows.empty() || !Active())
        return;
    RefuseReadUnderDatabaseFault(*OpenDatabase(), TableName);
    sqlite3* engine = EngineHandle(OpenDatabase()->Connection());
    if (!engine)
        return;
    FetchRows(engine, rows);
}

void TTable::InternalOpen(std::vector<std::unique_ptr<TField>>& fields, std::vector<Row>& rows)
{
    TDatabase* db = OpenDatabase();
    RefuseReadUnderDatabaseFault(*db, TableName);
    // the rows held are replaced by those read (a table opened afresh held none); read outside a
    // transaction they are the stored ones, and nothing of a rolled-back one is to be put back
    if (db->InTransaction())
        NoteForUndo(Active() ? TRowUndo::Read : TRowUndo::Opened);
    else
        undo_.clear();
    const TTableInfo* info = db->TableInfo(TableName);
    if (!info)
        throw EDBEngineError({{kErrGeneralSql, "General SQL error."},
                              {kErrGeneralSql, "Table unknown " + UpperCase(TableName)}});
    tableSql_ = info->name;
    if (fields.empty()) {
        for (const TColumnInfo& c : info->columns)
            AddField(c.name, c.type, c.size, c.notNull);
    }
    rowIdField_ = -1;
    if (info->rowidColumn >= 0)
        if (const TField* key = FindField(info->columns[info->rowidColumn].name))
            rowIdField_ = key->Index();
    QString from = QStringLiteral(" FROM %1").arg(QuoteIdent(tableSql_));
    const std::vector<String> index = IndexFields();
    appliedMaster_ = MasterValues();
    std::vector<QVariant> binds;
    if (!appliedMaster_.empty()) {
        QStringList where;
        for (size_t k = 0; k < appliedMaster_.size(); ++k) {
            if (k >= index.size())
                throw EDatabaseError(Name + ": the master fields outnumber the index fields");
            TField* f = FindField(index[k]);
            if (!f)
                throw EDatabaseError(Name + ": Field '" + index[k] + "' not found");
            where << QStringLiteral("%1 = ?").arg(QuoteIdent(f->FieldName()));
            binds.push_back(ToDb(f->DataType(), appliedMaster_[k]));
        }
        from += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }
    QStringList order;
    for (const String& f : index)
        order << QuoteIdent(f);
    order << QStringLiteral("_ROWID_");
    const QString orderBy = QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    const QString sql = QStringLiteral("SELECT _ROWID_, *") + from + orderBy;

    // asked before the rows are read: a change that comes between is seen as a change
    readVersion_ = db->DataVersion();
    QString error;
    if (ReadRowsDirectly(db->Connection(), from, orderBy, binds, fields, rows, error)) {
        if (!error.isNull())
            db->RaiseSqlError(error, FromQString(sql), {});
        return;
    }
    {
        QSqlQuery q(db->Connection());
        if (RunStatement(q, sql, binds, error)) {
            const int n = static_cast<int>(fields.size());
            while (q.next()) {
                Row row;
                row.rowId = q.value(0).toLongLong();
                row.values.resize(n);
                for (int i = 0; i < n; ++i)
                    row.values[i] = FromDb(fields[i]->DataType(), q.value(i + 1));
                rows.push_back(std::move(row));
            }
        }
    }
    if (!error.isNull())
        db->RaiseSqlError(error, FromQString(sql), {});
}

std::vector<int> TTable::OrderFields() const
{
    std::vector<int> out;
    for (const String& f : IndexFields())
        if (TField* field = FindField(f))
            out.push_back(field->Index());
    return out;
}

void TTable::InternalInitRecord(Row& row)
{
    // A new detail row starts with its master's key in the linked fields.
    const std::vector<Variant> values = MasterValues();
    const std::vector<String> index = IndexFields();
    for (size_t k = 0; k < values.size() && k < index.size(); ++k)
        if (TField* f = FindField(index[k]))
            row.values[f->Index()] = f->Coerce(values[k]);
}

void TTable::InternalClose()
{
    NoteForUndo(TRowUndo::Read);
    TDBDataSet::InternalClose();
}

void TTable::NoteForUndo(TRowUndo::TKind kind, int64_t rowId, const Row* row)
{
    TDatabase* db = attached_ ? attached_ : Database();
    if (!db || !db->InTransaction() || destroying_)
        return;
    if (undoTransaction_ != db->TransactionNumber()) {
        undo_.clear();
        undoWhole_ = false;
        undoTransaction_ = db->TransactionNumber();
        undoCurrentBefore_ = Active() ? CurrentRowId() : 0;
    }
    if (undoWhole_)
        return; // every row as it was is kept already
    TRowUndo entry;
    entry.kind = kind;
    entry.rowId = rowId;
    if (row)
        entry.row = *row;
    if (kind == TRowUndo::Deleted)
        entry.index = RecIndex();
    if (kind == TRowUndo::Read) {
        entry.rows = HeldRows();
        entry.readVersion = readVersion_;
    }
    undoWhole_ = kind == TRowUndo::Read || kind == TRowUndo::Opened;
    undo_.push_back(std::move(entry));
}

void TTable::PutBackRolledBackRows(int64_t transaction)
{
    std::vector<TRowUndo> undo;
    undo.swap(undo_);
    undoWhole_ = false;
    if (undoTransaction_ != transaction || undo.empty() || !Active())
        return;
    std::vector<Row>& rows = HeldRows();
    const int64_t currentId = CurrentRowId();
    // the record the transaction left current, as it was posted (kept for a take-back when it
    // is not stored)
    Row current;
    if (State() == dsBrowse && RecIndex() >= 0 && RecIndex() < static_cast<int>(rows.size()))
        current = rows[RecIndex()];
    bool currentUnstored = false;
    bool reread = false;
    auto find = [&rows](int64_t rowId) {
        return std::find_if(rows.begin(), rows.end(), [rowId](const Row& r) { return r.rowId == rowId; });
    };
    for (auto e = undo.rbegin(); e != undo.rend(); ++e) {
        switch (e->kind) {
        case TRowUndo::Inserted:
        case TRowUndo::Changed:
            if (const auto found = find(e->rowId); found != rows.end()) {
                currentUnstored = currentUnstored || (e->rowId == currentId && currentId != 0);
                if (e->kind == TRowUndo::Inserted)
                    rows.erase(found);
                else
                    *found = std::move(e->row);
            }
            break;
        case TRowUndo::Deleted:
            rows.insert(rows.begin() + std::clamp(e->index, 0, static_cast<int>(rows.size())), std::move(e->row));
            break;
        case TRowUndo::Read:
            rows = std::move(e->rows);
            readVersion_ = e->readVersion;
            reread = false;
            break;
        case TRowUndo::Opened:
            // opened within the transaction: nothing held before it, so read again (nothing shown
            // when the disk fails that read too)
            rows.clear();
            reread = true;
            break;
        }
    }
    // the record current before the transaction, as what is shown is what was shown before it
    // (a master's rows and its details' agree so); else the one it left current
    auto held = [&rows](int64_t rowId) {
        return rowId != 0 && std::any_of(rows.begin(), rows.end(), [rowId](const Row& r) { return r.rowId == rowId; });
    };
    const int64_t keep = held(undoCurrentBefore_) ? undoCurrentBefore_ : currentId;
    RowsPutBack(keep, currentUnstored && !current.values.empty() ? &current : nullptr);
    if (reread && State() == dsBrowse)
        ReloadRows(keep);
}

void TTable::InternalPost(Row& row, const std::vector<bool>& changed, bool inserting)
{
    try {
        std::unique_ptr<Row> was;
        if (!inserting)
            if (const Row* stored = StoredCurrentRow())
                was = std::make_unique<Row>(*stored);
        WriteRow(row, changed, inserting);
        if (inserting)
            NoteForUndo(TRowUndo::Inserted, row.rowId);
        else if (was)
            NoteForUndo(TRowUndo::Changed, was->rowId, was.get());
    } catch (const EDBEngineError& e) {
        // the field of the refused value takes the focus, where the person corrects it
        for (const String& column : e.Columns())
            if (TField* field = FindField(column)) {
                field->FocusControl();
                break;
            }
        throw;
    }
}

bool TTable::CancelsRecordAfter(const EDatabaseError& error) const
{
    const auto* engine = dynamic_cast<const EDBEngineError*>(&error);
    return engine && engine->ErrorCount() > 0 && engine->Errors(0).ErrorCode == kErrCannotWrite;
}

void TTable::WriteRow(Row& row, const std::vector<bool>& changed, bool inserting)
{
    TDatabase* db = OpenDatabase();
    QStringList columns, markers;
    std::vector<Variant> binds;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        const bool write = inserting ? !VarIsNull(row.values[i]) : changed[i];
        if (!write)
            continue;
        columns << QuoteIdent(f->FieldName());
        if (const TStoredText* from = row.CopiedFrom(i)) {
            // a text read in part is copied whole from where it is stored
            markers << QStringLiteral("(SELECT %1 FROM %2 WHERE _ROWID_ = ?)").arg(QuoteIdent(from->column), QuoteIdent(from->table));
            binds.push_back(static_cast<qlonglong>(from->rowId));
        } else {
            markers << QStringLiteral("?");
            binds.push_back(ToDb(f->DataType(), row.values[i]));
        }
    }
    if (inserting) {
        const QString sql = columns.isEmpty()
                                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(tableSql_))
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(QuoteIdent(tableSql_), columns.join(u','), markers.join(u','));
        int64_t rowId = 0;
        db->ExecSql(FromQString(sql), binds, &rowId);
        row.rowId = rowId;
        row.copiedFrom.reset();
        // Read the row back: the file may have filled defaults.
        ReadStoredRow(*db, rowId, row);
        return;
    }
    if (columns.isEmpty())
        return;
    QStringList sets;
    for (qsizetype i = 0; i < columns.size(); ++i)
        sets << columns[i] + QStringLiteral(" = ") + markers[i];
    binds.push_back(static_cast<qlonglong>(row.rowId));
    // The check and the write happen under one write lock, so that no other writer comes between.
    const bool ownTransaction = !db->InTransaction();
    if (ownTransaction)
        db->ExecSql("BEGIN IMMEDIATE");
    try {
        CheckStoredRowUnchanged(*db);
        if (db->ExecSql(FromQString(QStringLiteral("UPDATE %1 SET %2 WHERE _ROWID_ = ?")
                                        .arg(QuoteIdent(tableSql_), sets.join(QStringLiteral(", ")))),
                        binds) == 0)
            throw ERecordChangedElsewhere(kRecordDeletedElsewhere);
        if (ownTransaction)
            db->ExecSql("COMMIT");
    } catch (...) {
        if (ownTransaction) {
            QSqlQuery rollback(db->Connection());
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
        throw;
    }
    if (const TTableInfo* info = db->TableInfo(tableSql_); info && info->rowidColumn >= 0) {
        if (TField* key = FindField(info->columns[info->rowidColumn].name); key && !VarIsNull(row.values[key->Index()]))
            row.rowId = row.values[key->Index()].toLongLong();
    }
    // the row as stored, so that a later comparison with the file compares like with like
    row.copiedFrom.reset();
    ReadStoredRow(*db, row.rowId, row);
}

bool TTable::StoredTextOf(int fieldIndex, TStoredText& where) const
{
    if (State() == dsInsert || RecIndex() < 0 || fieldIndex < 0 || fieldIndex >= FieldCount() || tableSql_.empty())
        return false;
    where.table = tableSql_;
    where.column = Fields(fieldIndex)->FieldName();
    where.rowId = CurrentRowId();
    return true;
}

const char* const TTable::kRecordDeletedElsewhere =
    "This record was deleted by another user since it was read, so your changes were not saved.";

bool TTable::ReadStoredRow(TDatabase& db, int64_t rowId, Row& row) const
{
    if (sqlite3* engine = EngineHandle(db.Connection())) {
        Row read;
        read.rowId = rowId;
        FetchRows(engine, {&read});
        if (read.values.size() != static_cast<size_t>(FieldCount()))
            return false;
        row.values = std::move(read.values);
        row.cut = std::move(read.cut);
        return true;
    }
    QSqlQuery q(db.Connection());
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE _ROWID_ = ?").arg(QuoteIdent(tableSql_)));
    q.addBindValue(static_cast<qlonglong>(rowId));
    if (!q.exec() || !q.next())
        return false;
    row.values.resize(FieldCount());
    for (int i = 0; i < FieldCount(); ++i)
        row.values[i] = FromDb(Fields(i)->DataType(), q.value(i));
    row.cut.reset();
    return true;
}

void TTable::CheckStoredRowUnchanged(TDatabase& db)
{
    // Nobody else wrote to the file since the rows were read: the snapshot is what is stored.
    if (readVersion_ >= 0 && db.DataVersion() == readVersion_)
        return;
    const Row* stored = StoredCurrentRow();
    if (!stored)
        return;
    Row now;
    if (!ReadStoredRow(db, stored->rowId, now))
        throw ERecordChangedElsewhere(kRecordDeletedElsewhere);
    for (int i = 0; i < FieldCount(); ++i) {
        const Variant& was = stored->values[i];
        const Variant& is = now.values[i];
        const bool same = VarIsNull(was) || VarIsNull(is) ? VarIsNull(was) == VarIsNull(is)
                                                          : CompareVariants(was, is, false) == 0;
        if (!same)
            throw ERecordChangedElsewhere("This record was changed by another user since it was read, so your changes "
                                          "were not saved. It now shows what is stored: make your changes again if "
                                          "they are still needed.");
    }
}

void TTable::InternalDelete(const Row& row)
{
    TDatabase* db = OpenDatabase();
    db->ExecSql(FromQString(QStringLiteral("DELETE FROM %1 WHERE _ROWID_ = ?").arg(QuoteIdent(tableSql_))),
                {static_cast<qlonglong>(row.rowId)});
    NoteForUndo(TRowUndo::Deleted, row.rowId, &row);
}

// ================================================================ TQuery

TQuery::TQuery() = default;

String TQuery::Parse(std::vector<int>& order)
{
    const String text = SQL.Text();
    std::vector<String> names;
    const String out = sqltext::MarkParameters(text, names);
    if (parsedFor_ != text) {
        std::vector<std::unique_ptr<TParam>> params;
        for (const String& n : names) {
            bool seen = false;
            for (const auto& p : params)
                seen = seen || SameText(p->Name, n);
            if (seen)
                continue;
            auto p = std::make_unique<TParam>();
            p->Name = n;
            for (const auto& old : params_)
                if (SameText(old->Name, n)) {
                    p->Value = old->Value;
                    p->DataType = old->DataType;
                }
            params.push_back(std::move(p));
        }
        params_ = std::move(params);
        parsedFor_ = text;
    }
    order.clear();
    for (const String& n : names)
        for (size_t k = 0; k < params_.size(); ++k)
            if (SameText(params_[k]->Name, n))
                order.push_back(static_cast<int>(k));
    return out;
}

std::vector<Variant> TQuery::BindValues(const std::vector<int>& order)
{
    std::vector<Variant> binds;
    for (int k : order) {
        const TParam& p = *params_[k];
        binds.push_back(ToDb(p.DataType, p.Value));
    }
    return binds;
}

TParam* TQuery::FindParam(const String& name)
{
    std::vector<int> order;
    Parse(order);
    for (const auto& p : params_)
        if (SameText(p->Name, name))
            return p.get();
    return nullptr;
}

TParam* TQuery::ParamByName(const String& name)
{
    TParam* p = FindParam(name);
    if (!p)
        throw EDatabaseError((Name.empty() ? String() : Name + ": ") + "Parameter '" + name + "' not found");
    return p;
}

int TQuery::ParamCount()
{
    std::vector<int> order;
    Parse(order);
    return static_cast<int>(params_.size());
}

TParam* TQuery::Params(int index)
{
    std::vector<int> order;
    Parse(order);
    return params_.at(index).get();
}

void TQuery::Prepare()
{
    std::vector<int> order;
    Parse(order);
}

void TQuery::ExecSQL()
{
    CheckInactive();
    std::vector<int> order;
    const String sql = Parse(order);
    TDatabase* db = Database();
    if (!db)
        throw EDatabaseError("Unknown database: " + DatabaseName);
    if (!db->Connected())
        db->Open();
    db->ExecSql(sql, BindValues(order));
}

namespace {

// SQLite names a column of a nested join "NAME:1" when it flattens the join, although the
// statement names it once ("SELECT Locations.SoilProfileCode ... FROM A INNER JOIN ((B ...)))").
// The column keeps its own name unless another result column has that name.
void StripJoinNameSuffixes(std::vector<String>& names)
{
    for (String& name : names) {
        const size_t colon = name.rfind(':');
        if (colon == String::npos || colon == 0 || colon + 1 == name.size() ||
            name.find_first_not_of("0123456789", colon + 1) != String::npos)
            continue;
        const String plain = name.substr(0, colon);
        bool taken = false;
        for (const String& other : names)
            taken = taken || SameText(other, plain);
        if (!taken)
            name = plain;
    }
}

} // namespace

void TQuery::InternalOpen(std::vector<std::unique_ptr<TField>>& fields, std::vector<Row>& rows)
{
    TDatabase* db = OpenDatabase();
    RefuseReadUnderDatabaseFault(*db, "(" + SQL.Text() + ")");
    std::vector<int> order;
    const String sql = Parse(order);
    const std::vector<Variant> binds = BindValues(order);
    QString error;
    std::vector<String> names;
    std::vector<std::vector<QVariant>> raw;
    {
        std::vector<Variant> statementBinds = binds;
        const QString text = Q(sqltext::LiftComparedValues(sql, statementBinds));
        std::unique_ptr<QSqlQuery> q = db->TakeStatement(text);
        const bool prepared = q != nullptr;
        if (!prepared)
            q = std::make_unique<QSqlQuery>(db->Connection());
        if (RunStatement(*q, text, statementBinds, error, prepared)) {
            const QSqlRecord rec = q->record();
            for (int i = 0; i < rec.count(); ++i)
                names.push_back(FromQString(rec.fieldName(i)));
            StripJoinNameSuffixes(names);
            while (q->next()) {
                std::vector<QVariant> values(names.size());
                for (size_t i = 0; i < names.size(); ++i)
                    values[i] = q->value(static_cast<int>(i));
                raw.push_back(std::move(values));
            }
            // a read that ended early (an error while stepping) is not kept
            if (!q->lastError().isValid())
                db->KeepStatement(text, std::move(q));
        }
    }
    if (!error.isNull())
        db->RaiseSqlError(error, sql, binds);
    if (fields.empty()) {
        static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
        for (size_t i = 0; i < names.size(); ++i) {
            TFieldType type = ftUnknown;
            int size = 0;
            if (const TColumnInfo* c = db->ColumnByName(names[i])) {
                type = c->type;
                size = c->size;
            } else {
                // An expression column: its type is that of its values.
                for (const auto& r : raw) {
                    const QVariant& v = r[i];
                    if (v.isNull())
                        continue;
                    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
                        type = ftInteger;
                    else if (v.typeId() == QMetaType::Double)
                        type = ftFloat;
                    else if (isoDate.match(v.toString()).hasMatch())
                        type = ftDateTime;
                    else
                        type = ftString;
                    break;
                }
                if (type == ftUnknown)
                    type = ftString;
            }
            AddField(names[i], type, size, false);
        }
    }
    int64_t id = 0;
    for (auto& r : raw) {
        Row row;
        row.rowId = ++id;
        row.values.resize(fields.size());
        for (size_t i = 0; i < fields.size() && i < r.size(); ++i)
            row.values[i] = FromDb(fields[i]->DataType(), r[i]);
        rows.push_back(std::move(row));
    }
}

// ================================================================ scripts

void ExecuteSqlScript(TDatabase& db, const String& script)
{
    const std::vector<String> statements = sqltext::SplitScript(script);
    const bool own = !db.InTransaction();
    if (own)
        db.StartTransaction();
    try {
        for (const String& s : statements)
            db.ExecSql(s);
        if (own)
            db.Commit();
    } catch (...) {
        if (own)
            db.Rollback();
        throw;
    }
}

std::vector<TKeyBeyond32Bits> KeysBeyond32Bits(TDatabase& db, size_t most)
{
    std::vector<TKeyBeyond32Bits> found;
    for (const String& table : db.TableNames()) {
        const TTableInfo* info = db.TableInfo(table);
        if (!info)
            continue;
        std::vector<String> keys; // upper case, each once, in the table's column order
        auto isKey = [&](const TColumnInfo& column) {
            const String upper = Upper(column.name);
            if (info->rowidColumn >= 0 && Upper(info->columns[static_cast<size_t>(info->rowidColumn)].name) == upper)
                return true;
            for (const TConstraintInfo& c : info->constraints)
                if (c.kind == TConstraintInfo::PrimaryKey &&
                    std::find(c.columns.begin(), c.columns.end(), upper) != c.columns.end())
                    return true;
            return false;
        };
        for (const TColumnInfo& column : info->columns) {
            if (column.type != ftInteger || !isKey(column))
                continue;
            const QString name = QStringLiteral("\"") + ToQString(column.name).replace('"', QStringLiteral("\"\"")) + '"';
            QSqlQuery q(db.Connection());
            q.setForwardOnly(true);
            const QString sql = QStringLiteral("SELECT DISTINCT %1 FROM \"%2\" WHERE typeof(%1) IN ('integer', 'real') AND "
                                               "(%1 > 2147483647 OR %1 < -2147483648) ORDER BY %1 LIMIT %3")
                                    .arg(name, ToQString(info->name).replace('"', QStringLiteral("\"\"")))
                                    .arg(static_cast<qulonglong>(most) + 1);
            if (!q.exec(sql))
                db.RaiseSqlError(q.lastError().text(), FromQString(sql), {});
            TKeyBeyond32Bits key{info->name, column.name, {}, false};
            while (q.next()) {
                if (key.values.size() == most) {
                    key.more = true;
                    break;
                }
                key.values.push_back(q.value(0).toLongLong());
            }
            if (!key.values.empty() || key.more)
                found.push_back(std::move(key));
        }
    }
    return found;
}
