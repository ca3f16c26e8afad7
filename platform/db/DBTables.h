#pragma once
// The desktop database engine over an embedded SQLite file: connections named by an alias,
// tables with index order, master-detail ranges and events, queries with named parameters,
// and engine errors that name the violated constraint.
#include "platform/db/DB.h"

#include <QHash>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

// ---------------------------------------------------------------- engine errors

// One entry of an engine error: a 16-bit code whose high byte is the category.
struct TDBError {
    uint16_t ErrorCode = 0;
    String Message;
    uint8_t Category() const { return static_cast<uint8_t>(ErrorCode >> 8); }
};

// Categories the system tells apart.
constexpr uint8_t kCategoryIntegrity = 0x26;  // key, unique and foreign-key violations
constexpr uint8_t kCategoryGeneralSql = 0x33; // check violations and every other SQL error
constexpr uint16_t kErrKeyViolation = 0x2601;
constexpr uint16_t kErrForeignKey = 0x2606;
constexpr uint16_t kErrGeneralSql = 0x3303;
constexpr uint16_t kErrCannotConnect = 0x2104;
// The file could not be written (its disk full, read-only, an input/output error); the message
// names the file and the cause.
constexpr uint16_t kErrCannotWrite = 0x2105;

// The engine's exception. For a violated constraint the second error's message holds the
// constraint's name after " CONSTRAINT " and before " ON ": a check violation reads
// "Operation violates CHECK constraint NAME on view or table T" (category 0x33), a key or
// foreign-key violation 'violation of ... constraint "NAME" on table "T"' (category 0x26).
class EDBEngineError : public EDatabaseError {
public:
    explicit EDBEngineError(std::vector<TDBError> errors);
    int ErrorCount() const { return static_cast<int>(errors_.size()); }
    const TDBError& Errors(int index) const { return errors_.at(index); }
    // The constraint name carried by the error, empty when none.
    const String& ConstraintName() const { return constraint_; }
    void SetConstraintName(const String& name) { constraint_ = name; }
    // The columns the refused value stood in, as the constraint names them (upper case; empty
    // when the error names none).
    const std::vector<String>& Columns() const { return columns_; }
    void SetColumns(std::vector<String> columns) { columns_ = std::move(columns); }

private:
    std::vector<TDBError> errors_;
    String constraint_;
    std::vector<String> columns_;
};

// ---------------------------------------------------------------- schema knowledge

// What the engine knows of one table: its columns as declared and its named constraints.
struct TColumnInfo {
    String name;
    String declaredType;
    TFieldType type = ftString;
    int size = 0;
    bool notNull = false;
};

struct TConstraintInfo {
    enum Kind { PrimaryKey, Unique, Check, ForeignKey } kind = Check;
    String name;
    String table;
    std::vector<String> columns; // upper case (of a check: the table's columns it reads, in order)
    String parentTable;          // foreign keys
};

struct TTableInfo {
    String name;
    std::vector<TColumnInfo> columns;
    std::vector<TConstraintInfo> constraints;
    int rowidColumn = -1; // the column that is the row id (a single INTEGER primary key)
    const TColumnInfo* Column(const String& name) const;
};

// ---------------------------------------------------------------- connection

class TDatabase;

// The process-wide list of open connections by alias.
class TSession {
public:
    TDatabase* FindDatabase(const String& alias) const;
    void Register(TDatabase* db);
    void Unregister(TDatabase* db);

private:
    std::vector<TDatabase*> databases_;
};
TSession& Session();

