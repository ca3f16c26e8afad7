// The string grid's settings objects (node look, size while typing, column size, HTML and print
// settings, background, drag scrolling) and the stored column layout: widths under "Col<i>" and
// the column order under "Pos<i>" in a registry key or an ini file.
#include "components/grid/PlusGrid.h"
#include "components/grid/PlusGridState.h"

#include "platform/framework/IniFiles.h"

#include <algorithm>
#include <memory>

namespace {

// Copies the picture, not the pointer, so the caller keeps its own bitmap. A null source gives a
// new empty bitmap, and the target is never null afterwards.
void CopyBitmap(std::unique_ptr<TBitmap>& target, TBitmap* source)
{
    if (!target)
        target = std::make_unique<TBitmap>();
    if (source)
        target->Assign(source);
    else
        target = std::make_unique<TBitmap>();
}

} // namespace

// ---------------------------------------------------------------- TBackGround

TBackGround::TBackGround(TPlusStringGrid* grid) : grid_(grid), bitmap_(std::make_unique<TBitmap>()) {}

TBackGround::~TBackGround() = default;

// Every setter ends here to have the grid redrawn. Without a grid the object just holds its
// values.
void TBackGround::Changed()
{
    if (grid_)
        grid_->Invalidate();
}

// A source of another type, or the object itself, is ignored without an error. The fields are
// written directly instead of through the setters, so the grid is redrawn once and not seven
// times. The link to the grid is not copied.
void TBackGround::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TBackGround*>(source);
    if (!other || other == this)
        return;
    top_ = other->top_;
    left_ = other->left_;
    display_ = other->display_;
    CopyBitmap(bitmap_, other->bitmap_.get());
    cells_ = other->cells_;
    color_ = other->color_;
    colorTo_ = other->colorTo_;
    Changed();
}

void TBackGround::SetTop(int value)
{
    top_ = value;
    Changed();
}

void TBackGround::SetLeft(int value)
{
    left_ = value;
    Changed();
}

void TBackGround::SetDisplay(TBackGroundDisplay value)
{
    display_ = value;
    Changed();
}

void TBackGround::SetBitmap(TBitmap* value)
{
    // Null is allowed and clears the background picture.
    CopyBitmap(bitmap_, value);
    Changed();
}

void TBackGround::SetCells(TBackGroundCells value)
{
    cells_ = value;
    Changed();
}

void TBackGround::SetColor(TColor value)
{
    color_ = value;
    Changed();
}

void TBackGround::SetColorTo(TColor value)
{
    colorTo_ = value;
    Changed();
}

// ---------------------------------------------------------------- TColumnSize

void TColumnSize::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TColumnSize*>(source);
    if (!other || other == this)
        return;
    Save = other->Save;
    Key = other->Key;
    Section = other->Section;
    // Copied straight into the field, so assigning does not stretch a column by itself as
    // SetStretch does.
    stretch_ = other->stretch_;
    StretchColumn = other->StretchColumn;
    SynchWithGrid = other->SynchWithGrid;
    SynchNormalCellsOnly = other->SynchNormalCellsOnly;
    Location = other->Location;
    Rows = other->Rows;
}

// The new value is stored before the grid is called, because StretchColumn asks Stretch() itself.
// Switching off therefore calls it too, but it returns without changing a width. Nothing is
// stretched until the grid has a parent.
void TColumnSize::SetStretch(bool value)
{
    stretch_ = value;
    if (grid_ && grid_->Parent())
        grid_->StretchColumn(StretchColumn);
}

// ---------------------------------------------------------------- THTMLSettings

