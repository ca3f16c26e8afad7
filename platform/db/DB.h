#pragma once
// Datasets, fields, data sources and data links of the desktop database engine.
//
// A dataset keeps its rows in memory: opening runs one SELECT, every later navigation works on
// that snapshot, and a post or delete writes one row through the dataset's own SQL and then
// updates the snapshot. The cursor is always at a valid row or, for an empty dataset, at none.
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The framework's variant: null, integer, real, text (QString) or a date-time (real days).
using Variant = QVariant;
Variant Null();
bool VarIsNull(const Variant& v);

// Errors of the dataset layer ("Field 'X' not found", "Dataset not in edit or insert mode"...).
QUELM_DECLARE_EXCEPTION(EDatabaseError, Exception)
// A post refused because another connection changed or deleted the record since it was read;
// the dataset has read its rows again (the edit is gone) when this reaches the caller.
QUELM_DECLARE_EXCEPTION(ERecordChangedElsewhere, EDatabaseError)

enum TFieldType { ftUnknown, ftString, ftInteger, ftFloat, ftDateTime, ftDate, ftMemo, ftBoolean };

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

enum TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    deFocusControl
};

enum TDataAction { daFail, daAbort, daRetry };

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = int;

class TDataSet;
class TDataSource;
class TField;

// Where a stored text lies in the file: its table, column and row id.
struct TStoredText {
    String table;
    String column;
    int64_t rowId = 0;
};

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TDataSetErrorEvent = std::function<void(TDataSet*, EDatabaseError&, TDataAction&)>;
using TNotifyEvent = std::function<void(TObject*)>;
using TDataChangeEvent = std::function<void(TObject*, TField*)>;

// A bookmark names one row of a dataset; it stays valid while that row exists.
struct TBookmarkData {
    int64_t rowId = 0;
    int index = -1;
};
using TBookmark = std::shared_ptr<TBookmarkData>;

// ---------------------------------------------------------------- fields

// While one lives on a thread, every stored text that a field gives in the code page with
// characters lost (AsString of a text the code page cannot hold) is noted: the field's name and
// the whole text. A writer of single-byte files opens one to say what its file could not keep.
class TCodePageLossWatch {
public:
    struct TLoss {
        String field;
        WideString text;
    };
    TCodePageLossWatch();
    ~TCodePageLossWatch();
    TCodePageLossWatch(const TCodePageLossWatch&) = delete;
    TCodePageLossWatch& operator=(const TCodePageLossWatch&) = delete;
    // Each field and text once, in the order first read.
    const std::vector<TLoss>& Losses() const { return losses_; }
    void Note(const String& field, const WideString& text);

private:
    TCodePageLossWatch* outer_;
    std::vector<TLoss> losses_;
};

class TField : public TObject {
public:
    TField(TDataSet* dataSet, String name, TFieldType type, int size, bool required, int index);

