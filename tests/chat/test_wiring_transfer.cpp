// The main window's transfer and picture wiring: the NoxFile and NoxPic buttons send through the
// program's transfer endpoint (taking only the requested user's profile), the file-offer prompt
// answers once and the start word then receives, picture frames reach the picture area, NoxPic
// sends what was drawn in the sketch pad, and the File menu loads and saves the picture through
// the picture dialog.
#include "wiring_support.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTcpSocket>

#include "chat/PictureFiles.h"
#include "chat/QueryForm.h"
#include "chat/ServiceForm.h"
#include "chat/core/Pictures.h"
#include "platform/core/ansi.h"
#include "shared/dialogs_test_support.h"
#include "platform/folderbrowser.h"
#include "sketch/NoxPicForm.h"
#include "sketch/SketchCanvas.h"
#include "sketch/PicViewForm.h"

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

// The format argument alone decides what the bytes are. A test can therefore store PNG data under
// a .bmp name and see whether the loader looks at the content or at the extension.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

// Each test starts with the chat connected as alice and three users listed. Row 0 is alice
// herself, row 1 is bob and row 2 is carol, which is what the numbers given to selectRows() mean.
class WiringTransfer : public WiringFixture {
protected:
    void SetUp() override
    {
        WiringFixture::SetUp();
        TransferListenAddress = QStringLiteral("127.0.0.1");
        // A port found free for this test keeps the transfer from colliding with another listener
        // on the machine.
        TransferPort = FreeLoopbackPort();
        FileDialogFolder = BaseFolder;
        connectChat();
        feed("NOX_LIST", "alice~!1~!bob~!1~!carol~!1~!");
    }
    void TearDown() override
    {
        WiringFixture::TearDown();
        // These settings outlive the fixture, so they are set back here, after the base class has
        // taken the main window down.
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

    // The click on the button returns only when the transfer has ended. The later steps therefore
    // run from the event loop inside that click, each one once its condition holds, and "done"
    // turns true last.
    StepRunner steps(form);
    // Each flag starts at the value that fails its check, so a step that never ran cannot pass
    // unnoticed.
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
        // The refusal ends the transfer and lets the click return. With two rows selected by then,
        // the clean-up has to leave both buttons off, although they were usable when the transfer
        // began.
        feed("NOX_OFIL", "alice~!NO");
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }, 10));
    EXPECT_EQ(host.payloads("NOX_PROF"), QStringList{"bob"});
    // The fields are receiver, sender, file name and size; "hello" has 5 bytes.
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
        // Only bob's row alone turns the buttons on. Alice's own row, two rows and an empty
        // selection all turn them off.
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
    // Accepting makes the program look up the offerer before it answers. This object supplies the
    // reply for bob and has to exist before ComAccept_Click() is called.
    OffererLookUpAnswer lookUp(host, [this](const QString &w, const QString &p) { feed(w, p); }, "bob");
    prompt->ComAccept_Click();
    ASSERT_TRUE(host.waitFor("NOX_OFIL"));
    // A second answer would arrive a little later, so the count is taken only after giving it time
    // to show up.
    Pause(0.2);
    EXPECT_EQ(host.payloads("NOX_OFIL"), QStringList{"bob~!OK"}); // one answer only

    // The start word repeats the fields of the accepted offer. Only after it does the program
    // listen on the transfer port, so the sender below cannot connect any earlier.
    feed("NOX_SFIL", "alice~!bob~!data.bin~!5~!");
    ASSERT_TRUE(TheTransfer()->TransferActive());
    EXPECT_FALSE(form->ComWhois->isEnabled());
    ASSERT_EQ(TheTransfer()->listeningPort(), TransferPort);
    QTcpSocket sender;
    sender.connectToHost(QHostAddress::LocalHost, quint16(TransferPort));
    ASSERT_TRUE(sender.waitForConnected(3000));
    // Five bytes are exactly the size the offer announced, which completes the file and makes the
    // receiver send NOX_EFIL without waiting for more data.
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
    // The picture's bytes travel as text behind the leading fields, one character for each byte.
    // The file compared below must equal the original bytes, so this conversion may not lose or
    // change any of them.
    form->chatClient().receive(BuildPictureFrame("NOX_UPIC", "~!1~!7~!" + fromAnsi(small)));
    EXPECT_EQ(form->picNoxImage().size(), QSize(30, 12));
    EXPECT_EQ(form->PicNox->size(), QSize(30, 12));
    EXPECT_EQ(form->PicNox->pos(), CentredPicturePosition(form->PicHolder->size(), QSize(30, 12)));
    EXPECT_EQ(readBytes(path("picsent.bmp")), small);
    EXPECT_EQ(RoomStrip()->MainShape1->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(RoomStrip()->MainShape2->palette().color(QPalette::Window), QColor(255, 255, 255));

    // Larger than the frame: centred with negative offsets, its middle shows.
    form->chatClient().receive(BuildPictureFrame("NOX_UPIC", "~!1~!7~!" + fromAnsi(encode(sample(400, 300), "bmp"))));
    // A picture wider and higher than its holder gets a position left of and above the holder's
    // origin, so both coordinates drop below zero.
    EXPECT_LT(form->PicNox->x(), 0);
    EXPECT_LT(form->PicNox->y(), 0);
    CloseRoomStrip();
}

