#pragma once
// TPlusStringGrid's private state: the editors it keeps, the marks of a press, a key or a drag in
// progress, the option objects it owns, its looks, sorting, find, filter, footer and selection
// state. Only the units that implement the grid include this header, so that a change here
// recompiles them and not every unit that uses a grid.
#include "components/grid/PlusGrid.h"

struct TPlusStringGrid::TState {
    // The option objects that need their grid are made here (PlusGrid.cpp).
    explicit TState(TPlusStringGrid* grid);
    ~TState(); // (where the classes beside the grid that it owns are whole: PlusGrid.cpp)

    // ---- rich-text cells (PlusGridRichText.cpp)
    TPlusRichEdit* richEditRenderer_ = nullptr;
    TPlusRichEdit* richEditEditor_ = nullptr;

    // ---- cell editors (PlusGridEditors.cpp)
    std::unique_ptr<TStringList> lookupItems_ = std::make_unique<TStringList>();
    TGridCombo* comboEditor_ = nullptr;
    TGridUniCombo* uniComboEditor_ = nullptr;
    TGridEditBtn* editBtnEditor_ = nullptr;
    TGridUnitEditBtn* unitEditBtnEditor_ = nullptr;
    TGridSpin* spinEditor_ = nullptr;
    TGridUniEdit* uniEditor_ = nullptr;
    TGridUniEditBtn* uniEditBtnEditor_ = nullptr;
    TGridUniMemo* uniMemoEditor_ = nullptr;
    TGridCheckBox* checkBoxEditor_ = nullptr;
    TGridButton* buttonEditor_ = nullptr;
    TGridDatePicker* datePicker_ = nullptr;
    std::map<int, TWinControl*> externalEditors_;
    TPoint snapshotCell_{-1, -1};
    bool validating_ = false;

    // ---- form controls in cells, drag and drop (PlusGridForms.cpp, PlusGridDragDrop.cpp)
    TControlEdit* formControlEdit_ = nullptr;
    TControlCombo* formControlCombo_ = nullptr;
    std::unique_ptr<TDragDropSettings> dragDropSettings_;
    std::unique_ptr<TGridDropTarget, TDropTargetRelease> dropTarget_;
    std::array<TArrowWindow*, 4> dropArrows_{};
    bool oleDragging_ = false;
    TDragCellsWindow* dragCellsWindow_ = nullptr;
    TPopupButton* columnDragImage_ = nullptr;