void THTMLSettings::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<THTMLSettings*>(source);
    if (!other || other == this)
        return;
    // The values are plain settings with nothing to redraw, so no notification follows.
    AutoPreview = other->AutoPreview;
    ConvertSpecialChars = other->ConvertSpecialChars;
    NonBreakingText = other->NonBreakingText;
    SaveColor = other->SaveColor;
    SaveFonts = other->SaveFonts;
    FooterFile = other->FooterFile;
    HeaderFile = other->HeaderFile;
    BorderSize = other->BorderSize;
    CellSpacing = other->CellSpacing;
    CellPadding = other->CellPadding;
    TableStyle = other->TableStyle;
    PrefixTag = other->PrefixTag;
    SuffixTag = other->SuffixTag;
    Summary = other->Summary;
    Width = other->Width;
    XHTML = other->XHTML;
}

// ---------------------------------------------------------------- TPrintSettings

TPrintSettings::TPrintSettings(TPlusStringGrid*)
    : titleLines_(std::make_unique<TStringList>()), font_(std::make_unique<TFont>()),
      fixedFont_(std::make_unique<TFont>()), headerFont_(std::make_unique<TFont>()),
      footerFont_(std::make_unique<TFont>())
{
}

// Takes over the contents of the list and leaves the list itself to the caller. Null is ignored,
// so the object made in the constructor stays in place.
void TPrintSettings::SetTitleLines(TStringList* value)
{
    if (value)
        titleLines_->Assign(*value);
}

// This and the other font setters copy the font's properties into the object owned here. Null
// leaves the present font unchanged, which is why the font pointers can be used without a test.
void TPrintSettings::SetFont(TFont* value)
{
    if (value)
        font_->Assign(value);
}

void TPrintSettings::SetFixedFont(TFont* value)
{
    if (value)
        fixedFont_->Assign(value);
}

void TPrintSettings::SetHeaderFont(TFont* value)
{
    if (value)
        headerFont_->Assign(value);
}

void TPrintSettings::SetFooterFont(TFont* value)
{
    if (value)
        footerFont_->Assign(value);
}

void TPrintSettings::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TPrintSettings*>(source);
    // Unlike the other settings objects, this one raises an error for a source of the wrong type.
    // The check for null by the cast means a null source ends here as well.
    if (!other)
        throw EConvertError("Invalid class typecast");
    if (other == this)
        return;
    Time = other->Time;
    Date = other->Date;
    PageNr = other->PageNr;
    Title = other->Title;
    DateFormat = other->DateFormat;
    PageNumSep = other->PageNumSep;
    TitleText = other->TitleText;
    // The title lines and the four fonts are owned through unique pointers, so their contents are
    // copied and each object keeps its own. A new field in this class has to be added to this list
    // by hand.
    titleLines_->Assign(*other->titleLines_);
    font_->Assign(other->font_.get());
    fixedFont_->Assign(other->fixedFont_.get());
    headerFont_->Assign(other->headerFont_.get());
    footerFont_->Assign(other->footerFont_.get());
    Borders = other->Borders;
    BorderStyle = other->BorderStyle;
    BorderColor = other->BorderColor;
    Centered = other->Centered;
    RepeatFixedRows = other->RepeatFixedRows;
    RepeatFixedCols = other->RepeatFixedCols;
    FooterSize = other->FooterSize;
    HeaderSize = other->HeaderSize;
    LeftSize = other->LeftSize;
    RightSize = other->RightSize;
    ColumnSpacing = other->ColumnSpacing;
    RowSpacing = other->RowSpacing;
    TitleSpacing = other->TitleSpacing;
    Orientation = other->Orientation;
    PagePrefix = other->PagePrefix;
    PageSuffix = other->PageSuffix;
    PageNumberOffset = other->PageNumberOffset;
    MaxPagesOffset = other->MaxPagesOffset;
    FixedWidth = other->FixedWidth;
    FixedHeight = other->FixedHeight;
    UseFixedHeight = other->UseFixedHeight;
    UseFixedWidth = other->UseFixedWidth;
    FitToPage = other->FitToPage;
    JobName = other->JobName;
    NoAutoSize = other->NoAutoSize;
    NoAutoSizeRow = other->NoAutoSizeRow;
    PrintGraphics = other->PrintGraphics;
    UseDisplayFont = other->UseDisplayFont;
    UseDefaultOrientation = other->UseDefaultOrientation;
}