TEST_F(WiringTransfer, NoxPicDrawsInTheSketchPadAndSendsASnapshotOfIt)
{
    form->ShowInPicNox(sample(40, 25));
    selectRows({1});
    ASSERT_TRUE(form->ComUpload->isEnabled());
    // This dialog is not expected at all. If it did appear, the handler would cancel it so that
    // the test does not hang, and the count checked at the end would show it.
    WhenModal<frmform> noDialog([](frmform *d) { d->cmdCancel->click(); });
    bool padWasModal = false, mainWasDisabled = false;
    QImage sketch;
    // The pad opens inside the click on NoxPic and blocks it, so everything about the open pad is
    // checked in this handler. Clicking its send button closes it and lets the transfer go on to
    // the profile request.
    WhenModal<NoxPicForm> pad([&](NoxPicForm *p) {
        padWasModal = p->isModal() || p->windowModality() != Qt::NonModal;
        mainWasDisabled = !form->isEnabled();
        EXPECT_EQ(PicSendMode, 1);
        EXPECT_TRUE(p->ComUpload->isVisible());
        QTest::mouseClick(p->Picture1, Qt::LeftButton, {}, QPoint(5, 5)); // a dot
        sketch = p->drawing();
        p->ComUpload->click();
    });

    StepRunner steps(form);
    bool done = false;
    qint64 sentSize = 0;
    QString sentFrom;
    steps.then([] { return true; }, [&] {
        QTest::mouseClick(form->ComUpload, Qt::LeftButton);
        done = true;
    });
    steps.then([&] { return host.payloads("NOX_PROF").size() == 1; },
               [&] { feed("NOX_PROF", ProfileReplyFor("bob", "bob@y.org")); });
    steps.then([&] { return host.payloads("NOX_QFIL").size() == 1; }, [&] {
        // A picture loaded meanwhile rewrites noxpic.bmp: what goes out stays the sketch.
        sentSize = QFileInfo(path("noxpic.bmp")).size();
        // A failed assertion in here leaves only this step, not the test. The refusal below would
        // then not be fed, and the wait for "done" would run out.
        ASSERT_TRUE(writeBytes(path("noxpic.bmp"), encode(sample(90, 70), "bmp")));
        sentFrom = TheTransfer()->IncomingFilePath();
        feed("NOX_OFIL", "alice~!NO");
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }, 15));
    EXPECT_EQ(pad.seen(), 1);
    EXPECT_TRUE(padWasModal);
    EXPECT_TRUE(mainWasDisabled);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(noDialog.seen(), 0);
    ASSERT_GT(sentSize, 0);
    EXPECT_EQ(host.payloads("NOX_QFIL"), QStringList{"bob~!alice~!noxpic.bmp~!" + QString::number(sentSize) + "~!"});
    // What is sent is a copy in another folder that keeps the name noxpic.bmp. The receiver sees
    // the usual name, while rewriting the original cannot change the data.
    EXPECT_NE(sentFrom, path("noxpic.bmp"));
    EXPECT_TRUE(sentFrom.endsWith("/noxpic.bmp"));
    EXPECT_EQ(PicSendMode, 0);
    EXPECT_EQ(PictureReady, 0);
    EXPECT_TRUE(form->ComUpload->isEnabled());
    // "Display" was not ticked: the picture area keeps its picture.
    EXPECT_EQ(form->picNoxImage().size(), QSize(40, 25));
    // The pad took over the size of the picture shown in the main window, 40 by 25, not its
    // default size.
    EXPECT_EQ(sketch.size(), QSize(40, 25));
}

