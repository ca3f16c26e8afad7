#pragma once
// Data-aware controls: each shows one field of a data source's current record (TDBEdit,
// TDBText, TDBMemo, TDBCheckBox, TDBLookupComboBox) and writes the user's change back into it;
// TDBNavigator moves through the dataset and edits, inserts, posts, cancels and deletes.
//
// TDBEdit fires OnChange whenever the value it shows changes or is shown again: typing, moving
// to another record, a post or a cancel (hidden edits use it to hear of every post).
#include "platform/framework/ExtCtrls.h"
#include "platform/framework/StdCtrls.h"

#include "platform/db/DB.h"

#include <memory>

// The text of an edit outside its selection: what a typed or pasted text goes into.
String DBTextOutsideSelection(const TCustomEdit& edit);

class TDBEdit : public TEdit {
public:
    explicit TDBEdit(TComponent* owner);
    ~TDBEdit() override;
    String ClassName() const override { return "TDBEdit"; }
    // while it shows a number field
    bool TakesNumbers() const override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    const String& DataField() const { return dataField_; }
    void SetDataField(const String& name);
    // The field shown, null while the source is inactive or has no such field.
    TField* Field() const;
    // True while the text holds an edit that has not reached the field yet.
    bool Modified() const { return modified_; }
    // Read-only as the window sets it: the edit then takes no typing whatever the record's
    // state (the edit is otherwise read-only while its record cannot be changed).
    void SetReadOnly(bool on);


    // Writes a pending edit into the field (the dataset is in edit state already). A text the
    // field refuses raises its error; the edit keeps the text, takes the focus (when it can)
    // and selects the text, for the user to correct it. Leaving the edit with such a text
    // ends in the edit again.
    void UpdateRecord();

protected:
    void Change() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    // A character the field's type cannot hold (a letter in a number) is refused with a beep;
    // a pasted text with such a character is refused whole.
    void KeyPress(char& key) override;
    void DoExit() override;
    void Dispatch(TMessage& message) override;

private:
    class TFieldDataLink;
    friend class TFieldDataLink;
    void DataChange();      // shows the field's current value, dropping a pending edit
    void EditingChange();
    void UpdateData();      // the link asks for the pending edit before a post
    void UserEdited();
    void ExitEdit();        // focus leaves: the pending edit goes into the field
    void KeepFocusForCorrection();
    bool PasteFits() const; // every character on the clipboard can be part of the field's text
    void KeyEnter();
    void KeyEscape();

    std::unique_ptr<TFieldDataLink> link_;
    String dataField_;
    bool modified_ = false;
    bool showing_ = false;
    bool changeFired_ = false;
    bool readOnly_ = false;
    // the text width of the field shown, set as MaxLength while the window set none of its own
    int fieldMaxLength_ = 0;
    void TakeFieldMaxLength();
};

// The link of a control to one field of a data source: tells the control when the field's
// value (or the record, the state, the dataset) changes and asks it for a pending change.
class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;
    String FieldName;
    // The field, null while inactive or without such a field.
    TField* Field() const;
    bool CanModify() const;
    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;
    // Asked to take the focus (TField::FocusControl).
    std::function<void()> OnFocusControl;
    // True while the control holds a change of the user's that is not in the field yet.
    std::function<bool()> HoldsUserChange;

    // What a control answers the link with: its routines for the field's changes (those not given
    // stay unset) and, when the field asks for the focus, the control that keeps it for a correction.
    struct TCalls {
        std::function<void()> dataChange;
        std::function<void()> editingChange;
        std::function<void()> updateData;
        TWinControl* focusForCorrection = nullptr;
        std::function<bool()> holdsUserChange;
    };
    // Ties the link to its control, in the control's constructor.
    void Connect(TCalls calls);
    // Unties it, in the control's destructor: no call reaches the control any more, then the link
    // leaves its data source.
    void Disconnect();

    void ActiveChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void EditingChanged() override;
    void UpdateData() override;
    void FocusControl(TField* field) override;

private:
    bool wasActive_ = false;
};

// A label showing the field's text.
class TDBText : public TLabel {
public:
    explicit TDBText(TComponent* owner);
    ~TDBText() override;
    String ClassName() const override { return "TDBText"; }
    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source);
    String DataField() const { return link_->FieldName; }
    void SetDataField(const String& name);
    TField* Field() const { return link_->Field(); }
    // The field's text with every character (the caption holds its code-page form).
    WideString ShownText() const override;

private:
    void DataChange();
    std::unique_ptr<TFieldDataLink> link_;
};

// A memo on the field: typing puts the record in edit state; the text goes into the field
// when the memo is left and before a post; Escape drops it.
class TDBMemo : public TMemo {
public:
    explicit TDBMemo(TComponent* owner);
    ~TDBMemo() override;
    String ClassName() const override { return "TDBMemo"; }
    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source);
    String DataField() const { return link_->FieldName; }
    void SetDataField(const String& name);
    TField* Field() const { return link_->Field(); }
    bool Modified() const { return modified_; }
    // Read-only as the window sets it, whatever the record's state (as TDBEdit's).
    void SetReadOnly(bool on);
    // Writes a pending change into the field now.
    void UpdateRecord();

protected:
    // A typed change puts the record in edit state first; then OnChange fires.
    void Change() override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void DoExit() override;
    void Dispatch(TMessage& message) override;

private:
    void DataChange();
    void EditingChange();
    void UserChanged();
    void UpdateData();
    std::unique_ptr<TFieldDataLink> link_;
    bool showing_ = false;
    bool modified_ = false;
    bool readOnly_ = false;
};