// ---------------------------------------------------------------- TDragScrollOptions

void TDragScrollOptions::Assign(TPersistent* source)
{
    auto* other = dynamic_cast<TDragScrollOptions*>(source);
    if (!other || other == this)
        return;
    // DragOver and DragScrollTick read these fields on every call, so new values take effect
    // during a running drag without any notification.
    Active = other->Active;
    InitialDelay = other->InitialDelay;
    RepeatDelay = other->RepeatDelay;
    TopMargin = other->TopMargin;
    BottomMargin = other->BottomMargin;
    LeftMargin = other->LeftMargin;
    RightMargin = other->RightMargin;
}

// ---------------------------------------------------------------- stored column layout

namespace {

// The store named by the column size settings, written back when the operation ends (also
// when it fails); none when no key or section is named or the grid is being designed.
class TColumnLayoutStore {
public:
    // When it returns early, no store is created and the object tests as false. Read and Write use
    // the store without checking, so every caller has to test the object first.
    explicit TColumnLayoutStore(TPlusStringGrid& grid)
    {
        TColumnSize* settings = grid.ColumnSize();
        if (settings->Key.empty() || settings->Section.empty() || grid.HasState(csDesigning))
            return;
        section_ = settings->Section;
        // Key is a file name in one case and a registry key in the other. Both classes are used
        // through their common base, so the rest of the code does not depend on the location.
        if (settings->Location == clIniFile)
            ini_ = std::make_unique<TMemIniFile>(settings->Key);
        else
            ini_ = std::make_unique<TRegIniFile>(settings->Key);
    }
    // Writing back belongs here so that it happens on every way out of the calling method. The
    // error is swallowed because an exception leaving a destructor would end the program.
    ~TColumnLayoutStore()
    {
        if (ini_) {
            try {
                ini_->UpdateFile();
            } catch (...) {
                // a store that cannot be written back keeps its old values
            }
        }
    }
    explicit operator bool() const { return ini_ != nullptr; }
    int Read(const String& name, int def) { return ini_->ReadInteger(section_, name, def); }
    void Write(const String& name, int value) { ini_->WriteInteger(section_, name, value); }

private:
    // Null means that there is no store to work with.
    std::unique_ptr<TCustomIniFile> ini_;
    String section_;
};

// Reading and writing must build the same names: prefix Col and index 3 give Col3.
String ValueName(const char* prefix, int index) { return prefix + std::to_string(index); }

} // namespace

void TPlusStringGrid::StoreColumnWidths()
{
    TColumnLayoutStore store(*this);
    if (!store)
        return;
    // The widths go into the store object here and are written back when it goes out of scope at
    // the end of the method.
    for (int c = 0; c < ColCount(); ++c)
        store.Write(ValueName("Col", c), ColWidths(c));
}

void TPlusStringGrid::RestoreColumnWidths()
{
    TColumnLayoutStore store(*this);
    if (!store)
        return;
    for (int c = 0; c < ColCount(); ++c) {
        // The current width serves as the default, so a column without a stored value keeps its
        // width. Equal widths are not set again, which saves the work that follows a width change.
        const int width = store.Read(ValueName("Col", c), ColWidths(c));
        if (width != ColWidths(c))
            SetColWidths(c, width);
    }
}

void TPlusStringGrid::StoreColumnOrder()
{
    TColumnLayoutStore store(*this);
    if (!store)
        return;
    // Entry i of the order list goes under index i; RestoreColumnOrder depends on the sequence as
    // well as on the values.
    for (int i = 0; i < st_->columnOrder_->Count(); ++i)
        store.Write(ValueName("Pos", i), st_->columnOrder_->GetItem(i));
}