    const String& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; } // declared text width, 0 for other types
    bool Required() const { return required_; }
    int Index() const { return index_; }
    TDataSet* DataSet() const { return dataSet_; }
    String DisplayLabel() const { return displayLabel_.empty() ? name_ : displayLabel_; }
    void SetDisplayLabel(const String& label) { displayLabel_ = label; }
    bool ReadOnly = false;
    bool Visible = true;
    int DisplayWidth = 0;

    bool IsNull() const;
    Variant Value() const;
    String AsString() const;
    int AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    String DisplayText() const { return AsString(); }
    // The text AsString gives for a value of this field (for rows other than the current one).
    String TextOf(const Variant& value) const;
    // The database's text is UTF-8: AsString gives it in the code page. Whether every character
    // of the stored text has a byte there (numbers, dates and NULL always do), and the text with
    // every character kept, to show a text that does not fit.
    bool FitsCodePage() const;
    // Whether the current record's stored text was too long to read whole (a table reads a text
    // of more than TTable::TextsCutAbove bytes in part): the value is then the text's beginning
    // followed by the note of TextCutNote. Until another value is assigned, the record keeps the
    // stored text: a post writes nothing over it.
    bool IsCut() const;
    WideString AsWideString() const;
    WideString WideTextOf(const Variant& value) const;

    // Assignments check what the database declares: the text width of string fields and the
    // type of numeric and date fields. A text that does not fit or does not convert is refused
    // before the record changes.
    // A text read in part (IsCut) keeps what is stored while it is given back its own value.
    void SetValue(const Variant& v);
    // Gives this field the value of `source` (a field of another record, as a copy of a record
    // does). A stored text that `source` read in part is copied whole: the post copies it in the
    // file from where it is stored, and the field shows its beginning and note meanwhile.
    void AssignFrom(const TField& source);
    // A stored text that the code page cannot hold is never replaced by its code-page form:
    // assigning that form (what AsString gave) leaves the field unchanged.
    void SetAsString(const String& s);
    void SetAsInteger(int v);
    void SetAsFloat(double v);
    void SetAsDateTime(TDateTime v);
    void SetAsBoolean(bool v);
    void Clear();

    // Converts a value to this field's storage form (throws as the assignments do).
    Variant Coerce(const Variant& v) const;

    // Whether a typed character can be part of this field's text: for numeric fields the
    // digits and the signs, for floating fields also the decimal separator and the exponent
    // letters, both separators (the text is judged whole when converted); every character for the
    // other types.
    bool IsValidChar(char c) const;
    // Asks the control that shows this field to take the focus, with its text selected (where the
    // person corrects a value the dataset refused).
    void FocusControl();
    // The text a person typed or pasted (<typed>) into this field's text, as the field takes it:
    // as typed, every character (<rest>: the field's text outside the selection that <typed>
    // replaces). A number field reads its text whole when it is converted (ReadTypedNumber), and
    // refuses one it cannot read with what it could not take.
    String TypedText(const String& typed, const String& rest) const;

private:
    // Coerce with the text width given (0: any length).
    Variant CoerceWithin(const Variant& v, int width) const;
    // " for field 'F' of table 'T'", for the messages of values refused.
    String Whereabouts() const;
    TDataSet* dataSet_;
    String name_;
    TFieldType type_;
    int size_;
    bool required_;
    int index_;
    String displayLabel_;
};

// ---------------------------------------------------------------- data links

// Connects a data-aware object (a control, a detail dataset) to a data source.
class TDataLink : public TObject {
public:
    TDataLink() = default;
    ~TDataLink() override;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const;
    bool Editing() const;
    // Puts the dataset in edit state when it can; true when it is in edit or insert state after.
    bool Edit();
    void UpdateRecord(); // asks the link to write pending control text (UpdateData)

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField* /*field*/) {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, TField* field);
    TDataSource* dataSource_ = nullptr;
    bool updating_ = false;
};

class TDataSource : public TObject {
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
    ~TDataSource() override;
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    String Name;
    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool AutoEdit = true;
    void Edit(); // puts the dataset in edit state when AutoEdit allows

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, TField* field);
    void NotifyHandlers(TDataEvent event, TField* field);
    // whether the event tells what the table shows (heard by every link), not asks a link to act
    static bool IsNotice(TDataEvent event);
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
    uint64_t linkRemovals_ = 0; // links removed so far
};

// ---------------------------------------------------------------- datasets

class TDataSet : public TObject {
public:
    TDataSet();
    ~TDataSet() override;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    String Name;