class TDatabase : public TObject {
public:
    TDatabase();
    ~TDatabase() override;
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    String Name;
    String DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const String& alias);
    String DriverName;
    bool LoginPrompt = true;
    String SessionName = "Default";
    TStringList Params; // "SERVER NAME=<file>", "USER NAME=", "PASSWORD=" and tuning lines

    bool Connected() const { return connected_; }
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }
    String FileName() const;

    // Transactions for work that must happen whole; without one every statement commits.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }
    // A number of the open transaction (or the last), new at each StartTransaction.
    int64_t TransactionNumber() const { return transactionNumber_; }
    // A number that changes whenever another connection (of this process or another) has
    // committed a change to the file since it was last asked; this connection's own writes
    // leave it as it is.
    int64_t DataVersion();

    // Runs one statement; `binds` fill its "?" markers. Returns the number of rows changed.
    int ExecSql(const String& sql, const std::vector<Variant>& binds = {}, int64_t* lastInsertId = nullptr);
    // Runs one statement, prepared once, for each of `count` rows: `bindsOf(i, binds)` fills the
    // markers of row i; `progress(done)` (when given) is called every `progressEvery` rows. The
    // first failure raises the engine error as ExecSql does, with `*failedRow` (when given) set to
    // the index of its row; the rows before it stay written (the caller's transaction decides).
    void ExecSqlRows(const String& sql, size_t count, const std::function<void(size_t, std::vector<Variant>&)>& bindsOf,
                     const std::function<void(size_t)>& progress = nullptr, size_t progressEvery = 1000,
                     size_t* failedRow = nullptr);

    // Schema knowledge, read from the file on first use and after data-definition statements.
    const TTableInfo* TableInfo(const String& table);
    // The declared column of this name when every table that has it agrees on its type.
    const TColumnInfo* ColumnByName(const String& column);
    void InvalidateSchema();
    // The names of the file's tables (as the file spells them), in the order of their upper-case names.
    std::vector<String> TableNames();

    // Engine internals shared with the datasets.
    QSqlDatabase Connection() const;
    void AttachDataSet(TDataSet* dataSet);
    void DetachDataSet(TDataSet* dataSet);
    [[noreturn]] void RaiseSqlError(const QString& nativeText, const String& sql, const std::vector<Variant>& binds);
    // Read statements kept prepared, by their text: the queries a run's input file opens are
    // parsed once, not at every run. A statement taken is the caller's until kept again (reset,
    // its rows read); none outlives the connection or a change of the schema.
    std::unique_ptr<QSqlQuery> TakeStatement(const QString& sql);
    void KeepStatement(const QString& sql, std::unique_ptr<QSqlQuery> statement);
    // The same for statements on the engine's own handle: the rows of a detail table read at
    // each move of its master, a row read back after it was written, the data version. A
    // statement taken is the caller's (null when none is kept); one kept is reset and holds no
    // bound value and no lock.
    sqlite3_stmt* TakeEngineStatement(const QString& sql);
    void KeepEngineStatement(const QString& sql, sqlite3_stmt* statement);
    void ForgetStatements();
    // Raises again the error that ended the transaction when the engine gave it up on its own
    // (a disk that filled or failed): until Rollback no statement may write, as it would be
    // committed alone.
    void RefuseWritesOfLostTransaction() const;

private:
    void LoadSchema();
    // After an error inside a transaction: whether the engine still holds the transaction.
    void NoteWhetherTransactionLost(const String& error);
    String DiagnoseForeignKey(const String& sql, const std::vector<Variant>& binds, String& table);

    String databaseName_;
    QString connectionName_;
    bool connected_ = false;
    bool inTransaction_ = false;
    int64_t transactionNumber_ = 0;
    // After a rollback: the tables put back the rows that the transaction changed in them, so that
    // what they show is what the file holds without reading it (a disk that failed the commit
    // may fail every read after it too).
    void PutBackRowsOfRolledBackTransaction();
    String lostTransaction_; // the message of the error that made the engine give it up
    bool schemaLoaded_ = false;
    std::map<String, TTableInfo> tables_; // by upper-case name
    std::map<String, TColumnInfo> columnsByName_;
    std::vector<TDataSet*> dataSets_;
    using TKeptStatements = std::list<std::pair<QString, std::unique_ptr<QSqlQuery>>>; // the last used first
    TKeptStatements statements_;
    QHash<QString, TKeptStatements::iterator> statementsByText_;
    QHash<QString, sqlite3_stmt*> engineStatements_;
};