TEST_F(WiringTransfer, NoxPicClosedWithoutSendSendsNothing)
{
    form->ShowInPicNox(sample(40, 25));
    selectRows({1});
    WhenModal<NoxPicForm> pad([](NoxPicForm *p) { p->ComClose->click(); });
    // The handler is called directly and returns once the pad has closed, so no step runner is
    // needed.
    form->ComUpload_Click();
    EXPECT_EQ(pad.seen(), 1);
    // Nothing is expected to be sent, so the test allows some time for a stray request to reach
    // the host before it looks.
    Pause(0.2);
    EXPECT_TRUE(host.payloads("NOX_PROF").isEmpty());
    EXPECT_TRUE(host.payloads("NOX_QFIL").isEmpty());
    EXPECT_EQ(PictureReady, 0);
    EXPECT_TRUE(form->isEnabled());
}

TEST_F(WiringTransfer, ToolsMenuOpensTheSketchPadAndItsPictureComesBack)
{
    form->ShowInPicNox(sample(30, 20));
    ASSERT_TRUE(form->MenuSystemNoxPic->isEnabled());
    // Unlike the NoxPic button, the menu item returns while the pad is still open. The test can
    // therefore work on the pad directly, while the main window stays disabled until the pad
    // closes.
    form->MenuSystemNoxPic->trigger();
    NoxPicForm *pad = SketchPadWindow();
    ASSERT_TRUE(pad);
    EXPECT_TRUE(pad->isVisible());
    EXPECT_FALSE(pad->ComUpload->isVisible());
    EXPECT_FALSE(form->isEnabled());
    pad->ComClear->click();
    pad->ComClose->click(); // "Display" is ticked
    EXPECT_TRUE(form->isEnabled());
    // Clearing also drops the 30 by 20 size: the picture that comes back is a white one of the
    // default size.
    EXPECT_EQ(form->picNoxImage().size(), QSize(DefaultPicWidth, DefaultPicHeight));
    EXPECT_EQ(form->picNoxImage().pixelColor(3, 3), QColor(255, 255, 255));
    // The pad is deleted from the event loop some time after it closes, hence the wait.
    EXPECT_TRUE(WaitUntil([] { return SketchPadWindow() == nullptr; }, 2));
}

