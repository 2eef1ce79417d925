// The transfer window on the receiving side, driven offscreen while a real transfer runs.
#include <QPushButton>
#include <QTest>

#include "platform/msgbox.h"
#include "transfer_support.h"

using namespace nox;
using namespace nox::test;

class TransferWindowTest : public TransferPair {
protected:
    void SetUp() override
    {
        TransferPair::SetUp();
        // Needs the receiver that the base fixture has just created, hence the order.
        InstallTransferWindow(B.get());
    }
};

TEST_F(TransferWindowTest, ProgressBoxAndPercentage)
{
    FtpForm form(B.get());
    EXPECT_EQ(form.windowTitle(), "NoxFile Transfer");
    EXPECT_TRUE(form.Label1->text().isEmpty());
    form.DrawTransferProgress(1, 3);
    EXPECT_EQ(form.PicProgress->text(), "33%");
    EXPECT_DOUBLE_EQ(form.PicProgHolder->fraction(), 1.0 / 3.0);
    // Four billion does not fit into 32 signed bits, so both the text and the bar must calculate
    // with 64.
    form.DrawTransferProgress(4000000000LL, 4000000000LL);
    EXPECT_EQ(form.PicProgress->text(), "100%");
    EXPECT_DOUBLE_EQ(form.PicProgHolder->fraction(), 1.0);
}

TEST_F(TransferWindowTest, WindowFollowsTheTransferAndRefusesToCloseWhileDataFlows)
{
    MsgBoxScript boxes;
    const QByteArray data = randomBytes(3 * 1024 * 1024);
    const QString target = acceptInto("big.bin");
    QString label1;
    bool cancelVisible = false, stayedOpen = false, checked = false;
    // The sender's progress is used to look at the receiver's window, since it is called while
    // both ends are at work.
    A->hooks().drawProgress = [&](qint64 done, qint64) {
        FtpForm *w = TransferWindow();
        // Waits for 512 KB of the 3 MB, and for the window to exist, then looks once.
        if (checked || done < 512 * 1024 || !w)
            return;
        checked = true;
        label1 = w->Label1->text();
        cancelVisible = w->ComCancel->isVisible();
        // Closing must be refused while data flows. The window is fetched anew afterwards, because
        // a close that went through could have destroyed it.
        w->close();
        stayedOpen = TransferWindow() && TransferWindow()->isVisible();
    };
    A->SendFile({"Bob"}, makeFile("big.bin", data));
    ASSERT_TRUE(checked);
    EXPECT_EQ(label1, "Receiving big.bin\r\n From Ann's System");
    EXPECT_TRUE(cancelVisible);
    EXPECT_TRUE(stayedOpen);
    // The window goes away by itself when the transfer ends.
    EXPECT_TRUE(WaitUntil([] { return TransferWindow() == nullptr; }, 5));
    EXPECT_TRUE(readFile(target) == data);
    EXPECT_TRUE(boxes.calls().isEmpty());
}

TEST_F(TransferWindowTest, CancelButtonEndsBothSides)
{
    MsgBoxScript boxes;
    const QByteArray data = randomBytes(4 * 1024 * 1024);
    acceptInto("big.bin");
    bool clicked = false;
    A->hooks().drawProgress = [&](qint64 done, qint64) {
        FtpForm *w = TransferWindow();
        if (clicked || done < 256 * 1024 || !w)
            return;
        clicked = true;
        // The click lands inside the running SendFile, so the sender has to notice the receiver's
        // abort between two pieces.
        QTest::mouseClick(w->ComCancel, Qt::LeftButton);
    };
    const QString path = makeFile("big.bin", data);
    A->SendFile({"Bob"}, path);
    ASSERT_TRUE(clicked);
    // A cancelled transfer has to take its window down just like a finished one.
    EXPECT_TRUE(WaitUntil([] { return TransferWindow() == nullptr; }, 5));
    EXPECT_TRUE(discussionHas("Transfer of 'big.bin' failed."));
    EXPECT_TRUE(discussionHas("Transfer of '" + path + "' Failed."));
    EXPECT_FALSE(B->TransferActive());
    EXPECT_FALSE(A->TransferActive());
}