// Tests of the failure paths of writes to a database file, as a disk that fills or fails would
// make them: counts each statement that writes (INSERT, UPDATE, DELETE, COMMIT and the like)
// from the moment it is armed, and makes the statement numbered `failingStep` (1 for the first)
// and every later one fail as the engine does: a full disk or an input/output error gives the
// whole open transaction up (as the engine does when its journal cannot be written), a
// read-only file or a folder that vanished refuses the one statement. Disarmed by the scope's end.
// A lasting fault is a disk that stays bad: once struck, every read of the file fails too (a
// table's, a query's, a statement's), through the rollback and after it, until End (a test ends
// it once the person has answered the box) or the scope's end.
class TDatabaseWriteFault {
public:
    enum TKind { Full, ReadOnly, IoError, Vanished }; // Vanished: the file's folder is gone
    enum TLasting { WritesOnly, Lasting };
    TDatabaseWriteFault(int failingStep, TKind kind, TLasting lasting = WritesOnly);
    void End(); // the disk is sound again
    int ReadsRefused() const; // reads failed since the fault struck
    ~TDatabaseWriteFault();
    TDatabaseWriteFault(const TDatabaseWriteFault&) = delete;
    TDatabaseWriteFault& operator=(const TDatabaseWriteFault&) = delete;
    int Steps() const; // statements counted so far
    bool Struck() const; // whether one has failed
};

// ---------------------------------------------------------------- datasets on a database

class TDBDataSet : public TDataSet {
public:
    ~TDBDataSet() override;
    String DatabaseName;
    // The connection used: an explicitly given one, else the one registered under the alias.
    void SetDatabase(TDatabase* db) { database_ = db; }
    TDatabase* Database() const;

protected:
    TDatabase* OpenDatabase() const; // throws when no connected database has the alias
    void InternalClose() override;
    mutable TDatabase* attached_ = nullptr;

private:
    TDatabase* database_ = nullptr;
};

class TTable : public TDBDataSet {
public:
    TTable();
    ~TTable() override;

    String TableName;
    String IndexFieldNames;  // "A;B": the row order, and the leading fields matched to a master
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    String MasterFields;     // "A;B" fields of the master matched to the leading index fields
    bool ReadOnly = false;
    bool CanModify() const override { return !ReadOnly; }

    void MasterChanged(bool force);

    // A table that holds more rows than this (of an unfiltered view) is read in pages: its row
    // ids when it opens, the values of a page of rows when a view or an operation first asks
    // for one of them (a grid for the rows it shows). A project of a million runs opens as
    // fast as a small one.
    // QUELM_DB_PAGED_ROWS_ABOVE=<rows> sets it for a run (0: every table in pages, as a test
    // of the paged reading runs the engine's tests).
    static int PagedRowsAbove;

