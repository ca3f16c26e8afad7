/*
 * Builds a small fixed dialog entirely in code, two captions each with a disabled number box, and
 * keeps it readable while a long copy runs in the caller. Each count is written to its box at
 * once, but both counts share one throttled paint, so a caller may report record by record without
 * paying for a repaint each time.
 */
#include "CommonUnits/GeneralUnits/TfrmCopyProgress_Unit.h"

#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"


TfrmCopyProgress::TfrmCopyProgress(TComponent* owner) : TForm(owner)
{
    SetName("frmCopyProgress");
    SetBounds(0, 0, 315, 127);
    Position = poScreenCenter;
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons()); // no close box: the copy ends the window

    auto makeLabel = [this](const char* name, const char* text, int top) {
        auto* label = new TLabel(this);
        label->SetName(name);
        label->SetParent(this);
        label->SetCaption(text);
        label->SetBounds(16, top + 3, 110, 16);
        return label;
    };
    auto makeEdit = [this](const char* name, int top) {
        auto* edit = new TEdit(this);
        edit->SetName(name);
        edit->SetParent(this);
        edit->SetText("0");
        edit->SetEnabled(false);
        edit->SetBounds(132, top, 160, 22);
        return edit;
    };
    lblRecordsProcessed = makeLabel("lblRecordsProcessed", "Records scanned:", 28);
    edtRecordsProcessed = makeEdit("edtRecordsProcessed", 28);
    lblRecordsCopied = makeLabel("lblRecordsCopied", "Records copied:", 72);
    edtRecordsCopied = makeEdit("edtRecordsCopied", 72);

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

void TfrmCopyProgress::FormCreate(TObject*)
{
    SetCaption(Format("%s - Copy progress", {GetApplicationTitle()}));
}

void TfrmCopyProgress::ShowScanned(int count)
{
    edtRecordsProcessed->SetText(IntToStr(count));
    PaintWhileBusy();
}

void TfrmCopyProgress::ShowCopied(int count)
{
    edtRecordsCopied->SetText(IntToStr(count));
    PaintWhileBusy();
}

void TfrmCopyProgress::PaintWhileBusy()
{
    // a paint of the edit alone showed nothing: the window had not even been put on the screen,
    // and the windows behind it stayed as the copy had found them
    constexpr auto kInterval = std::chrono::milliseconds(40);
    // Returning before the time is noted matters: counts set while the window is hidden leave
    // painted_ false, so the first one after it shows is painted at once.
    if (!Visible() || !Application)
        return;
    const auto now = std::chrono::steady_clock::now();
    // After a paint at 0 ms, a count at 39 ms changes only the text and one at 40 ms paints again.
    // painted_ covers the first count, when lastPaint_ holds no real time yet.
    if (painted_ && now - lastPaint_ < kInterval)
        return;
    painted_ = true;
    lastPaint_ = now;
    Application->ProcessPaintMessages();
}
