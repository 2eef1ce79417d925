// The main window's transfer and picture wiring: the NoxFile and NoxPic buttons send through the
// program's transfer endpoint (taking only the requested user's profile), the file-offer prompt
// answers once and the start word then receives, picture frames reach the picture area, and the
// File menu loads and saves the picture.
#include "wiring_support.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QTcpSocket>

#include "chat/PictureFiles.h"
#include "chat/QueryForm.h"
#include "chat/ServiceForm.h"
#include "chat/core/Pictures.h"
#include "platform/core/ansi.h"
#include "shared/dialogs_test_support.h"

using namespace nox;
using namespace nox::testing;

namespace {

QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

class WiringTransfer : public WiringFixture {
protected:
    void SetUp() override
    {
        WiringFixture::SetUp();
        TransferListenAddress = QStringLiteral("127.0.0.1");
        TransferPort = FreeLoopbackPort();
        FileDialogFolder = BaseFolder;
        connectChat();
        feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
    }
    void TearDown() override
    {
        WiringFixture::TearDown();
        TransferListenAddress.clear();
        TransferPort = 2088;
    }
    QString discussion() const { return form->TextReceive->Text(); }
};

} // namespace

TEST_F(WiringTransfer, NoxFileOffersTheChosenFileToTheSelectedUser)
{
    ASSERT_TRUE(writeBytes(path("send.txt"), "hello"));
    selectRows({1});
    ASSERT_TRUE(form->ComWhois->isEnabled());

    StepRunner steps(form);
    bool done = false, offThen = false, carolShown = true;
    steps.then([] { return true; }, [&] {
        AnswerNextFileDialog(form, "send.txt");
        QTest::mouseClick(form->ComWhois, Qt::LeftButton);
        done = true;
    });
    steps.then([&] { return host.payloads("NOX_PROF").size() == 1; }, [&] {
        // Only bob's reply addresses the transfer; carol's is neither taken nor shown.
        feed("NOX_PROF", ProfileReplyFor("carol", "carol@z.org"));
        carolShown = ProfileWindowIfLoaded() && ProfileWindowIfLoaded()->isVisible();
        feed("NOX_PROF", ProfileReplyFor("bob", "bob@y.org"));
    });
    steps.then([&] { return host.payloads("NOX_QFIL").size() == 1; }, [&] {
        offThen = !form->ComWhois->isEnabled();
        selectRows({1, 2}); // two users when the transfer ends
        feed("NOX_OFIL", "alice~!NO");
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }, 10));
    EXPECT_EQ(host.payloads("NOX_PROF"), QStringList{"bob"});
    EXPECT_EQ(host.payloads("NOX_QFIL"), QStringList{"bob~!alice~!send.txt~!5~!"});
    EXPECT_FALSE(carolShown);
    EXPECT_TRUE(offThen);
    EXPECT_TRUE(discussion().contains("Request For Permission To Transfer File Was Refused."));
    EXPECT_FALSE(TheTransfer()->TransferActive());
    // The clean-up: NoxFile and NoxPic only for exactly one user.
    EXPECT_FALSE(form->ComWhois->isEnabled());
    EXPECT_FALSE(form->ComUpload->isEnabled());
}

TEST_F(WiringTransfer, TheCleanUpEnablesNoxFileAndNoxPicForOneOtherUserOnly)
{
    const struct {
        QList<int> rows;
        bool on;
    } cases[] = {{{1}, true}, {{0}, false}, {{1, 2}, false}, {{}, false}};
    for (const auto &c : cases) {
        selectRows(c.rows);
        form->RestoreTransferButtons();
        EXPECT_EQ(form->ComWhois->isEnabled(), c.on) << c.rows.size();
        EXPECT_EQ(form->ComUpload->isEnabled(), c.on) << c.rows.size();
    }
}

TEST_F(WiringTransfer, AnOfferAcceptedInThePromptIsAnsweredOnceAndReceived)
{
    feed("NOX_QFIL", "alice~!bob~!data.bin~!5~!");
    QueryForm *prompt = OpenQueryWindow();
    ASSERT_TRUE(prompt);
    AnswerNextFileDialog(form, "data.bin");
    prompt->ComAccept_Click();
    ASSERT_TRUE(host.waitFor("NOX_OFIL"));
    Pause(0.2);
    EXPECT_EQ(host.payloads("NOX_OFIL"), QStringList{"bob~!OK"}); // one answer only

    feed("NOX_SFIL", "alice~!bob~!data.bin~!5~!");
    ASSERT_TRUE(TheTransfer()->TransferActive());
    EXPECT_FALSE(form->ComWhois->isEnabled());
    ASSERT_EQ(TheTransfer()->listeningPort(), TransferPort);
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, quint16(TransferPort));
    ASSERT_TRUE(sender.waitForConnected(3000));
    sender.write("12345");
    ASSERT_TRUE(host.waitFor("NOX_EFIL"));
    EXPECT_TRUE(WaitUntil([] { return !TheTransfer()->TransferActive(); }, 3));
    EXPECT_EQ(readBytes(path("download/data.bin")), QByteArray("12345"));
    EXPECT_TRUE(discussion().contains("has been saved as"));
}

