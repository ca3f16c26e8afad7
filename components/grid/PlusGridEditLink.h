#pragma once
// The classes that work beside the string grid: custom cell editor links, the edits and combos of
// HTML form controls in cells, drag and drop, and the auxiliary edits.
// (the grid is named here only by pointer: a unit that needs the editor links alone includes this
// header, not the grid's)
#include "components/grid/PlusGridTypes.h"

class TPlusStringGrid;

// ---- custom cell editor links and the transparent edit (PlusGridEditLink.cpp)
#include "platform/framework/StdCtrls.h"

enum TEditStyle { esInplace, esPopup };

// The base of user-defined cell editors of kind edCustom. A descendant creates and owns its
// control; the grid drives the link through the virtual operations (create, place, show, fill,
// focus) and the link hands its navigation keys back to the grid through HandleEditKey.
class TEditLink : public TComponent {
public:
    explicit TEditLink(TComponent* owner);
    ~TEditLink() override;
    String ClassName() const override { return "TEditLink"; }

    // Ends the edit on Tab, Enter, Esc, Page Up/Down, End and the arrows unless the Want
    // switches keep them for the control; Home never ends it.
    virtual void HandleEditKey(TObject* sender, WORD& key, TShiftState shift);
    virtual TWinControl* GetEditControl() { return nullptr; }
    virtual void CreateEditor(TWinControl* /*parent*/) {}
    virtual void DestroyEditor() {}
    virtual void SetFocus(bool value);
    virtual void SetRect(TRect r);
    virtual void SetVisible(bool value);
    virtual void SetProperties() {}
    virtual void SetCellProps(TColor /*color*/, TFont* /*font*/) {}
    virtual void GetEditorValue(String& s) { s = String(); }
    virtual void SetEditorValue(const String& /*s*/) {}

    void ReleaseEditControl();
    void CommitAndRelease();
    void WriteValueToCell(const String& s);
    void EndEdit();
    void EditExit(TObject* sender);

    TPlusStringGrid* Grid = nullptr;
    bool WantKeyLeftRight = false;
    bool WantKeyUpDown = false;
    bool WantKeyHomeEnd = false;
    bool WantKeyPriorNext = false;
    bool WantKeyReturn = false;
    bool WantKeyEscape = false;
    TEditStyle EditStyle = esInplace;
    TForm* PopupForm = nullptr;
    int PopupWidth = 0;
    int PopupHeight = 0;
    bool AutoPopupWidth = false;
    int PopupLeft = -1;
    int PopupTop = -1;
    int Tag = 0;
    bool ForcedExit = false;
    TPoint EditCell;
    bool Subclassed = false;
    void Notification(TComponent* component, TOperation operation) override;
};

// ---- HTML form controls in cells (PlusGridForms.cpp)
#include "components/grid/PsgCombo.h"
#include "platform/framework/Mask.h"

// The edit of EDIT, PASSWORD and MASK tags. Return commits and gives the focus to the grid;
// Tab commits and moves on (to the next cell with Navigation.AdvanceAuto, else to the next
// edit-type tag of the cell).
class TControlEdit : public TMaskEdit {
public:
    explicit TControlEdit(TComponent* owner) : TMaskEdit(owner) {}
    String ClassName() const override { return "TControlEdit"; }

protected:
    void KeyPress(char& key) override;
    void Dispatch(TMessage& message) override;
};

// The drop-down of COMBO tags, with the same keys as TControlEdit.
class TControlCombo : public TPsgComboBox {
public:
    explicit TControlCombo(TComponent* owner) : TPsgComboBox(owner) {}
    String ClassName() const override { return "TControlCombo"; }

protected:
    void KeyPress(char& key) override;
    void Dispatch(TMessage& message) override;
};

// ---- OLE drag and drop (PlusGridDragDrop.cpp)
#include "components/grid/asgdd.h"