    // State
    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool active);
    void Open();
    void Close();
    TDataSetState State() const { return state_; }
    bool Modified() const { return modified_; }
    bool IsEmpty() const;
    int RecordCount() const;
    int RecNo() const; // 1-based, 0 when empty
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    virtual bool CanModify() const { return true; }

    // Navigation
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    void Refresh();
    bool Locate(const String& keyFields, const std::vector<Variant>& values, TLocateOptions options);
    bool Locate(const String& keyField, const Variant& value, TLocateOptions options);

    // Bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    void FreeBookmark(TBookmark& bookmark) { bookmark.reset(); }

    // Editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    void UpdateRecord();
    // Posts a record a person typed (a navigator's or a grid's post): where the file cannot take
    // a new or changed record (its disk full or failing, inside the commit too), the record stays
    // in insert or edit mode with its values as they were typed, so that posting again once the
    // cause is gone stores it; the other rows shown are the stored ones. The error is raised as
    // Post raises it.
    void PostAsTyped();
    // For the owner of a transaction that held a new record's post and was given up after it:
    // the current record, just posted, is not stored. The rows are read again without it, and
    // its values are kept for PostAsTyped to offer again.
    void TakeBackPostedInsert();
    // The same for a changed record just posted: the rows are read again as stored, and the
    // person's values are kept for PostAsTyped to offer again in edit mode.
    void TakeBackPostedEdit();

    // Fields
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int index) const;
    TField* FindField(const String& name) const;
    TField* FieldByName(const String& name) const;
    void GetFieldNames(TStrings& list) const;
    Variant FieldValues(const String& name) const { return FieldByName(name)->Value(); }

    // Filters: an expression of comparisons "Field op 'text'" or "Field op number" joined with
    // and/or/not and parentheses; with foCaseInsensitive texts compare without regard to case.
    String Filter() const { return filter_; }
    void SetFilter(const String& filter);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions = 0;

    // Controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Events, in the order the framework fires them.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;

    // Rows by position, for views that show many rows (grids): the value of a field in row
    // `row` (0-based, in the dataset's order) without moving the cursor; the current row
    // gives its edit buffer while it is edited. RecIndex is the cursor's row (-1 when empty).
    Variant RowValue(int row, int fieldIndex) const;
    String RowText(int row, int fieldIndex) const;
    // The stored value of row `row`, leaving out any edit buffer.
    Variant StoredRowValue(int row, int fieldIndex) const;
    int RecIndex() const { return cursor_; }
    // The row id of the current row (0 when there is none), without reading its values.
    int64_t CurrentRowId() const;
    // The first row at or after `from` (0-based, in the dataset's order) whose row id `wanted`
    // accepts, or -1; reads no values and leaves the cursor where it is.
    int FindRowId(int from, const std::function<bool(int64_t)>& wanted) const;
    void MoveToRecord(int row) { MoveBy(row - cursor_); }

    // Whether row `row`'s value of the field is a stored text read in part (see TField::IsCut).
    bool RowValueCut(int row, int fieldIndex) const;

    // Raw values of the current record (edit buffer while editing); used by TField.
    Variant CurrentValue(int fieldIndex) const;
    bool CurrentValueCut(int fieldIndex) const;
    void SetCurrentValue(int fieldIndex, const Variant& value);

protected:
    struct Row {
        int64_t rowId = 0;
        std::vector<Variant> values;
        bool vanished = false; // read in a page after another connection had deleted it
        // Per field, whether its stored text was read in part (null when none was): the value
        // holds the text's beginning and the note.
        std::shared_ptr<const std::vector<bool>> cut;
        bool Cut(int field) const { return cut && field >= 0 && field < static_cast<int>(cut->size()) && (*cut)[field]; }
        void SetCut(int field, bool on);
        // Of an edited record, per field: the stored text read in part that was assigned to it from
        // another record (TField::AssignFrom), which the post copies whole.
        std::shared_ptr<std::map<int, TStoredText>> copiedFrom;
        const TStoredText* CopiedFrom(int field) const;
    };

    // Subclass hooks: read the rows (and the field definitions when they are empty) into
    // `rows`; write one row; delete one row; reread one row after a write.
    virtual void InternalOpen(std::vector<std::unique_ptr<TField>>& fields, std::vector<Row>& rows) = 0;
    virtual void InternalClose() {}
    virtual void InternalPost(Row& row, const std::vector<bool>& changed, bool inserting);
    virtual void InternalDelete(const Row& row);
    // Whether a post that failed so cancels the new or changed record (the file could not be
    // written: what is shown is what is stored).
    virtual bool CancelsRecordAfter(const EDatabaseError& /*error*/) const { return false; }
    virtual void InternalInitRecord(Row& /*row*/) {}
    virtual bool KeepsRowOrder() const { return false; }
    // Rows read as their row ids alone (a large table opened in pages) have no values until a
    // view or an operation asks for them: the subclass fills the values of the rows given,
    // all of them (a row no longer stored gets empty values).
    virtual void InternalFetchRows(const std::vector<Row*>& /*rows*/) const {}
    // The index of the field that holds each row's row id, or -1 (a search by it reads no values).
    virtual int RowIdFieldIndex() const { return -1; }
    // Where the current record's stored value of a field lies in the file, for a copy of a text
    // read in part; false where the dataset cannot say (no stored record, no table).
    virtual bool StoredTextOf(int /*fieldIndex*/, TStoredText& /*where*/) const { return false; }
