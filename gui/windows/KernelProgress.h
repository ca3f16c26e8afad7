#pragma once
// The window that shows while the model kernel calculates a run: which run, for how long, and
// a Cancel button that ends the kernel. Escape and the close box ask first whether to stop the
// calculation. A kernel that has not changed its files for the stall period (KernelStallPeriod)
// is named in a question that offers to stop it; answered No, it is asked again after another
// such period.
//
// The calculation asks StopRequested after each look at the kernel (see RunKernel); the
// window never closes itself: the calculation hides it when the kernel has ended.
#include "platform/framework/Forms.h"
#include "platform/framework/StdCtrls.h"

#include <chrono>

class TfrmKernelProgress : public TForm {
public:
    explicit TfrmKernelProgress(TComponent* owner);
    String ClassName() const override { return "TfrmKernelProgress"; }

    TLabel* lblRun = nullptr;     // "Calculating run 3: <run name>"
    TLabel* lblElapsed = nullptr; // how long the model has been running, and since its last change
    TButton* btnCancel = nullptr; // "Cancel": ends the kernel at once

    // A new kernel run: the window shows it, with nothing asked or requested yet.
    void Start(int runId, const String& runName);
    // The run's kernel has ended; its outcome is being stored (the window stays up between the
    // runs of a calculation).
    void ModelEnded();
    // Whether the kernel is to be ended, given how long its files have not changed; updates the
    // texts and asks the stall question when its time has come.
    bool StopRequested(unsigned idleMilliseconds);

    // Whether a stop was requested since Start, also one answered after the kernel had ended.
    bool StopAsked() const { return stop_; }

    // The question of Escape and the close box: Yes requests the stop.
    void AskToStop();

    void FormCreate(TObject* sender);

private:
    bool Ask(const String& question);

    int runId_ = 0;
    bool stop_ = false;
    bool asking_ = false;
    unsigned nextStallQuestion_ = 0; // idle milliseconds at which the stall question comes
    std::chrono::steady_clock::time_point start_;
};