// A check box on the field: checked while the field's text equals ValueChecked (case-blind);
// the user's click writes ValueChecked or ValueUnchecked. A null field or another text shows
// unchecked.
class TDBCheckBox : public TCheckBox {
public:
    explicit TDBCheckBox(TComponent* owner);
    ~TDBCheckBox() override;
    String ClassName() const override { return "TDBCheckBox"; }
    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source);
    String DataField() const { return link_->FieldName; }
    void SetDataField(const String& name);
    TField* Field() const { return link_->Field(); }
    String ValueChecked = "True";
    String ValueUnchecked = "False";
    bool ReadOnly = false;
    void Click() override;

private:
    void DataChange();
    void EditingChange();
    std::unique_ptr<TFieldDataLink> link_;
    bool showing_ = false;
};

// A drop-down list on the field that stores a key: the list shows ListField of the rows of
// ListSource and writes the picked row's KeyField into DataField. OnClick fires on the user's
// pick only, not when the record or the list changes.
class TDBLookupComboBox : public TWinControl {
public:
    explicit TDBLookupComboBox(TComponent* owner);
    ~TDBLookupComboBox() override;
    String ClassName() const override { return "TDBLookupComboBox"; }
    TDataSource* DataSource() const { return link_->DataSource(); }
    void SetDataSource(TDataSource* source);
    String DataField() const { return link_->FieldName; }
    void SetDataField(const String& name);
    TField* Field() const { return link_->Field(); }
    TDataSource* ListSource() const;
    void SetListSource(TDataSource* source);
    String KeyField() const { return keyField_; }
    void SetKeyField(const String& name);
    String ListField() const { return listField_; }
    void SetListField(const String& name);
    int DropDownRows = 7;
    bool ReadOnly = false;
    // The key of the row shown (null when none) and the text shown.
    Variant KeyValue() const;
    void SetKeyValue(const Variant& key);
    String Text() const override;
    // The texts offered, in the list's order.
    int ItemCount() const;
    String Item(int index) const;
    // Picks the row of `index` as the user does (writes the key, fires OnClick).
    void SelectItem(int index);
    void SetColor(TColor color) override;
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnDropDown;
    // Typed text that begins no entry of the list ("31 Apr" where April has 30 days) is refused:
    // the value from before the typing is put back (a row its beginning picked is never kept),
    // and this event and a tool tip say why, naming the text.
    std::function<void(TObject* Sender, const String& Why)> OnTextRefused;
    // Typing takes a whole entry of the list only (the case of its letters and blanks at both
    // ends aside), for lists whose entries' beginnings mean another value (days of the year: "31 A"
    // begins "31 Aug", and 31 Apr is no day). The field shows the text as it is typed, in red once
    // it begins no entry, and an open list marks the first entry it begins; a whole entry is taken
    // as its last key comes. Left otherwise (Tab, Return, the focus going, the record posted), the
    // text is refused as OnTextRefused says, a beginning ("31 A") as much as a text that begins no
    // entry, and the value from before the typing stays.
    bool WholeEntriesOnly = false;
    // What the field shows of the typing: the typed text not taken yet, empty when none.
    String PendingText() const;
    QComboBox* Widget() const;

private:
    class TListLink;
    friend class TListLink;
    friend class TLookupHost;
    void FillList();
    void DataChange();
    void EditingChange();
    void UserPicked(int index);
    void TypeAhead(const QString& key);
    std::unique_ptr<TFieldDataLink> link_;
    std::unique_ptr<TListLink> listLink_;
    std::vector<Variant> keys_;
    String keyField_;
    String listField_;
    Variant key_;
    bool showing_ = false;
    QString typed_; // what was typed into the closed box since it got the focus or a row was picked
    // typed_ begins no entry: the keys that follow add to the refused text, no row is picked
    bool typedRefused_ = false;
    Variant typingStartKey_; // the value before the first key of typed_
    void RefuseTyped();
    // WholeEntriesOnly: the row typed_ names whole, the first row it begins (-1: none), the
    // typing's key, Backspace and the leaving of the field
    int hintIndex_ = -1;
    int WholeIndex(const QString& text) const;
    int BeginningIndex(const QString& text) const;
    bool ShowsTyped() const;
    void TypeWhole(const QString& key);
    void TypedBackspace();
    void LeaveTyped();
    void PutBackTypingStart();
    void SayRefused(const String& why);
};

// ---------------------------------------------------------------- navigator

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
using TButtonSet = TSet<TNavigateBtn>;
using TNavClick = std::function<void(TObject* Sender, TNavigateBtn Button)>;

// A row of buttons that move through and edit the dataset of DataSource. A click runs
// BeforeAction (which may stop the action by raising EAbort), the action (with ConfirmDelete
// the delete asks "Delete record?" first) and then OnClick. The buttons are enabled as the
// dataset allows.
class TDBNavigator : public TWinControl {
public:
    explicit TDBNavigator(TComponent* owner);
    ~TDBNavigator() override;
    String ClassName() const override { return "TDBNavigator"; }
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TButtonSet VisibleButtons() const { return visible_; }
    void SetVisibleButtons(const TButtonSet& buttons);
    bool ConfirmDelete = true;
    bool Flat = false;
    // The hints of the buttons in the order of TNavigateBtn.
    void SetShowHint(bool on);
    // Runs a button as the user's click does.
    void BtnClick(TNavigateBtn button);
    bool ButtonEnabled(TNavigateBtn button) const;
    bool ButtonVisible(TNavigateBtn button) const;
    TNavClick BeforeAction;
    TNavClick OnClick;
    void SetBounds(int left, int top, int width, int height) override;

private:
    class TNavLink;
    friend class TNavLink;
    void UpdateButtons();
    void Arrange();
    std::unique_ptr<TNavLink> link_;
    std::vector<TControl*> buttons_;
    TButtonSet visible_;
};