    // ---- keyboard, mouse and messages (PlusGridInput.cpp, PlusGridKeys.cpp, PlusGridMouse.cpp)
    int tickCount_ = 0;
    int inputDepth_ = 0; // nesting of the grid's message and key handling
    int searchAge_ = 0;
    bool blinkPhase_ = false;
    UINT wheelMessage_ = WM_MOUSEWHEEL;
    int wheelLines_ = 3;
    bool panning_ = false;
    TPoint panAnchor_;
    int zoomLevel_ = 0;
    bool zooming_ = false;
    bool inMouseDown_ = false;
    bool skipEnter_ = false;
    bool committing_ = false;
    bool ignoreSetFocus_ = false;
    BYTE mouseZone_ = 0;
    bool keepMouseZone_ = false;
    TPoint cellSnapshot_{-1, -1};
    String cellSnapshotText_;
    TPoint lastTabCell_{-1, -1};
    TPoint advanceOrigin_{-1, -1};
    bool advancing_ = false;
    bool programmaticMove_ = false;
    int navigationDepth_ = 0;
    TGridRect keySelection_;
    TPoint keyDownCell_;
    TGridRect wndSelection_;
    // mouse state of a press and its release
    bool pressMark_ = false;
    bool buttonDown_ = false;
    TPoint downPoint_;
    TPoint sizingCandidate_{-1, -1};
    TPoint sizingOffset_;
    TPoint clickOffset_;
    int headerIndex_ = -1;
    TPoint pressedControl_{-1, -1};
    int topAtPress_ = 0;
    bool savedShowHint_ = false;
    int leftAtPress_ = 0;
    bool movedMark_ = false;
    bool sizedMark_ = false;
    bool sizingClick_ = false;
    bool colSized_ = false;
    bool rowSized_ = false;
    TPoint hoverFixedCell_{-1, -1};
    unsigned sortDuration_ = 0;
    bool spinUpMark_ = false;
    bool spinDownMark_ = false;
    bool rangeEditMark_ = false;
    bool wasSelected_ = false;
    bool disjunctCleared_ = false;
    bool selectGuard_ = false;
    int headerDragAnchor_ = -1;
    bool scrolledUp_ = false;
    bool linkCursorShown_ = false;
    bool fixedColHover_ = false;
    bool fixedColActive_ = false;
    bool fixedRowHover_ = false;
    bool fixedRowActive_ = false;
    int fixedSizingIndex_ = -1;
    THTMLHintWindow* sizingHint_ = nullptr; // owned as a child component
    bool sizingHintShown_ = false;
    int fixedLinePos_ = 0;
    TCursor normalCursor_ = crDefault;
    // What a special editor showed right after it was loaded (its text, or an application
    // editor's value): a commit of that same value leaves the cell's stored text as it was, so an
    // editor opened and left never writes a value clamped to its range or read in a list.
    String editorLoadedValue_;
    WideString editorLoadedWide_;
    String editorLoadedRaw_; // the stored text of the special editor's cell when it opened
    // Whether the last text pasted ended in a row break (its count of fields then includes the
    // empty one after the break).
    bool pasteEndedWithRowBreak_ = false;
    // A sort ran while a filter hid rows: the rows the filter gives back are sorted in with them.
    bool sortedWhileFiltered_ = false;
    bool pasteUtf8_ = false; // the text being pasted is UTF-8 (it held characters past the code page)
    // selection resizer, hover looks, drag candidate, filter list
    bool selectionResizing_ = false;
    TGridRect resizeOrigin_;
    TPoint listViewHover_{-1, -1};
    TPoint hotButton_{-1, -1};
    TPoint linkHover_{-1, -1};
    int linkHoverAnchor_ = -1;
    String enteredAnchor_;
    String anchorHint_;
    bool dragCandidate_ = false;
    int filterListColumn_ = -1;
    TListBox* filterList_ = nullptr; // owned as a child component
    TPopupButton* moveIndicator_ = nullptr; // owned as a child component
    TPoint moveTarget_{-1, -1};
    TScrollBar* cellScrollBar_ = nullptr; // owned as a child component
    TScrollBar* paintedScrollBar_ = nullptr; // owned; never shown, painted into the cells
    TPoint scrollBarCell_{-1, -1};
    TGridTransEdit* transEdit_ = nullptr; // owned as a child component
    TWndMethod linkControlProc_;           // the edit link's control's own procedure
    TWinControl* linkControl_ = nullptr;

    // ---- painting and structure (PlusGridPaint.cpp, PlusGridRows.cpp)
    std::set<std::pair<int, int>> mergedDrawn_; // merged ranges drawn by the current paint
    bool drawingMerged_ = false;
    bool hidingForNode_ = false; // the rows being hidden go with a contracting node