public:
    // The table whose records the dataset holds, where it is one table (for messages); empty else.
    virtual String StoredTableName() const { return String(); }
protected:
    // Sort order of rows (the index fields); empty for the order of the SELECT.
    virtual std::vector<int> OrderFields() const { return {}; }

    void DataEvent(TDataEvent event, TField* field = nullptr);
    void CheckActive() const;
    void CheckInactive() const;
    void CheckCursorInvariant() const;
    bool RowPassesFilter(const Row& row) const;
    TField* AddField(const String& name, TFieldType type, int size, bool required);
    void ClearFields() { fields_.clear(); }
    void Fire(const TDataSetNotifyEvent& event) { if (event) event(this); }
    // Rereads the rows; keeps the row with `keepRowId` current, or goes to the first row for 0.
    void ReloadRows(int64_t keepRowId);
    // The stored row under the cursor as it was read (while it is edited: without the edit).
    const Row* StoredCurrentRow() const { return CurrentRow(); }
    // The rows held, for a subclass that puts back the rows a rolled-back transaction changed;
    // RowsPutBack then places the cursor on the row `currentRowId` (else near where it was) and
    // tells the controls. `current` (when given) is the record that was current as the transaction
    // left it and is not stored: TakeBackPostedInsert and TakeBackPostedEdit keep it.
    std::vector<Row>& HeldRows() { return rows_; }
    void RowsPutBack(int64_t currentRowId, const Row* current);

private:
    friend class TDataSource;
    friend class TField;
    void SetState(TDataSetState state);
    void DoScroll(const std::function<void()>& move);
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
    void PlaceRow(int index);
    int RowCompare(const Row& a, const Row& b) const;
    const Row* CurrentRow() const;
    // Row `index` with its values, fetched with a page of its neighbours when it has none yet.
    const Row& LoadedRow(int index) const;
    void LoadAllRows() const;
    bool RowLoaded(const Row& row) const { return !row.values.empty() || fields_.empty(); }

    std::vector<std::unique_ptr<TField>> fields_;
    mutable std::vector<Row> rows_; // values are fetched as they are asked for
    int cursor_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    TDataSetState state_ = dsInactive;
    Row editRow_;
    // A new record the file could not take during the last post, kept to be offered again.
    std::unique_ptr<Row> unstoredInsert_;
    // The record current when a rollback put the rows back, posted but not stored (RowsPutBack).
    std::unique_ptr<Row> rolledBackCurrent_;
    void KeepUnstoredInsert(const Row& row);
    // The same for a changed record: the person's values and which fields they changed.
    std::unique_ptr<Row> unstoredEdit_;
    std::vector<bool> unstoredEditChanged_;
    std::vector<bool> postedChanged_; // the fields the last post of a changed record wrote
    // Keeps the record being posted as unstored, as its state says (before it is cancelled).
    void KeepUnstoredRecord();
    void RefreshAfterTakeBack(bool putBack);
    std::vector<bool> changed_;
    int insertIndex_ = -1;
    bool modified_ = false;
    String filter_;
    bool filtered_ = false;
    int disableCount_ = 0;
    bool pendingChange_ = false;
    std::vector<TDataSource*> sources_;

public:
    struct FilterNode; // a parsed filter expression

private:
    std::shared_ptr<FilterNode> filterTree_;
};

// Value helpers shared by the engine.
int CompareVariants(const Variant& a, const Variant& b, bool caseInsensitive);
// Date-time to the stored text: "yyyy-mm-dd" for a whole day, "yyyy-mm-dd hh:nn:ss[.zzz]" else.
QString DateTimeToSqlText(TDateTime dt);
// The note that follows the beginning of a stored text read in part, with the text's whole size.
QString TextCutNote(int64_t storedBytes);
bool SqlTextToDateTime(const QString& text, TDateTime& dt);