// The grid's drag-and-drop switches (published as DragDropSettings).
class TDragDropSettings : public TPersistent {
public:
    explicit TDragDropSettings(TPlusStringGrid* grid) : grid_(grid) {}
    String ClassName() const override { return "TDragDropSettings"; }
    // Copies the twelve values of another TDragDropSettings, without the setters' effects.
    void Assign(TPersistent* source) override;
    bool OleDropTarget() const { return oleDropTarget_; }
    // True registers the grid's window as a drop target (not while designing); false revokes it.
    void SetOleDropTarget(bool value);
    bool OleDropRTF() const { return oleDropRTF_; }
    // Switches the process-wide rich-text mode of every grid.
    void SetOleDropRTF(bool value);
    bool ShowCells() const { return showCells_; }
    void SetShowCells(bool value) { showCells_ = value; }
    // The accept switches reach a registered target at once.
    bool OleAcceptText() const { return acceptText_; }
    void SetOleAcceptText(bool value);
    bool OleAcceptFiles() const { return acceptFiles_; }
    void SetOleAcceptFiles(bool value);
    bool OleAcceptURLs() const { return acceptURLs_; }
    void SetOleAcceptURLs(bool value);
    bool OleDropSource = false;
    bool OleEntireRows = false;
    bool OleInsertRows = false;
    bool OleRemoveRows = false;
    bool OleCopyAlways = false;
    bool OleColumnDragDrop = false;
    // Passes the accept switches to the grid's drop target.
    void ApplyAcceptSwitches();

private:
    TPlusStringGrid* grid_;
    bool oleDropTarget_ = false;
    bool oleDropRTF_ = false;
    bool showCells_ = true;
    bool acceptText_ = true;
    bool acceptFiles_ = true;
    bool acceptURLs_ = true;
};

// A drag that started in a grid: keeps the last effect the target showed (copy or move) and
// moves the drag's picture with the cursor.
class TGridDropSource : public TPSGDropSource {
public:
    explicit TGridDropSource(TPlusStringGrid* grid) : grid_(grid) {}
    int LastEffect = DROPEFFECT_NONE;

protected:
    // With ShowCells the floating cells window goes when the drag ends.
    void DragFinished() override;
    void EffectChanged(int effect) override;
    // With ShowCells the floating cells window to the cursor + (4, 4), else the header-button
    // window with its bottom-left corner at the cursor.
    void DragQueried() override;

private:
    TPlusStringGrid* grid_;
};

// The floating cells window: a see-through, top-most pop-up showing the dragged cells as they
// look in the grid; it never takes the mouse.
class TDragCellsWindow : public TCustomControl {
public:
    explicit TDragCellsWindow(TComponent* owner);
    String ClassName() const override { return "TDragCellsWindow"; }
    // The picture shown, the window sized to it (a picture of cells in view, so never larger
    // than the grid).
    void SetPicture(const QImage& picture);
    const QImage& Picture() { return picture_.Image(); }
    static constexpr BYTE Opacity = 192;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Paint() override;

private:
    TBitmap picture_;
};

// The grid as a drop target: cells, text, rich text, URLs, a column index and one CSV or
// spreadsheet file. Detached from its grid when the grid goes (later calls do nothing).
class TGridDropTarget : public TPSGDropTarget {
public:
    explicit TGridDropTarget(TPlusStringGrid* grid) : grid_(grid) {}
    TPlusStringGrid* Grid() const { return grid_; }
    void Detach() { grid_ = nullptr; }
    // Whether the current drag carries a column index.
    bool ColumnDrag() const { return (OfferedFormats() & ofColumn) != 0; }

protected:
    void DropText(POINT point, const String& text) override;
    void DropCells(POINT point, IStream* stream) override;
    void DropColumn(POINT point, int index) override;
    void DropRTF(POINT point, const String& text) override;
    void DropFiles(POINT point, TStrings* names) override;
    void DropURL(POINT point, const String& text) override;
    void DragOverPoint(POINT point, bool& allow, uint8_t formats) override;
    void DragLeft() override;

private:
    // Writes a dropped text into the cell under <point> unless <event> refuses it.
    void DropTextInCell(POINT point, const String& text, const TOleDragDropEvent& event);
    TPlusStringGrid* grid_;
};

// The borderless edit the grid keeps for editing over a fixed cell.
class TGridTransEdit : public TCustomEdit {
public:
    explicit TGridTransEdit(TComponent* owner);
    String ClassName() const override { return "TGridTransEdit"; }
    // Writes the text into the cell it edits and hides the edit; false when the grid's
    // validation refuses the text (the edit stays open).
    bool CommitEdit();
    int Col = -1;
    int Row = -1;
    TPlusStringGrid* GridOf() const { return grid_; }

protected:
    void KeyDown(WORD& key, TShiftState shift) override;
    void DoExit() override;

private:
    TPlusStringGrid* grid_ = nullptr;
};

// ---- auxiliary edit controls (PlusGridAuxEdits.cpp)
// The single-line edit of the search panel: Return fires OnReturn, Ctrl+Return OnCtrlReturn,
// and neither inserts a line.
class TRetEdit : public TCustomEdit {
public:
    explicit TRetEdit(TComponent* owner) : TCustomEdit(owner) {}
    String ClassName() const override { return "TRetEdit"; }
    TNotifyEvent OnReturn;
    TNotifyEvent OnCtrlReturn;

protected:
    void CreateParams(TCreateParams& params) override;
    void Dispatch(TMessage& message) override;
};