    // ---- nodes, cell controls, looks and the owned settings objects
    std::unique_ptr<TCellNode> cellNode_;
    std::unique_ptr<TControlList> cellControlList_;
    std::unique_ptr<TControlLook> controlLook_;
    std::unique_ptr<TGridProgressAppearance> progressAppearance_;
    std::unique_ptr<TShowModified> showModified_;
    std::vector<std::pair<IColorStyled*, IColorSetTarget*>> styledEditors_;
    TGridLook look_ = glXP;
    bool autoThemeAdapt_ = false;
    std::unique_ptr<TBalloonSettings> balloon_;
    std::unique_ptr<TBands> bands_;
    std::unique_ptr<TSizeWhileTyping> sizeWhileTyping_;
    std::unique_ptr<TColumnSize> columnSize_;
    std::unique_ptr<THTMLSettings> htmlSettings_;
    std::unique_ptr<TPrintSettings> printSettings_;
    std::unique_ptr<TDragScrollOptions> dragScrollOptions_;
    std::unique_ptr<TSearchFooter> searchFooter_;
    std::unique_ptr<TSyncGrid> syncGrid_;
    std::unique_ptr<TFocusHelper> focusHelper_;
    TPlusStringGridCheck* cellChecker_ = nullptr;
    TGridFocusWindow* editFrameWindow_ = nullptr; // owned as a child component
    std::unique_ptr<TPlusHintInfo> officeHint_;
    std::unique_ptr<TBitmap> rowIndicator_;
    std::unique_ptr<TIntList> autoMergeColumns_;
    std::unique_ptr<TIntList> columnOrder_;
    std::unique_ptr<TIntList> initialColWidths_;
    std::unique_ptr<TStringList> filterValues_;
    TTimer* dragScrollTimer_ = nullptr; // owned by the grid's parent while a drag hovers a margin
    TDragScrollDirection dragScrollDirection_;
    TNotifyEvent savedFormResize_;
    bool formResizeKept_ = false;
    std::unique_ptr<THintWindow> scrollHintWindow_;
    bool updatingProportional_ = false;
    TScrollStyle scrollBarsValue_ = ssBoth;
    TScrollBarAlways scrollBarAlways_ = saNone;
    TScrollType scrollType_ = ssNormal;
    TColor scrollColor_ = clNone;
    int scrollWidth_ = 17;
    bool scrollProportional_ = false;
    TColor highlightColor_ = clHighlight;
    TColor highlightTextColor_ = clHighlightText;
    TColor activeCellColor_ = clGray;
    TColor activeCellColorTo_ = clNone;
    bool activeCellShow_ = false;
    bool showDesignHelper_ = true;
    std::unique_ptr<TGrouping> grouping_;
    std::unique_ptr<TSortSettings> sortSettings_;
    std::unique_ptr<TBackGround> backGround_;
    std::unique_ptr<TMouseActions> mouseActions_;
    std::unique_ptr<TNavigation> navigation_;
    std::unique_ptr<TSortIndexList> sortIndexList_;
    std::unique_ptr<TFont> fixedFont_;
    std::unique_ptr<TFont> activeCellFont_;
    std::unique_ptr<TStringList> columnHeaders_;
    std::unique_ptr<TStringList> rowHeaders_;
    std::unique_ptr<TIntList> rowModified_;
    std::unique_ptr<TIntList> rowDisabled_;
    std::unique_ptr<TIntList> selectedRowOrder_;
    std::vector<bool> selectedRows_;
    std::vector<bool> selectedCols_;
    std::array<bool, 513> columnVisible_;
    std::array<int16_t, 513> savedColWidths_{};
    // hidden rows, sorted by Idx except the records of hiding levels (appended per level)
    THiddenRowList hiddenRows_;
    bool destroying_ = false;
    int fixedRowHeight_ = 22;
    int fixedFooters_ = 0;
    int fixedRightCols_ = 0;
    TVAlignment vAlignment_ = vtaTop;
    TColor selectionColor_ = 0xEACAB6;
    TColor selectionColorTo_ = clNone;
    bool selectionColorMixer_ = false;
    TColor selectionMirrorColor_ = clNone;
    TColor selectionMirrorColorTo_ = clNone;
    TColor selectionTextColor_ = 0;
    bool selectionRectangle_ = false;
    bool selectionResizer_ = false;
    TAlignment defaultAlignment_ = taLeftJustify;
    TColor borderColor_ = 0xB99D7F;
    bool flat_ = false;

    // ---- sorting (PlusGridSort.cpp)
    std::unique_ptr<TIntList> rowOrderList_ = std::make_unique<TIntList>(-1, -1);
    std::unique_ptr<TIntList> excludedColumns_ = std::make_unique<TIntList>(-1, -1);
    int trackedRow_ = -1;

    // ---- find (PlusGridFind.cpp)
    TCellSearchOptions searchOptions_;
    String searchText_;
    String footerSearchText_;
    TSearchPanel* searchPanel_ = nullptr; // owned as a child component

    // ---- filter (PlusGridFilter.cpp)
    std::unique_ptr<TFilter> filter_;
    std::unique_ptr<TFilterDropDown> filterDropDown_ = std::make_unique<TFilterDropDown>();
    bool filterActive_ = false;
    bool filterDropDownAuto_ = false;
    int filterDropDownRow_ = 0;
    std::vector<int> savedFixedRows_;
    String narrowDownText_;

    // ---- auto-size (PlusGridAutoSize.cpp)
    bool autoSize_ = false;
    std::unique_ptr<TBitmap> measure_; // the canvas text is measured on

    // ---- footer panel (PlusGridFooter.cpp)
    std::unique_ptr<TFloatingFooter> floatingFooter_;
    TFooterPanel* footerPanel_ = nullptr; // owned as a child component
    bool hideLastRow_ = false;

    // ---- selection queries (PlusGridSelection.cpp)
    std::unique_ptr<TIntList> selectedCells_;
    String balloonText_; // the text a balloon's notification points at
};
