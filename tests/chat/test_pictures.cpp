// Pictures from other users: frames taken apart, bitmaps only, bounded in size; picsent.bmp; the
// hand-off of the main window's picture to the transfer, and a sketch that arrives through it.
#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>

#include "chat/PictureFiles.h"
#include "wire/core/ChatFrame.h"
#include "chat/core/Pictures.h"
#include "platform/core/ansi.h"
#include "platform/msgbox.h"
#include "shared/core/Procedures.h"
#include "transfer_support.h"

using namespace nox;
using namespace nox::test;

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QImage sample(int w = 20, int h = 10)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    return image;
}

// A bitmap whose header claims another size (the pixel data is not there).
QByteArray bmpClaiming(qint32 width, qint32 height, quint16 bpp = 24, quint32 compression = 0)
{
    QByteArray b = encode(sample(4, 4), "bmp");
    auto *d = reinterpret_cast<uchar *>(b.data());
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(height, d + 22);
    qToLittleEndian<quint16>(bpp, d + 28);
    qToLittleEndian<quint32>(compression, d + 30);
    return b;
}

// The payload a host relays: length field, "~!", count, "~!", connection id, "~!", the bytes.
QString relayedPayload(const QByteArray &bitmap, const QString &word = "NOX_UPIC")
{
    const QString frame = BuildPictureFrame(word, "~!1~!7~!" + fromAnsi(bitmap));
    return frame.mid(TagLength + WordLength + 2, frame.size() - TagLength - WordLength - 2 - 4);
}

} // namespace

TEST(PictureDecode, BitmapsAreAcceptedOtherFormatsAndHugeSizesAreNot)
{
    QString error;
    const QImage ok = DecodeReceivedPicture(encode(sample(), "bmp"), &error);
    ASSERT_FALSE(ok.isNull()) << error.toStdString();
    EXPECT_EQ(ok.size(), QSize(20, 10));
    EXPECT_EQ(ok.pixel(0, 0), qRgb(255, 0, 0));

    struct Case {
        const char *what;
        QByteArray data;
    } refused[] = {
        {"png", encode(sample(), "png")},
        {"png renamed with a bitmap magic", "BM" + encode(sample(), "png")},
        {"too wide", bmpClaiming(5000, 10)},
        {"too tall", bmpClaiming(10, 4097)},
        {"too tall top-down", bmpClaiming(10, -5000)},
        {"zero width", bmpClaiming(0, 10)},
        {"odd depth", bmpClaiming(4, 4, 7)},
        {"embedded png", bmpClaiming(4, 4, 24, 5)},
        {"truncated", QByteArray("BM\x10\0\0\0", 6)},
        {"empty", QByteArray()},
    };
    for (const Case &c : refused) {
        error.clear();
        EXPECT_TRUE(DecodeReceivedPicture(c.data, &error).isNull()) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
    // The bound itself is accepted by the header check.
    BmpInfo info;
    EXPECT_TRUE(CheckBmpHeader(bmpClaiming(4096, -4096), &info, nullptr));
    EXPECT_EQ(info.height, 4096);
}

TEST(PictureFrames, PayloadIsTakenApartWhateverTheBytesHold)
{
    QByteArray bitmap = encode(sample(), "bmp");
    bitmap.append("~!~@~@tail"); // raw data may hold both markers
    const PicturePayload p = ParsePicturePayload(relayedPayload(bitmap));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.numberField, "1");
    EXPECT_EQ(p.connectionField, "7");
    EXPECT_TRUE(p.data == bitmap);

    for (const char *bad : {"", "0000000042", "0000000042~!1~!7", "000000004~!1~!7~!xx"})
        EXPECT_FALSE(ParsePicturePayload(QString::fromLatin1(bad)).ok) << bad;

    // The client-side frame: a correct length field and the names before the bytes.
    const QString frame = BuildPictureSendFrame("NOX_SPIC", {"Ann", "Bob"}, "BMxy");
    EXPECT_EQ(DeclaredPictureLength(frame), frame.size());
    EXPECT_TRUE(frame.endsWith("~!2~!Ann~!Bob~!BMxy~@~@"));

    EXPECT_EQ(CentredPicturePosition(QSize(127, 103), QSize(27, 3)), QPoint(50, 50));
    EXPECT_EQ(CentredPicturePosition(QSize(100, 100), QSize(300, 200)), QPoint(-100, -50));
}

class PictureArea : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QList<QImage> shown;
    int lights = 0;
    void SetUp() override
    {
        BaseFolder = dir.path() + "/";
        SetPictureAreaSink([this](const QImage &i) { shown << i; });
        SetRoomStripLightsSink([this] { ++lights; });
        PictureReady = 0;
        PicRecipients.clear();
        FileDialogPath.clear();
    }
    void TearDown() override
    {
        SetPictureAreaSink({});
        SetRoomStripLightsSink({});
        BaseFolder.clear();
        PictureReady = 0;
    }
};

