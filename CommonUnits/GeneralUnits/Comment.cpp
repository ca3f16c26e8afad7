#include "CommonUnits/GeneralUnits/Comment.h"

#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "CommonUnits/GeneralUnits/Utils_Format_Unit.h"

#include <algorithm>

namespace {
const char* const kCommentsField = "Comments";
}

TfrmComment::TfrmComment(TComponent* owner) : TForm(owner)
{
    SetName("frmComment");
    SetBounds(0, 0, 600, 250);
    Position = poScreenCenter;

    pnlButtons = new TPanel(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetHeight(41);
    pnlButtons->Align = alBottom;

    btnClose = new TButton(this);
    btnClose->SetName("btnClose");
    btnClose->SetParent(pnlButtons);
    btnClose->SetCaption("&Close");
    btnClose->SetDefault(true);
    btnClose->Cancel = true; // Escape closes the window too; the text stays in the record
    btnClose->SetBounds(0, 8, 75, 25);
    btnClose->OnClick = [this](TObject* sender) { btnCloseClick(sender); };

    mmComment = new TDBMemo(this);
    mmComment->SetName("mmComment");
    mmComment->SetParent(this);
    mmComment->Align = alClient;
    mmComment->SetDataField(kCommentsField);
    mmComment->OnChange = [this](TObject* sender) { mmCommentChange(sender); };
    // The memo takes Return and Tab for its text, but Escape means nothing to it: the key
    // closes the window through its cancel button, as from anywhere else in the window.
    mmComment->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
        if (key == VK_ESCAPE && shift.Empty() && btnClose->Cancel) {
            key = 0;
            btnClose->Click();
        }
    };

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    Realign();
    FormResize(this);
}

TfrmComment::~TfrmComment()
{
    mmComment->OnChange = nullptr;
    mmComment->SetDataSource(nullptr);
}

void TfrmComment::SetDataSource(TDataSource* source)
{
    if (source && source->DataSet() && source->DataSet()->Active())
        source->DataSet()->FieldByName(kCommentsField); // fails for a table without comments
    mmComment->SetDataSource(source);
}

TDataSource* TfrmComment::DataSource() const
{
    return mmComment->DataSource();
}

void TfrmComment::FormCreate(TObject*)
{
    SetCaption(Format("%s - Comment", {GetApplicationTitle()}));
}

void TfrmComment::FormActivate(TObject*)
{
    mmComment->SetFocus();
}

void TfrmComment::FormResize(TObject*)
{
    btnClose->SetLeft(pnlButtons->ClientWidth() - btnClose->Width() - 8);
}

void TfrmComment::btnCloseClick(TObject*)
{
    Close();
}

// A change typed or pasted by the user (the memo has put the record into edit already) is
// written into the field. No change cuts the comment's own text: of what a change puts in, as much
// is kept as the field has room for, and the rest of the comment stays (as an edit box at its limit
// takes a key or a paste), where cutting the whole text kept its beginning and dropped the rest
// unseen. A comment stored longer than the field's width (another program wrote it) is kept whole:
// it may be edited and stored at its length, but not made longer. The comment keeps every letter of
// the code page (the memo refuses others as they are typed).
void TfrmComment::mmCommentChange(TObject*)
{
    if (filtering_ || !mmComment->Modified())
        return;
    TField* field = mmComment->Field();
    if (field && field->Size() > 0) {
        const String before = field->AsString(); // the text last taken into the record
        const String typed = mmComment->Text();
        size_t limit = size_t(field->Size());
        TDataSet* records = field->DataSet();
        if (records->State() == dsEdit && records->RecIndex() >= 0)
            limit = std::max(limit, size_t(records->StoredRowValue(records->RecIndex(), field->Index()).toString().size()));
        if (typed.size() > limit && typed.size() > before.size()) {
            // the change: what stands between the beginning and the end the two texts share
            size_t head = 0;
            while (head < before.size() && head < typed.size() && before[head] == typed[head])
                ++head;
            size_t tail = 0;
            while (tail < before.size() - head && tail < typed.size() - head &&
                   before[before.size() - 1 - tail] == typed[typed.size() - 1 - tail])
                ++tail;
            const size_t room = limit > head + tail ? limit - head - tail : 0;
            const size_t put = std::min(room, typed.size() - head - tail);
            const String kept = typed.substr(0, head + put) + typed.substr(typed.size() - tail);
            filtering_ = true;
            try {
                mmComment->SetText(kept);
                mmComment->SetSelStart(int(head + put));
            } catch (...) {
                filtering_ = false;
                throw;
            }
            filtering_ = false;
            if (put < typed.size() - head - tail)
                MessageBeep(0);
            if (kept == before)
                return;
        }
    }
    mmComment->UpdateRecord();
}