// Reads the whole stored order and checks it before anything in the grid is touched, so a damaged
// or outdated one leaves the columns as they are. After that it unhides, moves and hides again.
void TPlusStringGrid::RestoreColumnOrder()
{
    TColumnLayoutStore store(*this);
    if (!store || store.Read("Pos0", -1) == -1)
        return;
    // Hidden columns have entries too, so they are counted in.
    const int n = ColCount() + HiddenColCount;
    std::vector<int> stored;
    for (int i = 0; i < n; ++i) {
        const int value = store.Read(ValueName("Pos", i), -1);
        if (value != -1)
            stored.push_back(value);
    }
    // the stored positions must name every column once; anything else would move columns
    // out of the grid
    std::vector<int> inverse(size_t(n), -1);
    // Turns "which column stands at place k" into "at which place column i belongs", the form
    // ApplyColumnOrder works with. Stored 2, 0, 1 becomes 1, 2, 0.
    for (size_t k = 0; k < stored.size(); ++k)
        if (stored[k] >= 0 && stored[k] < n && inverse[size_t(stored[k])] == -1)
            inverse[size_t(stored[k])] = int(k);
    // A missing entry makes the count too small. A duplicate such as 0, 0, 1 has the right count
    // but leaves the place of column 2 at -1, and the order is rejected.
    if (int(stored.size()) != n || std::count(inverse.begin(), inverse.end(), -1) > 0)
        return;
    // Remembered before everything is unhidden, because the hidden state is lost after that.
    std::vector<int> hidden;
    st_->columnOrder_->Clear();
    for (int i = 0; i < n; ++i) {
        if (IsColumnHidden(i))
            hidden.push_back(i);
        st_->columnOrder_->Add(inverse[size_t(i)]);
    }
    UnhideAllColumns();
    if (st_->columnOrder_->Count() > 0)
        ApplyColumnOrder();
    for (int c : hidden)
        HideColumn(c);
    // ApplyColumnOrder leaves the list sorted as 0, 1, 2 and so on. The stored sequence is put
    // back so that the next StoreColumnOrder writes the order now on screen.
    st_->columnOrder_->Clear();
    for (int value : stored)
        st_->columnOrder_->Add(value);
}

void TPlusStringGrid::ResetColumnOrder()
{
    // Makes every entry equal to its own place, which stands for the order the columns have at the
    // moment.
    st_->columnOrder_->Clear();
    for (int c = 0; c < ColCount(); ++c)
        st_->columnOrder_->Add(c);
}

void TPlusStringGrid::ApplyColumnOrder()
{
    // All columns must be visible, so that a place in the list and a column index in the grid mean
    // the same thing. This also lets ColCount() cover the hidden ones.
    UnhideAllColumns();
    if (st_->columnOrder_->Count() == 0) {
        ResetColumnOrder();
        return;
    }
    // passes move every column whose entry names an earlier place there, with its entry, until
    // a pass moves nothing (a permutation ends sorted; the pass limit guards any other list)
    const int n = std::min(st_->columnOrder_->Count(), ColCount());
    for (int pass = 0; pass <= n * n; ++pass) {
        bool moved = false;
        for (int i = 0; i < n; ++i) {
            const int to = st_->columnOrder_->GetItem(i);
            // An entry that points to its own place or further right is left alone; it is pushed
            // right when later columns move in before it. With 2, 0, 1 the first pass moves place
            // 1 to 0, giving 0, 2, 1, then place 2 to 1, giving 0, 1, 2.
            if (to < 0 || to >= i)
                continue;
            MoveColumn(i, to);
            // The list goes through the same move as the grid's columns. If the two drifted apart,
            // the following entries would be applied to the wrong columns.
            st_->columnOrder_->Delete(i);
            st_->columnOrder_->Insert(to, to);
            moved = true;
        }
        if (!moved)
            break;
    }
}

void TPlusStringGrid::StoreInitialColWidths()
{
    // Cleared first, so a repeated call replaces the earlier record instead of adding to it. The
    // grid's width is kept with the column widths so that both describe the same moment.
    st_->initialColWidths_->Clear();
    for (int c = 0; c < ColCount(); ++c)
        st_->initialColWidths_->Add(ColWidths(c));
    InitialGridWidth = Width();
}