    // A stored text (or blob) of more than this many bytes is read in part: its first 4,096 bytes
    // at most, followed by the note of its whole size (TextCutNote), the field marking it
    // (TField::IsCut). The engine reads none of the rest into memory. A megabyte is more than a
    // person types into any field (the longest declared text holds 2,000 characters, a comment
    // some pages); a text beyond it came from elsewhere (another program, a damaged file), and
    // read whole it took several copies of itself in memory at every read of its row (a run name
    // of a gigabyte ended the program). Tests lower it.
    static int TextsCutAbove;

protected:
    void InternalOpen(std::vector<std::unique_ptr<TField>>& fields, std::vector<Row>& rows) override;
    void InternalClose() override;
    void InternalPost(Row& row, const std::vector<bool>& changed, bool inserting) override;
    bool CancelsRecordAfter(const EDatabaseError& error) const override;
    void WriteRow(Row& row, const std::vector<bool>& changed, bool inserting);
    void InternalDelete(const Row& row) override;
    void InternalInitRecord(Row& row) override;
    std::vector<int> OrderFields() const override;
    void InternalFetchRows(const std::vector<Row*>& rows) const override;
    int RowIdFieldIndex() const override { return rowIdField_; }
    bool StoredTextOf(int fieldIndex, TStoredText& where) const override;
public:
    String StoredTableName() const override { return TableName; }
protected:

private:
    // Reads the rows through the embedded engine's own interface (false where the connection is
    // not the embedded engine's); a table of more than PagedRowsAbove rows as row ids alone.
    bool ReadRowsDirectly(const QSqlDatabase& connection, const QString& from, const QString& order,
                          const std::vector<QVariant>& binds, const std::vector<std::unique_ptr<TField>>& fields,
                          std::vector<Row>& rows, QString& error) const;
    class MasterLink;
    std::vector<Variant> MasterValues() const;
    std::vector<String> IndexFields() const;
    std::unique_ptr<MasterLink> masterLink_;
    std::vector<Variant> appliedMaster_;
    String tableSql_; // the table's name as the database spells it
    int rowIdField_ = -1; // the field that is the table's row id, where one is
    int64_t readVersion_ = -1; // the connection's data version when the rows were read
    // What the open transaction changed of the rows held, in order, to be put back when it is
    // rolled back: a new row's id, a changed or deleted row as it was, or every row as it was
    // before the rows were read again (nothing after that is needed: it puts back the whole).
    struct TRowUndo {
        enum TKind { Inserted, Changed, Deleted, Read, Opened } kind = Inserted;
        int64_t rowId = 0;
        int index = 0;
        Row row;
        std::vector<Row> rows;
        int64_t readVersion = -1;
    };
    std::vector<TRowUndo> undo_;
    int64_t undoTransaction_ = -1;
    bool undoWhole_ = false; // a Read or Opened is noted: it puts back the whole
    int64_t undoCurrentBefore_ = 0; // the current row when the transaction first changed the rows
    // The rows are about to change by `entry`'s kind: noted when a transaction is open.
    void NoteForUndo(TRowUndo::TKind kind, int64_t rowId = 0, const Row* row = nullptr);
    friend class TDatabase;
    void PutBackRolledBackRows(int64_t transaction);
    // Refuses (ERecordChangedElsewhere) the update of a record that another connection changed or
    // deleted since this table read it.
    void CheckStoredRowUnchanged(TDatabase& db);
    static const char* const kRecordDeletedElsewhere;
    // The stored row (values and the marks of texts read in part); false when it is not stored.
    bool ReadStoredRow(TDatabase& db, int64_t rowId, Row& row) const;
    // Fills the values of the rows given that are stored (the others keep none), each text beyond
    // TextsCutAbove read in part.
    void FetchRows(sqlite3* engine, const std::vector<Row*>& rows) const;
    void FetchRowByColumns(sqlite3* engine, Row& row) const;
    // Reads the row ids of the table's rows in order into `rows`.
    void ReadRowIds(sqlite3* engine, const QString& from, const QString& order, const std::vector<QVariant>& binds,
                    std::vector<Row>& rows, QString& error) const;
    bool destroying_ = false;
};

class TParam : public TObject {
public:
    String Name;
    Variant Value;
    TFieldType DataType = ftUnknown;
    void SetAsString(const String& s) { Value = ToQString(s); DataType = ftString; }
    void SetAsInteger(int v) { Value = static_cast<qlonglong>(v); DataType = ftInteger; }
    void SetAsFloat(double v) { Value = v; DataType = ftFloat; }
    void SetAsDateTime(TDateTime v) { Value = v; DataType = ftDateTime; }
    void Clear() { Value = Variant(); }
    String AsString() const { return FromQString(Value.toString()); }
    bool IsNull() const { return VarIsNull(Value); }
};

class TQuery : public TDBDataSet {
public:
    TQuery();
    TStringList SQL;
    TParam* ParamByName(const String& name);
    TParam* FindParam(const String& name);
    int ParamCount();
    TParam* Params(int index);
    bool AutoCalcFields = true;
    bool CanModify() const override { return false; }
    void Prepare();
    void ExecSQL();

protected:
    void InternalOpen(std::vector<std::unique_ptr<TField>>& fields, std::vector<Row>& rows) override;

private:
    // The SQL with ":name" markers turned into "?", and the parameter of each marker.
    String Parse(std::vector<int>& order);
    std::vector<Variant> BindValues(const std::vector<int>& order);
    std::vector<std::unique_ptr<TParam>> params_;
    String parsedFor_;
};

// Runs a script of ";"-terminated statements (comments "--" and "/* */" allowed) in one
// transaction; on failure everything is rolled back and the engine error is raised.
void ExecuteSqlScript(TDatabase& db, const String& script);

// The values of a database's integer keys (the columns declared INTEGER of its primary keys and
// the row-id column; a foreign key holds its parent's key) that a 32-bit integer cannot hold: the file keeps 64 bits,
// the records of the programs 32. Per column with any, its smallest values first, at most
// `most` of them; `more` tells whether there are others.
struct TKeyBeyond32Bits {
    String table;
    String column;
    std::vector<int64_t> values;
    bool more = false;
};
std::vector<TKeyBeyond32Bits> KeysBeyond32Bits(TDatabase& db, size_t most);
