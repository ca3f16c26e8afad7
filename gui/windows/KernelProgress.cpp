/*
 * Reports how long the kernel has been running and gathers every wish to stop it in one flag,
 * stop_. Start resets the flag, the clock and the stall threshold, and must precede the first
 * StopRequested of a run. StopRequested is called repeatedly, refreshes the text, may put the
 * stall question and returns the flag. Cancel sets the flag directly, while Escape and the close
 * box go through a question first.
 */
#include "gui/windows/KernelProgress.h"

#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "CommonUnits/GeneralUnits/QuelmFileUtils.h"
#include "CommonUnits/GeneralUnits/TVersionInfo_Unit.h"
#include "platform/framework/Dialogs.h"
#include "platform/win/WinWindow.h"

namespace {

String KernelProgressTwoDigits(long long n)
{
    return (n < 10 ? "0" : "") + IntToStr(int(n));
}

// "12 s", "3 min 05 s", "2 h 07 min"
String KernelProgressDuration(long long seconds)
{
    if (seconds < 60)
        return IntToStr(int(seconds)) + " s";
    if (seconds < 3600)
        return IntToStr(int(seconds / 60)) + " min " + KernelProgressTwoDigits(seconds % 60) + " s";
    // Whole units are cut off, not rounded: 7620 s gives 7620 / 3600 = 2 and 127 % 60 = 7, so "2 h
    // 07 min". Likewise 185 s gives "3 min 05 s".
    return IntToStr(int(seconds / 3600)) + " h " + KernelProgressTwoDigits(seconds / 60 % 60) + " min";
}

} // namespace

TfrmKernelProgress::TfrmKernelProgress(TComponent* owner) : TForm(owner)
{
    SetName("frmKernelProgress");
    SetClientWidth(420);
    SetClientHeight(112);
    Position = poScreenCenter;
    SetBorderStyle(bsDialog);
    // Lets the form see Escape before the focused button does.
    KeyPreview = true;

    lblRun = new TLabel(this);
    lblRun->SetName("lblRun");
    lblRun->SetParent(this);
    lblRun->SetBounds(16, 16, 388, 17);
    lblElapsed = new TLabel(this);
    lblElapsed->SetName("lblElapsed");
    lblElapsed->SetParent(this);
    lblElapsed->SetBounds(16, 40, 388, 17);
    btnCancel = new TButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetCaption("Cancel");
    btnCancel->SetHint("Stop the calculation: the run is not calculated");
    btnCancel->ShowHint = true;
    btnCancel->SetBounds(420 - 16 - 75, 112 - 16 - 25, 75, 25);
    btnCancel->OnClick = [this](TObject*) { stop_ = true; };

    OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
        if (key == VK_ESCAPE) {
            key = 0;
            AskToStop();
        }
    };
    OnCloseQuery = [this](TObject*, bool& canClose) {
        canClose = false; // the window goes when the kernel has ended
        AskToStop();
    };
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
}

void TfrmKernelProgress::FormCreate(TObject*)
{
    SetCaption(Format("%s - Calculating", {GetApplicationTitle()}));
}

void TfrmKernelProgress::Start(int runId, const String& runName)
{
    runId_ = runId;
    stop_ = false;
    nextStallQuestion_ = KernelStallPeriod();
    // A steady clock keeps the elapsed time right when the system time is changed during a run.
    start_ = std::chrono::steady_clock::now();
    lblRun->SetCaption("Calculating run " + IntToStr(runId) + (runName.empty() ? String() : ": " + runName));
    lblElapsed->SetCaption("The model has just started.");
}

void TfrmKernelProgress::ModelEnded()
{
    lblElapsed->SetCaption("The model has ended.");
}

bool TfrmKernelProgress::StopRequested(unsigned idleMilliseconds)
{
    const auto running =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
    String text = "The model has been running for " + KernelProgressDuration(running) + ".";
    // Idle times under a minute are normal progress and stay unmentioned.
    if (idleMilliseconds >= 60000)
        text += " No change in its files for " + KernelProgressDuration(idleMilliseconds / 1000) + ".";
    // Several looks within one second give the same text, and skipping those avoids needless
    // repainting.
    if (lblElapsed->Caption() != text)
        lblElapsed->SetCaption(text);
    // The threshold moves on after a No: with a period of 600000 ms and a No at 600500 ms idle,
    // the next question waits for 1200500 ms.
    if (!stop_ && !asking_ && idleMilliseconds >= nextStallQuestion_) {
        const String program = ExtractFileName(GetKernelExeName());
        if (Ask("The model " + program + " calculating run " + IntToStr(runId_) + " has not changed its files for " +
                KernelProgressDuration(idleMilliseconds / 1000) +
                "; it may hang.\r\rStop the calculation? The run will not be calculated."))
            stop_ = true;
        else
            nextStallQuestion_ = idleMilliseconds + KernelStallPeriod();
    }
    return stop_;
}

void TfrmKernelProgress::AskToStop()
{
    if (stop_ || asking_)
        return;
    if (Ask("Stop the calculation of run " + IntToStr(runId_) + "? The run will not be calculated."))
        stop_ = true;
}

bool TfrmKernelProgress::Ask(const String& question)
{
    // The dialog keeps handling messages while it is open, so StopRequested or AskToStop can be
    // entered again. The flag stops them from stacking a second question on top.
    asking_ = true;
    const bool yes = MessageDlg(question, mtConfirmation, mbYesNo, 0) == mrYes;
    asking_ = false;
    return yes;
}
