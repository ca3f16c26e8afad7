// The window shown while the kernel runs: Cancel stops at once; Escape and the close box ask
// first; a kernel without progress for the stall period is named in a question, asked again one
// period later when the answer was No.
#include "CommonUnits/GeneralUnits/tests/dm_fixture.h"

#include "CommonUnits/GeneralUnits/KernelRun_Unit.h"
#include "gui/windows/KernelProgress.h"

#include "platform/win/WinWindow.h"

#include <memory>

namespace {

class KernelProgressTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        SetKernelStallPeriod(60000);
        progress.reset(New<TfrmKernelProgress>(nullptr));
        progress->Start(7, "Maize");
    }
    void TearDown() override
    {
        progress.reset();
        SetKernelStallPeriod(0);
        DataModuleTest::TearDown();
    }
    std::unique_ptr<TfrmKernelProgress> progress;
};

} // namespace

TEST_F(KernelProgressTest, CancelStopsAtOnceEscapeAndTheCloseBoxAskFirst)
{
    EXPECT_EQ(progress->lblRun->Caption(), "Calculating run 7: Maize");
    EXPECT_FALSE(progress->StopRequested(0));
    progress->btnCancel->Click();
    EXPECT_TRUE(progress->StopRequested(0));
    EXPECT_EQ(boxes.Count(), 0);

    const String question = "Stop the calculation of run 7? The run will not be calculated.";
    progress->Start(7, "Maize");
    boxes.Answer("No");
    WORD escape = VK_ESCAPE;
    progress->OnKeyDown(progress.get(), escape, TShiftState());
    EXPECT_FALSE(progress->StopRequested(0));
    boxes.Answer("No");
    EXPECT_FALSE(progress->CloseQuery()) << "the window stays until the kernel has ended";
    EXPECT_FALSE(progress->StopRequested(0));
    boxes.Answer("Yes");
    progress->CloseQuery();
    EXPECT_TRUE(progress->StopRequested(0));
    ASSERT_EQ(boxes.Count(), 3);
    for (const auto& box : boxes.Boxes())
        EXPECT_EQ(box.Text, question);
}

TEST_F(KernelProgressTest, AKernelWithoutProgressIsNamedOncePerStallPeriod)
{
    EXPECT_FALSE(progress->StopRequested(59999));
    EXPECT_EQ(boxes.Count(), 0);
    boxes.Answer("No");
    EXPECT_FALSE(progress->StopRequested(60000));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "The model Quelmmodel calculating run 7 has not changed its files for 1 min 00 s; it "
                                 "may hang.\r\rStop the calculation? The run will not be calculated.");
    EXPECT_NE(progress->lblElapsed->Caption().find("No change in its files for 1 min 00 s."), String::npos);
    EXPECT_FALSE(progress->StopRequested(119999)); // not asked again within the next period
    EXPECT_EQ(boxes.Count(), 1);
    boxes.Answer("Yes");
    EXPECT_TRUE(progress->StopRequested(120000));
    EXPECT_EQ(boxes.Count(), 2);
    // a new run starts afresh
    progress->Start(8, String());
    EXPECT_FALSE(progress->StopRequested(1000));
    EXPECT_EQ(progress->lblRun->Caption(), "Calculating run 8");
}
