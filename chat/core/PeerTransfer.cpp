#include "chat/core/PeerTransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QSaveFile>
#include <array>

#include "wire/core/ChatFrame.h"
#include "chat/core/NameServerClient.h"
#include "chat/core/ChatSender.h"
#include "platform/core/ansi.h"
#include "platform/core/basic.h"
#include "platform/core/controlerror.h"
#include "platform/core/wait.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

namespace {

const QString kSep = QStringLiteral("~!");
constexpr qint64 kProgressIntervalMs = 50; // the window is repainted at most this often
constexpr qint64 kYieldIntervalMs = 20;    // the sender lets the event loop run this often
constexpr qint64 kReadBlock = 1 << 20;     // the sender reads the file in blocks of about this size
constexpr qint64 kWriteBlock = 1 << 20;    // the receiver writes the file in blocks of about this size

QString tempPath()
{
    // One fixed name for all receives: startReceiving truncates what an earlier transfer left
    // there, and copyToTarget reads it back.
    return BaseFolder + QStringLiteral("download/downfile.nxl");
}

// toAnsi for bulk data: one table look-up per character instead of a search for the 32
// characters that Windows-1252 places at 0x80..0x9F. Every character the data channel carries
// came from a byte (fromAnsi), so each maps back to exactly that byte.
QByteArray dataBytes(QStringView text)
{
    static const std::array<char, 65536> table = [] {
        std::array<char, 65536> t{};
        for (int u = 0; u < 65536; ++u)
            t[std::size_t(u)] = toAnsiChar(QChar(char16_t(u)));
        return t;
    }();
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    const char16_t *src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = table[src[i]];
    return out;
}

QPointer<PeerTransfer> g_installed;
std::unique_ptr<PeerTransfer> g_default;

QString defaultLookUp(const QString &email, QString *address)
{
    // The look-up sends OwnProfile's Target; it is the recipient only for the request and is not
    // published, so the host's redirect text keeps naming the user the owner has called.
    const QString keep = OwnProfile.Target;
    OwnProfile.Target = email;
    QString text;
    DirectoryRequest(text, 0);
    OwnProfile.Target = keep;
    if (!text.isEmpty())
        return text;
    *address = LookedUpAddress;
    return {};
}

bool defaultNameServerBusy()
{
    NameServerClient *ns = TheNameServerClient();
    return ns && (ns->isBusy() || (ns->socket() && ns->socket()->isConnected()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

bool SameAddress(const QString &a, const QString &b)
{
    // Two IP addresses are compared by value, so different spellings of one address match, as does
    // an IPv4 address in its IPv6-mapped form. When either text is not an IP address the trimmed
    // texts are compared instead, and an empty one matches nothing, not even another empty one.
    const QHostAddress ha(a.trimmed()), hb(b.trimmed());
    if (ha.isNull() || hb.isNull())
        return !a.trimmed().isEmpty() && a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
    return ha.isEqual(hb, QHostAddress::ConvertV4MappedToIPv4);
}

QString BareTransferName(const QString &name)
{
    // Keeps what follows the last slash or backslash, whichever comes later: "pics\a.bmp" gives
    // "a.bmp". "pics/", ".." and names with control characters give an empty string, which callers
    // treat as unusable.
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString bare = name.mid(cut + 1);
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return {};
    for (QChar c : bare)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    return bare;
}

bool IsSketchName(const QString &name)
{
    return name == QLatin1String("noxpic.bmp");
}

FileOffer ParseFileOffer(const QString &payload)
{
    // The fields stand in the order in which sendTo writes them: recipient, offerer, file name,
    // size. Too few fields, an empty offerer, an unusable name or a size that is not a number
    // above 0 leave the offer invalid, and AcceptOffer then declines it.
    FileOffer o;
    const QStringList f = SplitFields(payload);
    if (f.size() < 4)
        return o;
    o.recipient = f.at(0);
    o.offerer = f.at(1);
    o.fileName = f.at(2);
    o.bareName = BareTransferName(o.fileName);
    bool ok = false;
    o.size = f.at(3).trimmed().toLongLong(&ok);
    if (!ok)
        o.size = 0;
    o.valid = !o.offerer.isEmpty() && !o.bareName.isEmpty() && o.size > 0;
    return o;
}

// Commas go in from the right: for 1234567 the first lands at index 4 (1234,567) and the next at
// index 1 (1,234,567). The sign is added last so that it is not counted as a digit. Zero gives an
// empty text, not "0".
QString GroupThousands(qint64 n)
{
    if (n == 0)
        return {};
    QString digits = QString::number(n < 0 ? -n : n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return n < 0 ? u'-' + digits : digits;
}

// The division cuts off, so 100% appears only when everything is done: 199 of 200 gives 99%.
// Counts outside 0 to total are pulled into that range first.
QString TransferPercentText(qint64 done, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("0%");
    // done x 100 stays far inside 64 bits for any file a disk holds.
    const qint64 pct = qBound<qint64>(0, done, total) * 100 / total;
    return QString::number(pct) + u'%';
}

QString TransferBanner(const QString &text)
{
    const QString stars(20, u'*');
    return CrLf + stars + CrLf + QStringLiteral("NOXFILE: ") + CrLf + text + CrLf + stars + CrLf;
}

// An installed endpoint wins; otherwise a default one is made on first use and kept. An installed
// endpoint that has been destroyed reads as null through the QPointer, so the default takes over
// again.
PeerTransfer *TheTransfer()
{
    if (g_installed)
        return g_installed;
    if (!g_default)
        g_default = std::make_unique<PeerTransfer>();
    return g_default.get();
}

void SetTheTransfer(PeerTransfer *transfer)
{
    g_installed = transfer;
}

// ---------------------------------------------------------------------------------------------
// The endpoint

PeerTransfer::PeerTransfer(QObject *parent) : QObject(parent)
{
    IPPort1.setSocketLayerOn(true);
    IPDaemon1.setSocketLayerOn(true);
    // Room for many pieces: the sender then waits for the socket far less often.
    IPPort1.setSendCap(1 << 20);
    // The first connection from the sender's address is the data connection; any other one is
    // closed at once. A few slots, so that one who races the sender cannot keep him out.
    IPDaemon1.setMaxConnections(4);
    // Turns socket events into the flags that the connection loop in sendTo waits on.
    // peerListening_ means connected to the receiver.
    connect(&IPPort1, &IPPort::Connected, this, [this](int code, const QString &) {
        if (code == 0)
            peerListening_ = true;
        else
            peerConnectFailed_ = true;
    });
    connect(&IPPort1, &IPPort::Disconnected, this, [this](int, const QString &) { peerListening_ = false; });
    connect(&IPDaemon1, &IPDaemon::Connected, this, &PeerTransfer::IPDaemon1_Connected);
    IPDaemon1.setRawData(true);
    connect(&IPDaemon1, &IPDaemon::BytesIn, this, &PeerTransfer::IPDaemon1_DataIn);
    connect(&IPDaemon1, &IPDaemon::Disconnected, this, &PeerTransfer::IPDaemon1_Disconnected);
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &PeerTransfer::idleTimedOut);
    acceptedExpiry_.setSingleShot(true);
    // When the timer started in AcceptOffer runs out, a later start word finds nothing accepted
    // and is ignored.
    connect(&acceptedExpiry_, &QTimer::timeout, this, [this] {
        accepted_ = FileOffer{};
        acceptedTarget_.clear();
    });
}

// The shared globals must not go on saying that a transfer or a profile wait is running once the
// endpoint is gone. The `nox::` prefix is needed because a member function hides the global
// TransferActive.
PeerTransfer::~PeerTransfer()
{
    if (isProgramEndpoint() && TransferActive())
        nox::TransferActive = 0;
    if (isProgramEndpoint() && profileForTransfer_ != 0) {
        nox::ProfileForTransfer = 0;
        nox::ProfileTransferUser.clear();
    }
}

int PeerTransfer::listeningPort() const
{
    return IPDaemon1.isListening() ? IPDaemon1.localPort() : 0;
}

void PeerTransfer::sendFrame(const QString &frame)
{
    if (hooks_.sendFrame)
        hooks_.sendFrame(frame);
    else
        SendChatMessage(frame);
}

void PeerTransfer::messageBox(const QString &text)
{
    // Nobody is left to read a box once the program is ending.
    if (abandoned_ || IsShuttingDown())
        return;
    if (hooks_.messageBox)
        hooks_.messageBox(text);
    else
        ShowStatus(QStringLiteral("NoxFile: ") + text + CrLf);
}

void PeerTransfer::pointer(bool busy)
{
    if (hooks_.pointer)
        hooks_.pointer(busy);
}

void PeerTransfer::label1(const QString &t)
{
    if (hooks_.setLabel1)
        hooks_.setLabel1(t);
}

void PeerTransfer::label2(const QString &t)
{
    if (hooks_.setLabel2)
        hooks_.setLabel2(t);
}

void PeerTransfer::progress(qint64 done, qint64 total, bool force)
{
    // Progress is shown when the percentage moves, and otherwise at most every few milliseconds:
    // a big file in small pieces would spend its time repainting.
    const qint64 pct = total > 0 ? qBound<qint64>(0, done, total) * 100 / total : 0;
    if (!force && pct == lastPercent_ && progressClock_.isValid() && progressClock_.elapsed() < kProgressIntervalMs)
        return;
    lastPercent_ = pct;
    progressClock_.start();
    if (hooks_.drawProgress)
        hooks_.drawProgress(done, total);
    label2(QStringLiteral("Transferred ") + Str(done) + QStringLiteral(" bytes of") + Str(total));
}

bool PeerTransfer::isProgramEndpoint() const
{
    // Several endpoints can exist, but the globals mirror just one: the installed endpoint, or the
    // default one when none is installed. For the others the transfer, answer and profile-wait
    // states stay in the member fields.
    return g_installed ? g_installed.data() == this : g_default.get() == this;
}

void PeerTransfer::setActive(bool on)
{
    active_ = on;
    if (isProgramEndpoint())
        nox::TransferActive = on ? 1 : 0;
}

// States: 0 nobody waits, 1 a profile was asked for, 2 it has come. HandleProfileReply moves 1 to
// 2, and the waits in sendTo and lookUpOfferer end when the state leaves 1.
void PeerTransfer::setProfileWait(int state, const QString &user)
{
    profileForTransfer_ = state;
    profileRequested_ = user;
    if (isProgramEndpoint()) {
        nox::ProfileForTransfer = int16_t(state);
        nox::ProfileTransferUser = user;
    }
}

QString PeerTransfer::ownName() const
{
    QString name = settings_.ownUserName.isEmpty() ? OwnProfile.UserName : settings_.ownUserName;
    name.remove(u' ');
    return name;
}

int PeerTransfer::listenPort() const
{
    // A negative setting means not set and gives the program-wide port; 0 counts as set and is
    // passed on as it is.
    return settings_.listenPort >= 0 ? settings_.listenPort : int(TransferPort);
}

int PeerTransfer::remotePort() const
{
    return settings_.remotePort >= 0 ? settings_.remotePort : int(TransferPort);
}

double PeerTransfer::idleSeconds() const
{
    return settings_.idleSeconds > 0 ? settings_.idleSeconds : qMax(1.0, double(TransferIdleSeconds));
}

// ---------------------------------------------------------------------------------------------
// The offer prompt's answers

bool PeerTransfer::RefuseOfferWhileBusy(const QString &payload)
{
    // sendingRun_ is tested as well because active_ drops between two recipients of one SendFile
    // call. A result of true means that the offer has been answered with NO.
    if (!active_ && !sendingRun_)
        return false;
    const QStringList f = SplitFields(payload);
    sendFrame(BuildFrame(QStringLiteral("NOX_OFIL"), f.value(1) + kSep + QStringLiteral("NO")));
    PromptBusy = 0;
    return true;
}

bool PeerTransfer::AcceptOffer(const FileOffer &offer, const QString &target)
{
    if (!offer.valid || target.trimmed().isEmpty() || active_ || sendingRun_) {
        DeclineOffer(offer);
        return false;
    }
    abandoned_ = false;
    // The data will come from the offerer's address, found the way the sender finds ours: his
    // profile's e-mail address, looked up at the name server. Without it no connection could be
    // told from a stranger's, so the offer is declined.
    QPointer<PeerTransfer> self(this);
    QString address;
    const QString failure = lookUpOfferer(offer.offerer, &address);
    if (!self)
        return false;
    if (!failure.isEmpty()) {
        messageBox(failure);
        DeclineOffer(offer);
        return false;
    }
    accepted_ = offer;
    acceptedTarget_ = target;
    acceptedAddress_ = address;
    acceptedExpiry_.start(int(settings_.acceptedSeconds * 1000));
    sendFrame(BuildFrame(QStringLiteral("NOX_OFIL"), offer.offerer + kSep + QStringLiteral("OK")));
    return true;
}

// Works in two steps: asks over the chat for the offerer's profile, then looks up the e-mail
// address found in it. HandleProfileReply fills recipientEmail_ and moves the state to 2; a state
// still at 1 after SendTimeout seconds means that no usable reply came.
QString PeerTransfer::lookUpOfferer(const QString &offerer, QString *address)
{
    QPointer<PeerTransfer> self(this);
    setProfileWait(1, offerer);
    recipientEmail_.clear();
    sendFrame(BuildFrame(QStringLiteral("NOX_PROF"), offerer));
    WaitUntil([&] { return !self || profileForTransfer_ != 1; }, double(SendTimeout));
    if (!self)
        return QStringLiteral("Couldn't Get User's Address.");
    const bool got = profileForTransfer_ == 2;
    setProfileWait(0, QString());
    const QString email = recipientEmail_;
    recipientEmail_.clear();
    if (!got || email.isEmpty())
        return QStringLiteral("Couldn't Get User's Address.");
    const QString text = hooks_.lookUpAddress ? hooks_.lookUpAddress(email, address) : defaultLookUp(email, address);
    if (!text.isEmpty())
        return text;
    if (address->trimmed().isEmpty())
        return QStringLiteral("Couldn't Get User's Address.");
    *address = address->trimmed();
    return {};
}

void PeerTransfer::DeclineOffer(const FileOffer &offer)
{
    sendFrame(BuildFrame(QStringLiteral("NOX_OFIL"), offer.offerer + kSep + QStringLiteral("NO")));
}

// ---------------------------------------------------------------------------------------------
// Chat words

void PeerTransfer::HandleFileAnswer(const QString &payload)
{
    const qsizetype sep = payload.indexOf(kSep);
    if (sep < 0)
        throw ControlError(SocketError::Other, QStringLiteral("bad answer")); // the receive error
    if (!awaitingAnswer_)
        return; // nobody asked: an answer out of turn changes nothing
    // Any text after the separator that contains OK is a yes (1), everything else a no (-1). 0
    // stays reserved for no answer yet, which sendTo reports as a time-out.
    offerAnswer_ = payload.mid(sep + 2).contains(QLatin1String("OK")) ? 1 : -1;
    if (isProgramEndpoint())
        FileOfferAnswer = int16_t(offerAnswer_);
}

bool PeerTransfer::HandleStartFile(const QString &payload)
{
    const QStringList f = SplitFields(payload);
    auto ignore = [](const QString &why) {
        ShowStatus(QStringLiteral("NoxFile: File Transfer Start Ignored - ") + why + CrLf);
        return false;
    };
    if (active_ || sendingRun_)
        return ignore(QStringLiteral("A Transfer Is Already In Progress."));
    if (!accepted_.valid)
        return ignore(QStringLiteral("No File Was Accepted."));
    if (f.size() < 4)
        return ignore(QStringLiteral("Bad Start Message."));
    bool ok = false;
    const qint64 size = f.at(3).trimmed().toLongLong(&ok);
    if (f.at(1) != accepted_.offerer || f.at(2) != accepted_.fileName || !ok || size != accepted_.size)
        return ignore(QStringLiteral("It Does Not Match The File Accepted."));

    // Taken once: the acceptance is used up.
    const FileOffer offer = accepted_;
    const QString target = acceptedTarget_;
    abandoned_ = false;
    dataAddress_ = acceptedAddress_;
    accepted_ = FileOffer{};
    acceptedTarget_.clear();
    acceptedAddress_.clear();
    acceptedExpiry_.stop();

    fileSender_ = offer.offerer;
    filePath_ = offer.bareName;
    fileSize_ = offer.size;
    fileTarget_ = target;
    abort_ = 0;
    confirmed_ = 0;
    receiving_ = true;
    finishing_ = false;
    written_ = 0;
    dataConnection_ = 0;
    setActive(true);
    if (hooks_.showWindow)
        hooks_.showWindow(true);
    if (hooks_.setNoxFileEnabled)
        hooks_.setNoxFileEnabled(false);
    const QString failure = startReceiving();
    if (!failure.isEmpty())
        failStart(failure);
    return failure.isEmpty();
}

void PeerTransfer::HandleEndFile(const QString &payload)
{
    // Counts only for a sender whose last piece has gone to the socket, and only when the peer
    // names the exact number of bytes sent.
    if (!active_ || receiving_ || !dataDone_)
        return; // a confirmation nobody waits for
    const QStringList f = SplitFields(payload);
    bool ok = false;
    const qint64 count = f.value(1).trimmed().toLongLong(&ok);
    if (!ok || count != fileSize_)
        return;
    confirmed_ = 1;
    // abort_ is set although this is the good ending, so sendTo has to look at confirmed_ before
    // abort_ when it chooses its banner.
    abort_ = 1;
}

void PeerTransfer::HandleAbortFile(const QString &)
{
    ShowStatus(QStringLiteral("NoxTalk: Transfer Aborted!") + CrLf);
    if (!active_ && !sendingRun_) {
        // The offerer gave up before starting: the acceptance is void.
        accepted_ = FileOffer{};
        acceptedTarget_.clear();
        acceptedExpiry_.stop();
        return;
    }
    // A value already there is kept: -1 marks an end that was dealt with on this side, 1 one
    // brought by a word from the peer.
    if (abort_ == 0)
        abort_ = 1;
    // Queued, so that listener and window are closed after the current chat word has been handled.
    // Once all bytes are confirmed the finish is already on its way, and the file is kept.
    if (receiving_ && !confirmed_)
        QMetaObject::invokeMethod(this, &PeerTransfer::finishReceive, Qt::QueuedConnection);
}

// Gives true only when the reply was used, that is, when a profile was asked for and this one
// belongs to the user in question. The e-mail address is its third field.
bool PeerTransfer::HandleProfileReply(const QString &payload)
{
    if (profileForTransfer_ != 1)
        return false;
    const QStringList f = SplitFields(payload);
    // Only the requested user's profile addresses the transfer. A file offer names its sender
    // without blanks, so names are compared without them.
    auto key = [](QString name) { return name.remove(u' '); };
    if (f.size() < 3 || key(f.at(0)) != key(profileRequested_))
        return false;
    recipientEmail_ = f.at(2).trimmed();
    setProfileWait(2, profileRequested_);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Sending

void PeerTransfer::SendFile(const QStringList &recipients, const QString &path)
{
    if (active_ || sendingRun_) {
        messageBox(QStringLiteral("A File Transfer Is Already In Progress."));
        return;
    }
    if (path.trimmed().isEmpty()) {
        cleanUp();
        return;
    }
    sendingRun_ = true;
    abandoned_ = false;
    QPointer<PeerTransfer> self(this);
    const QStringList list = recipients.isEmpty() ? QStringList{QString()} : recipients;
    for (const QString &recipient : list) {
        sendTo(recipient, path);
        if (!self)
            return;
        cleanUp();
        // Waits return at once while the program ends: the next run could only fail.
        if (abandoned_ || IsShuttingDown())
            break;
    }
    sendingRun_ = false;
}

void PeerTransfer::cleanUp()
{
    // Runs after each recipient whatever the outcome, which is why sendTo can return early without
    // resetting the pointer or active_.
    if (hooks_.restoreButtons)
        hooks_.restoreButtons();
    pointer(false);
    PictureReady = 0;
    setActive(false);
}

// Serves one recipient from start to end: profile, offer, answer, start word, address look-up,
// connection, data, confirmation. Each WaitUntil lets other events run, so the transfer can be
// cancelled or the endpoint destroyed meanwhile; that is why `self` is tested after it, before any
// member is used. Done means that the data stage was reached, not that the file arrived:
// `sendFinished` tells that, and runs that end earlier do not emit it.
PeerTransfer::SendResult PeerTransfer::sendTo(const QString &recipient, const QString &path)
{
    QPointer<PeerTransfer> self(this);
    auto closeWindow = [this] {
        if (hooks_.closeWindow)
            hooks_.closeWindow();
    };
    auto abortToPeer = [this] {
        // A sender that gives up after its start word tells the receiver, which stops listening.
        sendFrame(BuildFrame(QStringLiteral("NOX_AFIL"), fileSender_ + kSep));
    };

    ShowStatus(QStringLiteral("NoxFile: Initiating File Transfer...") + CrLf);
    setActive(true);
    receiving_ = false;
    dataDone_ = false;
    startSent_ = false;
    if (hooks_.setNoxFileEnabled)
        hooks_.setNoxFileEnabled(false);
    FocusChatInput();
    setProfileWait(1, recipient);
    recipientEmail_.clear();
    pointer(true);

    sendFrame(BuildFrame(QStringLiteral("NOX_PROF"), recipient));
    WaitUntil([&] { return !self || profileForTransfer_ != 1; }, double(SendTimeout));
    if (!self)
        return SendResult::Failed;
    if (profileForTransfer_ == 1) {
        setProfileWait(0, QString());
        messageBox(QStringLiteral("Couldn't Get User's Address."));
        return SendResult::Failed;
    }
    setProfileWait(0, QString());
    const QString email = recipientEmail_;
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    filePath_ = path;
    fileSender_ = recipient;

    const QFileInfo info(path);
    // A folder or a missing file counts as size 0 and is turned down before the other user is
    // asked.
    const qint64 size = info.isFile() ? info.size() : 0;
    if (size < 1) {
        messageBox(QStringLiteral("Invalid File. Zero Length!"));
        pointer(false);
        return SendResult::Failed;
    }
    if (fileName.contains(kSep) || fileName.contains(QLatin1String("~@")) || BareTransferName(fileName).isEmpty()) {
        // The chat frame cannot carry such a name as one field.
        messageBox(QStringLiteral("Invalid File Name. It Cannot Be Sent: ") + fileName);
        pointer(false);
        return SendResult::Failed;
    }
    fileSize_ = size;

    abort_ = 0;
    confirmed_ = 0;
    peerListening_ = false;
    peerConnectFailed_ = false;
    if (hooks_.showWindow)
        hooks_.showWindow(false);
    label1(QStringLiteral("Requesting Permission..."));

    offerAnswer_ = 0;
    if (isProgramEndpoint())
        FileOfferAnswer = 0;
    awaitingAnswer_ = true;
    const QString fields = recipient + kSep + ownName() + kSep + fileName + kSep + QString::number(size) + kSep;
    sendFrame(BuildFrame(QStringLiteral("NOX_QFIL"), fields));
    WaitUntil([&] { return !self || offerAnswer_ != 0 || abort_ != 0; }, settings_.answerSeconds);
    if (!self)
        return SendResult::Failed;
    const auto nsBusy = hooks_.nameServerBusy ? hooks_.nameServerBusy : std::function<bool()>(defaultNameServerBusy);
    // The address look-up further down needs the name-server connection, so the send first gives
    // that time to become free. awaitingAnswer_ is still set, so an answer that comes during this
    // wait counts too.
    WaitUntil([&] { return !self || abort_ != 0 || !nsBusy(); }, settings_.nameServerSeconds);
    if (!self)
        return SendResult::Failed;
    awaitingAnswer_ = false;
    const int answer = offerAnswer_;
    offerAnswer_ = 0;
    if (isProgramEndpoint())
        FileOfferAnswer = 0;

    if (abort_ != 0) {
        closeWindow();
        return SendResult::Failed;
    }
    if (answer == 0) {
        AppendDiscussion(TransferBanner(QStringLiteral("Request For Permission To Transfer File Timed Out.")));
        abort_ = -1;
        closeWindow();
        return SendResult::Failed;
    }
    if (answer < 0) {
        AppendDiscussion(TransferBanner(QStringLiteral("Request For Permission To Transfer File Was Refused.  A "
                                                       "Transfer May Already Be In Progress, Or The User's System "
                                                       "May Be Down.")));
        abort_ = -1;
        closeWindow();
        return SendResult::Failed;
    }

    // Repeats the fields of the offer, since HandleStartFile compares them with what was accepted.
    // The pause after it gives the receiver time to open his port, or to report with NOX_AFIL that
    // he could not.
    sendFrame(BuildFrame(QStringLiteral("NOX_SFIL"), fields));
    startSent_ = true;
    WaitUntil([&] { return !self || abort_ != 0; }, settings_.startPauseSeconds);
    if (!self)
        return SendResult::Failed;
    pointer(true);
    label1(QStringLiteral("Retrieving User's IP..."));
    if (abort_ != 0) { // cancelled here, or the receiver gave up: both have told the peer
        closeWindow();
        return SendResult::Failed;
    }

    QString address;
    const QString lookUpFailure =
        hooks_.lookUpAddress ? hooks_.lookUpAddress(email, &address) : defaultLookUp(email, &address);
    if (!self)
        return SendResult::Failed;
    // The receiver may be listening by now, so a failure is told to him with NOX_AFIL; otherwise
    // he would hold the port until his idle time ran out.
    if (!lookUpFailure.isEmpty() || address.trimmed().isEmpty()) {
        messageBox(lookUpFailure.isEmpty() ? QStringLiteral("Couldn't Get User's Address.") : lookUpFailure);
        abort_ = -1;
        abortToPeer();
        closeWindow();
        return SendResult::Failed;
    }

    label1(QStringLiteral("Connecting To User..."));
    bool refused = false;
    // Up to three tries. The first goes out without a pause; the others wait a third of
    // SendTimeout first, 10 seconds if it is 30. `refused` remembers how the latest try ended and
    // only selects the text of the message box.
    for (int attempt = 1; attempt <= 3 && abort_ == 0; ++attempt) {
        peerConnectFailed_ = false;
        IPPort1.setConnected(false);
        if (attempt == 1) {
            peerListening_ = false;
            WaitUntil([&] { return !self || !IPPort1.isConnected(); }, 1.0);
            if (!self)
                return SendResult::Failed;
        }
        try {
            IPPort1.setRemotePort(remotePort());
            IPPort1.setSendPieceSize(qMax<int>(512, TransferSendBuffer));
            IPPort1.setRemoteHost(address.trimmed());
        } catch (const ControlError &) {
            // A host or port that the socket will not take would fail again on the next try, so
            // this ends the loop, while a failed connect below goes on to the next attempt.
            refused = true;
            break;
        }
        if (attempt > 1) {
            WaitUntil([&] { return !self || abort_ != 0; }, double(SendTimeout / 3));
            if (!self)
                return SendResult::Failed;
        }
        try {
            IPPort1.setConnected(true);
        } catch (const ControlError &) {
            refused = true;
            continue;
        }
        WaitUntil([&] { return !self || peerListening_ || peerConnectFailed_ || abort_ != 0; }, double(SendTimeout));
        if (!self)
            return SendResult::Failed;
        if (peerListening_)
            break;
        refused = peerConnectFailed_;
    }
    if (!peerListening_) {
        // With abort_ already set, the user or the peer has ended the transfer: no message box
        // appears and the peer is not told again.
        const bool cancelled = abort_ != 0;
        if (!cancelled)
            messageBox(refused ? QStringLiteral("Sorry, The File Transfer Connection To ") + recipient +
                                     QStringLiteral(" Could Not Be Established. The User's System May Be Down.")
                               : QStringLiteral("Sorry, The File Transfer Connection To ") + recipient +
                                     QStringLiteral(" Timed Out."));
        IPPort1.setConnected(false);
        YieldOnce();
        if (!cancelled)
            abortToPeer();
        abort_ = -1;
        closeWindow();
        return SendResult::Failed;
    }

    if (hooks_.showCancel)
        hooks_.showCancel(true);
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    label1(QStringLiteral("Transferring ") + fileName + CrLf + QStringLiteral(" To ") + recipient +
           QStringLiteral("'s System"));
    fileSize_ = opened ? file.size() : size;
    pointer(false);
    bool failedHere = false;
    if (!opened) {
        messageBox(QStringLiteral("File Transfer Failed. ") + file.errorString());
        abort_ = -1;
        failedHere = true;
    } else {
        failedHere = !writeData(recipient, file, fileSize_);
    }
    if (!self)
        return SendResult::Failed;
    file.close();
    if (hooks_.showCancel)
        hooks_.showCancel(false);
    if (failedHere)
        abortToPeer();

    // That the socket took all bytes does not show that they arrived; NOX_EFIL from the receiver
    // does. The banners below stand for confirmed, ended without confirmation, and no word within
    // SendTimeout.
    if (abort_ == 0)
        WaitUntil([&] { return !self || confirmed_ != 0 || abort_ != 0; }, double(SendTimeout));
    if (!self)
        return SendResult::Failed;
    const bool ok = confirmed_ != 0;
    if (ok)
        AppendDiscussion(TransferBanner(QStringLiteral("Transfer of '") + filePath_ + QStringLiteral("' Succeeded.")));
    else if (abort_ != 0)
        AppendDiscussion(TransferBanner(QStringLiteral("Transfer of '") + filePath_ + QStringLiteral("' Failed.")));
    else
        AppendDiscussion(TransferBanner(QStringLiteral("Successful transfer of '") + filePath_ +
                                        QStringLiteral("' was not confirmed.")));
    IPPort1.setConnected(false);
    YieldOnce();
    if (!self)
        return SendResult::Failed;
    abort_ = -1;
    // With dataDone_ false again, HandleEndFile ignores a confirmation that comes late.
    dataDone_ = false;
    closeWindow();
    emit sendFinished(recipient, ok);
    return SendResult::Done;
}

bool PeerTransfer::writeData(const QString &recipient, QFile &file, qint64 size)
{
    QPointer<PeerTransfer> self(this);
    const qint64 piece = qMax(1, IPPort1.sendPieceSize());
    const double pieceSeconds = 8.0 * double(SendTimeout);
    bool failed = false;
    // The file is read in blocks of many pieces and each piece goes to the socket as it is: the
    // socket's buffer stays full, and the bytes are never turned into text on the way.
    const qint64 block = qMax<qint64>(piece, (kReadBlock / piece) * piece);
    QByteArray buffer;
    qsizetype at = 0;

    auto writePiece = [&](qint64 length) {
        if (at >= buffer.size()) {
            buffer = file.read(qMin(block, size - (file.pos())));
            at = 0;
        }
        const QByteArray bytes = buffer.mid(at, length);
        at += bytes.size();
        if (bytes.size() != length) {
            messageBox(QStringLiteral("File Transfer Failed. ") + file.errorString());
            abort_ = -1;
            failed = true;
            return;
        }
        // Cancel (or the peer's abort) ends a send that waits for a full socket at once.
        const ByteSendResult sent = SendBytesOnClientSocket(&IPPort1, bytes, pieceSeconds,
                                                            [&] { return !self || abort_ != 0; });
        const SendOutcome r = sent.outcome;
        QString error = sent.errorText;
        if (!self || r == SendOutcome::Sent)
            return;
        if (r == SendOutcome::Stopped) {
            if (abort_ == 0) {
                // The program is ending: the transfer cannot go on, and the peer is told.
                abort_ = -1;
                failed = true;
            }
            return;
        }
        if (r == SendOutcome::NotConnected)
            error = QStringLiteral("Socket is not connected");
        if (sent.lastErrorNumber == SocketError::WouldBlock)
            messageBox(QStringLiteral("File Transfer Timed Out. "));
        else
            messageBox(QStringLiteral("File Transfer Failed. ") + error + QStringLiteral(" User Closed The Connection."));
        abort_ = -1;
        failed = true;
    };

    QElapsedTimer yieldClock;
    yieldClock.start();
    progressClock_.invalidate();
    lastPercent_ = -1;
    qint64 sent = 0;
    while (sent + piece <= size && abort_ == 0) {
        writePiece(piece);
        if (!self)
            return false;
        if (failed)
            break;
        progress(sent, size, false);
        sent += piece;
        if (yieldClock.elapsed() >= kYieldIntervalMs) {
            // Keeps the window (Cancel among it) alive while the socket takes everything at once.
            YieldOnce();
            if (!self)
                return false;
            yieldClock.restart();
        }
    }
    if (abort_ == 0 && !failed) {
        if (size - sent > 0)
            writePiece(size - sent);
        if (!self)
            return false;
        if (!failed) {
            progress(size, size, true);
            label2(QStringLiteral("Transfer Complete."));
            dataDone_ = true;
        }
    }
    Q_UNUSED(recipient);
    return !failed;
}

void PeerTransfer::AbandonForExit()
{
    abandoned_ = true;
    accepted_ = FileOffer{};
    acceptedTarget_.clear();
    acceptedAddress_.clear();
    acceptedExpiry_.stop();
    if (!active_)
        return;
    if (abort_ == 0 && confirmed_ == 0)
        sendFrame(BuildFrame(QStringLiteral("NOX_AFIL"), fileSender_ + kSep));
    if (confirmed_ == 0)
        abort_ = -1;
    if (receiving_) {
        if (!finishing_)
            finishReceive();
        return;
    }
    // The receiver sees the data connection end as well; the send loop sees the abort.
    IPPort1.setConnected(false);
    if (hooks_.showCancel)
        hooks_.showCancel(false);
    if (hooks_.closeWindow)
        hooks_.closeWindow();
}

void PeerTransfer::Cancel()
{
    pointer(false);
    if (hooks_.showCancel)
        hooks_.showCancel(false);
    if (!active_)
        return;
    // The peer is told first; then abort_ ends the wait or loop that sendTo is in. A receiver has
    // no such loop, so its finish is queued instead.
    sendFrame(BuildFrame(QStringLiteral("NOX_AFIL"), fileSender_ + kSep));
    abort_ = -1;
    if (receiving_ && !finishing_)
        QMetaObject::invokeMethod(this, &PeerTransfer::finishReceive, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Receiving

QString PeerTransfer::startReceiving()
{
    if (fileTarget_.trimmed().isEmpty())
        return QStringLiteral("Can't Transfer. Bad File Name.");
    confirmed_ = 0;
    abort_ = 0;
    // Drops a listener or connection left over from before, so that address and port can be set
    // anew.
    stopListener();
    try {
        IPDaemon1.setLocalAddress(settings_.listenAddress.isEmpty() ? TransferListenAddress : settings_.listenAddress);
        IPDaemon1.setLocalPort(listenPort());
        // TransferReceiveBuffer stays a setting, but it is not forced on the socket: a fixed
        // buffer of the few kilobytes a 16-bit setting can hold turns off the system's own
        // sizing, and on a fast link the sender then stalls in zero-window probes for seconds.
        IPDaemon1.setReceiveSize(0);
        IPDaemon1.setListening(true);
    } catch (const ControlError &e) {
        stopListener();
        return QStringLiteral("Error: ") + e.text + QStringLiteral(".");
    }
    if (!WaitUntil([this] { return IPDaemon1.isListening(); }, 1.0))
        return QStringLiteral("Timed Out Waiting For Initialization.");
    label1(QStringLiteral("Receiving ") + filePath_ + CrLf + QStringLiteral(" From ") + fileSender_ +
           QStringLiteral("'s System"));
    if (hooks_.showCancel)
        hooks_.showCancel(true);

    QDir().mkpath(BaseFolder + QStringLiteral("download"));
    tempFile_.setFileName(tempPath());
    if (!tempFile_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString text = tempFile_.errorString();
        stopListener();
        return QStringLiteral("Error: ") + text + QStringLiteral(".");
    }
    progressClock_.invalidate();
    lastPercent_ = -1;
    // Started before anyone has connected, so it also covers a sender who never comes.
    idle_.start(int(idleSeconds() * 1000));
    return {};
}

void PeerTransfer::failStart(const QString &text)
{
    messageBox(text);
    stopListener();
    // The sender would otherwise wait for a port that never opens.
    sendFrame(BuildFrame(QStringLiteral("NOX_AFIL"), fileSender_ + kSep));
    abort_ = -1;
    finishReceive();
}

void PeerTransfer::stopListener()
{
    // Ending the listening leaves existing connections open, which IPDaemon1_Connected relies on,
    // so here they are closed one by one. Errors from the listener are ignored, as this also runs
    // when nothing was opened.
    for (int n = 1; n <= IPDaemon1.maxConnections(); ++n)
        if (IPDaemon1.isConnected(n))
            IPDaemon1.setConnected(n, false);
    try {
        IPDaemon1.setListening(false);
    } catch (const ControlError &) {
    }
}

void PeerTransfer::IPDaemon1_Connected(int n, int code, const QString &)
{
    // Connection numbers start at 1, so 0 in dataConnection_ means that none has been taken yet.
    if (!receiving_ || finishing_ || code != 0 || dataConnection_ != 0) {
        // Only the first connection after the start carries the file.
        IPDaemon1.setConnected(n, false);
        return;
    }
    const QString from = IPDaemon1.remoteHost(n);
    if (!SameAddress(from, dataAddress_)) {
        // Somebody else reached the port first: turned away, and the sender is still awaited.
        ShowStatus(QStringLiteral("NoxFile: Data Connection From ") + from + QStringLiteral(" Refused. It Is Not ")
                   + fileSender_ + QStringLiteral("'s Address.") + CrLf);
        IPDaemon1.setConnected(n, false);
        return;
    }
    dataConnection_ = n;
    try {
        IPDaemon1.setListening(false); // nobody else gets in
    } catch (const ControlError &) {
    }
    idle_.start(int(idleSeconds() * 1000));
}

void PeerTransfer::IPDaemon1_DataIn(int n, const QByteArray &arrived)
{
    if (!receiving_ || finishing_ || n != dataConnection_ || abort_ != 0 || confirmed_ != 0)
        return;
    idle_.start(int(idleSeconds() * 1000));
    // Counts only up to the announced size: with 900 of 1000 bytes in, an arrival of 250 adds 100
    // and the rest is dropped. written_ includes bytes still held in pendingWrite_.
    const qint64 room = fileSize_ - written_;
    const qint64 take = qMin<qint64>(room, arrived.size());
    if (take > 0) {
        // Arrivals are gathered and written in large blocks.
        pendingWrite_.append(arrived.constData(), take);
        written_ += take;
        // The last block is written whatever its size; otherwise the end of the file would still
        // be in memory when the confirmation goes out.
        if ((pendingWrite_.size() >= kWriteBlock || written_ >= fileSize_) && !writePending())
            return;
    }
    if (fileSize_ > 0)
        progress(written_, fileSize_, written_ >= fileSize_);
    if (written_ >= fileSize_) {
        // Everything announced is here; anything past it is not written.
        tempFile_.flush();
        // The confirmation says that all bytes arrived; the copy to the target follows in
        // finishReceive. That call is queued because it closes the very connection whose data
        // event is running.
        sendFrame(BuildFrame(QStringLiteral("NOX_EFIL"), fileSender_ + kSep + QString::number(fileSize_) + kSep));
        confirmed_ = 1;
        QMetaObject::invokeMethod(this, &PeerTransfer::finishReceive, Qt::QueuedConnection);
    }
}

bool PeerTransfer::writePending()
{
    // The buffer is emptied before the write, so the later call from finishReceive does not try
    // bytes again that have failed here.
    const QByteArray bytes = std::exchange(pendingWrite_, {});
    if (bytes.isEmpty() || tempFile_.write(bytes) == bytes.size())
        return true;
    messageBox(QStringLiteral("Error: ") + tempFile_.errorString() + QStringLiteral("."));
    sendFrame(BuildFrame(QStringLiteral("NOX_AFIL"), fileSender_ + kSep));
    abort_ = -1;
    QMetaObject::invokeMethod(this, &PeerTransfer::finishReceive, Qt::QueuedConnection);
    return false;
}

void PeerTransfer::IPDaemon1_Disconnected(int n, int, const QString &)
{
    if (!receiving_ || finishing_ || n != dataConnection_)
        return;
    pointer(false);
    // After the last byte or an abort the finish is already queued, so a close then changes
    // nothing.
    if (confirmed_ == 0 && abort_ == 0) {
        abort_ = -1; // the sender closed before all bytes arrived
        finishReceive();
    }
}

void PeerTransfer::idleTimedOut()
{
    // Fires both when the sender never connected and when data stopped, as the timer is started
    // anew by the data connection and by each arrival on it.
    if (!receiving_ || finishing_ || confirmed_ != 0)
        return;
    ShowStatus(QStringLiteral("NoxFile: No File Data Received For ") + QString::number(qint64(idleSeconds())) +
               QStringLiteral(" Seconds. Transfer Abandoned.") + CrLf);
    sendFrame(BuildFrame(QStringLiteral("NOX_AFIL"), fileSender_ + kSep));
    abort_ = -1;
    finishReceive();
}

QString PeerTransfer::copyToTarget()
{
    QFile source(tempPath());
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    // The size on disk is compared with the announced one, so a shortened temporary file is not
    // passed on as complete.
    if (source.size() != fileSize_)
        return QStringLiteral("the received data is incomplete");
    // Through a save file: a failed copy leaves whatever was at the target untouched.
    QSaveFile target(fileTarget_);
    if (!target.open(QIODevice::WriteOnly))
        return target.errorString();
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(1 << 20);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError)
            return source.errorString();
        if (target.write(buffer) != buffer.size())
            return target.errorString();
    }
    // Only the commit puts the new file in place; a return before it drops the partial copy.
    if (!target.commit())
        return target.errorString();
    return {};
}

void PeerTransfer::finishReceive()
{
    if (!receiving_ || finishing_)
        return;
    finishing_ = true;
    idle_.stop();
    stopListener();
    if (tempFile_.isOpen())
        writePending();
    pendingWrite_.clear();
    tempFile_.close();
    if (hooks_.showCancel)
        hooks_.showCancel(false);
    if (hooks_.closeWindow)
        hooks_.closeWindow();
    setActive(false);
    receiving_ = false;
    pointer(true);

    bool saved = false;
    if (confirmed_ != 0) {
        const QString failure = copyToTarget();
        if (failure.isEmpty()) {
            saved = true;
            // The saved file is the copy that counts; a full-size spare would only fill the disk.
            QFile::remove(tempPath());
            AppendDiscussion(TransferBanner(QStringLiteral("The file '") + filePath_ + QStringLiteral("' (") +
                                            GroupThousands(fileSize_) + QStringLiteral(" bytes) has been saved as '") +
                                            fileTarget_ + QStringLiteral(".")));
        } else {
            AppendDiscussion(TransferBanner(QStringLiteral("The file '") + filePath_ +
                                            QStringLiteral("' was received but could not be saved as '") +
                                            fileTarget_ + QStringLiteral("': ") + failure + QStringLiteral(".")));
        }
    } else {
        AppendDiscussion(TransferBanner(QStringLiteral("Transfer of '") + filePath_ + QStringLiteral("' failed.")));
        abort_ = -1;
        // What came of an abandoned file is of no use to anybody.
        QFile::remove(tempPath());
    }
    pointer(false);

    const QString name = filePath_;
    const QString target = fileTarget_;
    // The target is used once.
    fileTarget_.clear();
    dataConnection_ = 0;
    finishing_ = false;
    ViewerCommand.clear();
    QPointer<PeerTransfer> self(this);
    if (saved && !abandoned_) { // nothing is opened while the program ends
        if (IsSketchName(name)) {
            if (hooks_.showReceivedSketch)
                hooks_.showReceivedSketch(target);
        } else if (hooks_.openReceivedFile) {
            hooks_.openReceivedFile(name, target);
        }
    }
    if (!self)
        return;
    if (hooks_.restoreButtons)
        hooks_.restoreButtons();
    emit receiveFinished(saved);
}

} // namespace nox
