#pragma once
// The copy-progress window: how many rows a copy of detail records has scanned and copied.
// The copying routine creates it, shows it modal to the program while it works
// (ShowModalWhileBusy), sets the counts and frees it when the scan ends.
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"

#include <chrono>

class TfrmCopyProgress : public TForm {
public:
    explicit TfrmCopyProgress(TComponent* owner);

    TLabel* lblRecordsProcessed = nullptr; // "Records scanned:"
    TLabel* lblRecordsCopied = nullptr;    // "Records copied:"
    TEdit* edtRecordsProcessed = nullptr;
    TEdit* edtRecordsCopied = nullptr;

    // Writes a count into its edit as decimal digits. While the window shows, the pending paints
    // of every window are handled at the first count and then every few hundredths of a second
    // (no key or click is taken meanwhile), so the counts and the windows behind show while the
    // work runs in the caller.
    void ShowScanned(int count);
    void ShowCopied(int count);

    void FormCreate(TObject* Sender);

private:
    void PaintWhileBusy();
    bool painted_ = false;
    std::chrono::steady_clock::time_point lastPaint_;
};