TEST_F(WiringTransfer, FileMenuLoadsAndSavesThePictureThroughThePictureDialog)
{
    ASSERT_TRUE(writeBytes(path("in.bmp"), encode(sample(20, 10), "bmp")));
    ASSERT_TRUE(writeBytes(path("fake.bmp"), encode(sample(20, 10), "png")));
    ASSERT_TRUE(form->MenuFileLoadPicture->isEnabled());
    ASSERT_TRUE(form->MenuFileSavePicture->isEnabled());
    // Each dialog gets the name and OK; one that stays open is then cancelled.
    QStringList captions;
    int stayed = 0;
    // The handler lives as long as the returned pointer, so the caller has to keep it in a
    // variable while the dialog runs. The name is captured by value because the handler runs after
    // this call has returned.
    auto answer = [&](const QString &name) {
        return std::make_unique<WhenModal<PicViewForm>>([&captions, &stayed, this, name](PicViewForm *d) {
            captions << d->windowTitle();
            EXPECT_FALSE(form->isEnabled());
            d->dirDirs->setFolder(BaseFolder);
            d->dirDirs_Change();
            d->txtFileName->setText(name);
            d->cmdOk->click();
            // A dialog still visible after OK has turned the name down. It is counted and then
            // cancelled, since the menu action would otherwise never return.
            if (d->isVisible()) {
                ++stayed;
                d->cmdCancel->click();
            }
        });
    };

    auto a = answer("in.bmp");
    form->MenuFileLoadPicture->trigger();
    EXPECT_EQ(captions.value(0), "Load A Picture");
    EXPECT_EQ(form->picNoxImage().size(), QSize(20, 10));
    // Loading also writes noxpic.bmp, the file a later NoxPic transfer would take its name from.
    EXPECT_EQ(readBytes(path("noxpic.bmp")).isEmpty(), false);
    EXPECT_TRUE(form->isEnabled());

    // Only bitmaps are taken; the dialog says so and the picture stays.
    auto b = answer("fake.bmp");
    form->MenuFileLoadPicture->trigger();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "Invalid Image Or Image Format Not Supported.");
    EXPECT_EQ(stayed, 1);
    EXPECT_EQ(form->picNoxImage().size(), QSize(20, 10));
    EXPECT_TRUE(form->isEnabled());
    // The next checks count message boxes from zero again.
    boxes.clear();

    auto c = answer("out");
    form->MenuFileSavePicture->trigger();
    // Index 2 is the third dialog, after those for in.bmp and fake.bmp. The name "out" has no
    // extension, and the file is then read back as out.bmp, so saving adds it.
    EXPECT_EQ(captions.value(2), "Save Current Picture As...");
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_EQ(LoadReceivedPicture(path("out.bmp")).size(), QSize(20, 10));

    // An existing file is replaced only after an OK.
    ASSERT_TRUE(writeBytes(path("out.bmp"), "old"));
    // The answer has to be queued before the menu action, because the question appears while that
    // action is still running.
    boxes.answer(MsgResult::Cancel);
    auto d = answer("out.bmp");
    form->MenuFileSavePicture->trigger();
    ASSERT_EQ(boxes.calls().size(), 1);
    EXPECT_EQ(boxes.calls()[0].text, "File Exists. Do You Want To Overwrite It?");
    EXPECT_EQ(readBytes(path("out.bmp")), QByteArray("old"));
    // Declining the overwrite returns to the open dialog instead of ending it, so the count goes
    // from 1 to 2.
    EXPECT_EQ(stayed, 2);
    boxes.answer(MsgResult::OK);
    auto e = answer("out.bmp");
    form->MenuFileSavePicture->trigger();
    EXPECT_EQ(LoadReceivedPicture(path("out.bmp")).size(), QSize(20, 10));
    EXPECT_TRUE(form->isEnabled());
}