TEST_F(WiringTransfer, PictureFramesReachThePictureAreaCentredAndLightTheStrip)
{
    ShowRoomStrip();
    ASSERT_TRUE(RoomStrip());
    const QByteArray small = encode(sample(30, 12), "bmp");
    form->chatClient().receive(BuildPictureFrame("NOX_UPIC", "~!1~!7~!" + fromAnsi(small)));
    EXPECT_EQ(form->picNoxImage().size(), QSize(30, 12));
    EXPECT_EQ(form->PicNox->size(), QSize(30, 12));
    EXPECT_EQ(form->PicNox->pos(), CentredPicturePosition(form->PicHolder->size(), QSize(30, 12)));
    EXPECT_EQ(readBytes(path("picsent.bmp")), small);
    EXPECT_EQ(RoomStrip()->MainShape1->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(RoomStrip()->MainShape2->palette().color(QPalette::Window), QColor(255, 255, 255));

    // Larger than the frame: centred with negative offsets, its middle shows.
    form->chatClient().receive(BuildPictureFrame("NOX_UPIC", "~!1~!7~!" + fromAnsi(encode(sample(400, 300), "bmp"))));
    EXPECT_LT(form->PicNox->x(), 0);
    EXPECT_LT(form->PicNox->y(), 0);
    CloseRoomStrip();
}

TEST_F(WiringTransfer, NoxPicSendsThePictureTheAreaShows)
{
    form->ShowInPicNox(sample(40, 25));
    selectRows({1});
    ASSERT_TRUE(form->ComUpload->isEnabled());
    WhenModal<frmform> noDialog([](frmform *d) { d->cmdCancel->click(); });

    StepRunner steps(form);
    bool done = false;
    steps.then([] { return true; }, [&] {
        QTest::mouseClick(form->ComUpload, Qt::LeftButton);
        done = true;
    });
    steps.then([&] { return host.payloads("NOX_PROF").size() == 1; },
               [&] { feed("NOX_PROF", ProfileReplyFor("bob", "bob@y.org")); });
    steps.then([&] { return host.payloads("NOX_QFIL").size() == 1; }, [&] { feed("NOX_OFIL", "alice~!NO"); });
    ASSERT_TRUE(WaitUntil([&] { return done; }, 10));
    EXPECT_EQ(noDialog.seen(), 0);
    const qint64 size = QFileInfo(path("noxpic.bmp")).size();
    ASSERT_GT(size, 0);
    EXPECT_EQ(host.payloads("NOX_QFIL"), QStringList{"bob~!alice~!noxpic.bmp~!" + QString::number(size) + "~!"});
    EXPECT_EQ(LoadReceivedPicture(path("noxpic.bmp")).size(), QSize(40, 25));
    EXPECT_EQ(PictureReady, 0);
    EXPECT_TRUE(form->ComUpload->isEnabled());
}

TEST_F(WiringTransfer, FileMenuLoadsAndSavesThePicture)
{
    ASSERT_TRUE(writeBytes(path("in.bmp"), encode(sample(20, 10), "bmp")));
    ASSERT_TRUE(writeBytes(path("fake.bmp"), encode(sample(20, 10), "png")));
    ASSERT_TRUE(form->MenuFileLoadPicture->isEnabled());
    ASSERT_TRUE(form->MenuFileSavePicture->isEnabled());

    QString caption;
    AnswerNextFileDialog(form, "in.bmp", nullptr, &caption);
    form->MenuFileLoadPicture->trigger();
    EXPECT_EQ(caption, "Load A Picture");
    EXPECT_EQ(form->picNoxImage().size(), QSize(20, 10));

    // Only bitmaps are taken; the picture stays.
    AnswerNextFileDialog(form, "fake.bmp");
    form->MenuFileLoadPicture->trigger();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith("NoxPic: The Picture Could Not Be Loaded"));
    EXPECT_EQ(form->picNoxImage().size(), QSize(20, 10));
    boxes.clear();

    AnswerNextFileDialog(form, "out.bmp", nullptr, &caption);
    form->MenuFileSavePicture->trigger();
    EXPECT_EQ(caption, "Save Current Picture As...");
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(LoadReceivedPicture(path("out.bmp")).size(), QSize(20, 10));

    // An existing file is replaced only after a Yes.
    ASSERT_TRUE(writeBytes(path("out.bmp"), "old"));
    boxes.answer(MsgResult::No);
    AnswerNextFileDialog(form, "out.bmp");
    form->MenuFileSavePicture->trigger();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_TRUE(boxes.calls()[0].text.endsWith("out.bmp already exists.  Overwrite it?"));
    EXPECT_EQ(readBytes(path("out.bmp")), QByteArray("old"));
    boxes.answer(MsgResult::Yes);
    AnswerNextFileDialog(form, "out.bmp");
    form->MenuFileSavePicture->trigger();
    EXPECT_EQ(LoadReceivedPicture(path("out.bmp")).size(), QSize(20, 10));
}