TEST_F(PictureArea, UploadedPictureIsStoredShownAndLit)
{
    writeFile(BaseFolder + "picsent.bmp", QByteArray(5000, 'x')); // an older, longer picture
    const QByteArray bitmap = encode(sample(30, 12), "bmp");
    MsgBoxScript boxes;
    ReceivePicture(relayedPayload(bitmap), "NOX_UPIC");
    EXPECT_TRUE(boxes.calls().isEmpty());
    EXPECT_TRUE(readFile(BaseFolder + "picsent.bmp") == bitmap);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].size(), QSize(30, 12));
    EXPECT_EQ(lights, 1);

    // The other two words carry nothing the client uses.
    ReceivePicture(relayedPayload(bitmap, "NOX_SPIC"), "NOX_SPIC");
    ReceivePicture(relayedPayload(bitmap, "NOX_EPIC"), "NOX_EPIC");
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(PictureArea, InvalidPictureShowsTheMessageAndKeepsThePreviousOne)
{
    for (const QString &payload : {relayedPayload(encode(sample(), "png")), relayedPayload(bmpClaiming(9000, 9000)),
                                   QString("garbage")}) {
        MsgBoxScript boxes;
        ReceivePicture(payload, "NOX_UPIC");
        ASSERT_EQ(boxes.calls().size(), 1);
        EXPECT_EQ(boxes.calls()[0].text, "NoxPic: Received Invalid Image Or Image Format Not Supported.");
    }
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(lights, 0);
}

TEST_F(PictureArea, BadPicturesArrivingWhileTheBoxIsUpGoToTheStatusPane)
{
    QStringList status;
    SetStatusSink([&](const QString &t) { status << t; });
    MsgBoxScript boxes;
    int nested = 0;
    // While the box waits for the user, more bad pictures arrive (the box's loop runs the socket).
    boxes.onCall = [&](const MsgBoxCall &) {
        if (nested++ < 300)
            for (int i = 0; i < 300; ++i)
                ReceivePicture("garbage", "NOX_UPIC");
    };
    ReceivePicture("garbage", "NOX_UPIC");
    EXPECT_EQ(boxes.calls().size(), 1) << "one box, not one inside another";
    EXPECT_EQ(status.size(), 300);
    EXPECT_EQ(status.value(0), "NoxPic: Received Invalid Image Or Image Format Not Supported.\r\n");
    // With the box closed, the next bad picture has its box again.
    ReceivePicture("garbage", "NOX_UPIC");
    EXPECT_EQ(boxes.calls().size(), 2);
    SetStatusSink({});
}

TEST_F(PictureArea, AnyImageIsHandedOffAsABitmap)
{
    QImage argb(16, 8, QImage::Format_ARGB32_Premultiplied);
    argb.fill(qRgba(0, 255, 0, 128));
    ASSERT_TRUE(HandOffPictureForSending(argb, {"Ann", "Bob"}));
    EXPECT_EQ(FileDialogPath, BaseFolder + "noxpic.bmp");
    EXPECT_EQ(PicRecipients, "Ann~!Bob~!");
    EXPECT_EQ(PicRecipientList(), QStringList({"Ann", "Bob"}));
    EXPECT_EQ(PictureReady, 1);
    EXPECT_EQ(LoadReceivedPicture(FileDialogPath).size(), QSize(16, 8));

    PictureReady = 0;
    EXPECT_FALSE(HandOffPictureForSending(argb, {}));
    EXPECT_FALSE(HandOffPictureForSending(QImage(), {"Ann"}));
    EXPECT_EQ(PictureReady, 0);
}

// The sketch through the transfer: placed in A's picture, it reaches B's picture area.
class SketchTransfer : public TransferPair {
protected:
    QList<QImage> shown;
    void SetUp() override
    {
        TransferPair::SetUp();
        SetPictureAreaSink([this](const QImage &i) { shown << i; });
        B->hooks().showReceivedSketch = [](const QString &target) { ShowReceivedSketch(target); };
        // B's prompt answers as the real one does: the sketch needs no dialog.
        prompt = [](const FileOffer &o) { return ChooseOfferTarget(o, [] { return QString(); }); };
    }
    void TearDown() override
    {
        SetPictureAreaSink({});
        PictureReady = 0;
        TransferPair::TearDown();
    }
};

TEST_F(SketchTransfer, PictureInTheMainWindowReachesThePeersPictureArea)
{
    ASSERT_TRUE(HandOffPictureForSending(sample(40, 25), {"Bob"}));
    A->SendFile(PicRecipientList(), FileDialogPath);
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }, 5));
    EXPECT_EQ(shown[0].size(), QSize(40, 25));
    EXPECT_TRUE(QFile::exists(BaseFolder + "download/noxpic.bmp"));
    EXPECT_EQ(PictureReady, 0); // the sender's clean-up
}