// The sketch pad and the picture dialog disable the main window while they are up; enabling it
// again must leave each menu-bar entry as the window had it: the Text menu as the composing mode
// says, the menus that the main controls switch as they were switched.
TEST_F(WiringTransfer, MenusKeepTheirStatesWhenThePadOrThePictureDialogGivesTheWindowBack)
{
    const QList<QMenu *> mainMenus = {form->MenuFileEdit, form->MenuWWW, form->MenuWeb, form->MenuAdvance};
    struct Opener {
        const char *what;
        std::function<void()> run;
    };
    const Opener openers[] = {
        {"the sketch pad from the Tools menu",
         [this] {
             form->MenuSystemNoxPic->trigger();
             ASSERT_TRUE(SketchPadWindow());
             EXPECT_FALSE(form->isEnabled());
             SketchPadWindow()->ComClose->click();
             EXPECT_TRUE(WaitUntil([] { return SketchPadWindow() == nullptr; }, 2));
         }},
        {"the sketch pad from NoxPic",
         [this] {
             selectRows({1});
             WhenModal<NoxPicForm> pad([](NoxPicForm *p) { p->ComClose->click(); });
             form->ComUpload_Click();
             EXPECT_EQ(pad.seen(), 1);
         }},
        {"the picture dialog, cancelled",
         [this] {
             WhenModal<PicViewForm> dialog([](PicViewForm *d) { d->cmdCancel->click(); });
             form->MenuFileLoadPicture->trigger();
             EXPECT_EQ(dialog.seen(), 1);
         }},
    };
    for (bool noxText : {false, true}) {
        if ((NoxTextOn != 0) != noxText)
            QTest::mouseClick(form->Command7[6], Qt::LeftButton);
        ASSERT_EQ(NoxTextOn != 0, noxText);
        for (bool controlsOn : {true, false}) {
            form->EnableMainControls(controlsOn);
            for (const Opener &o : openers) {
                o.run();
                const std::string where = std::string(o.what) + (noxText ? ", NoxText" : ", plain") +
                                          (controlsOn ? "" : ", main controls off");
                EXPECT_TRUE(form->isEnabled()) << where;
                EXPECT_EQ(form->MenuText->menuAction()->isEnabled(), noxText) << where;
                for (QMenu *m : mainMenus)
                    EXPECT_EQ(m->menuAction()->isEnabled(), controlsOn) << where << " " << m->objectName().toStdString();
            }
            form->EnableMainControls(true);
        }
    }
    QTest::mouseClick(form->Command7[6], Qt::LeftButton); // back to plain
    EXPECT_EQ(NoxTextOn, 0);
}

// The window opens with a picture of 127 x 103 pixels, whole inside its frame; the sketch pad
// draws at that size and pictures loaded through the picture dialog are fitted into it.
TEST_F(WiringTransfer, TheStartPictureSizeIsWhatThePadAndTheDialogWorkTo)
{
    const QSize start(127, 103);
    EXPECT_EQ(form->picNoxImage().size(), start);
    EXPECT_EQ(form->PicNox->size(), start);
    EXPECT_TRUE(form->PicHolder->rect().contains(form->PicNox->geometry()));
    EXPECT_EQ(QSize(DefaultPicWidth, DefaultPicHeight), start);
    // The rows below the picture stay clear of it and of each other.
    EXPECT_LE(form->PicHolder->geometry().bottom(), form->Label1->y());
    EXPECT_LE(form->Label1->geometry().bottom(), form->ComConnect->y());
    EXPECT_LE(form->ComConnect->geometry().bottom(), form->ComListUsers->y());
    EXPECT_LE(form->ComSM->geometry().bottom(), form->ListUsers->y());

    form->MenuSystemNoxPic->trigger();
    NoxPicForm *pad = SketchPadWindow();
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->drawing().size(), start);
    pad->ComClear->click();
    EXPECT_EQ(pad->drawing().size(), start);
    pad->ComClose->click();
    EXPECT_TRUE(WaitUntil([] { return SketchPadWindow() == nullptr; }, 2));

    ASSERT_TRUE(writeBytes(path("big.bmp"), encode(sample(381, 206), "bmp")));
    WhenModal<PicViewForm> dialog([](PicViewForm *d) {
        d->dirDirs->setFolder(BaseFolder);
        d->dirDirs_Change();
        d->txtFileName->setText("big.bmp");
        d->cmdOk->click();
    });
    form->MenuFileLoadPicture->trigger();
    EXPECT_EQ(dialog.seen(), 1);
    EXPECT_EQ(form->picNoxImage().size(), QSize(127, 68)); // 381 x 206 fitted into 127 x 103
}
