// The commands of the peer file transfer, the main window's picture and the notes: offering a
// file to a user (the NoxFile button and the file dialog), answering an offer, the transfer
// window, loading the picture (through the picture dialog) and sending it or a sketch drawn on the
// sketch pad, leaving and checking notes.
//
// The sender's side of a transfer runs inside the button's handler, whose waits let everything
// else run: a command that waited itself would hold those waits up (the innermost wait must end
// first). So "offer" and "picture-send" only press the button and answer at once, and while the
// sender runs the harness asks with commands that answer at once ("transfer", "discussion",
// "file-size") until what it waits for shows.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "chat/MsgForm.h"
#include "chat/Notes.h"
#include "chat/NoxForm.h"
#include "chat/QueryForm.h"
#include "chat/TransferForm.h"
#include "chat/core/PeerTransfer.h"
#include "e2e/copy/Copy.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "shared/FileDialog.h"
#include "shared/InputForm.h"
#include "shared/core/Globals.h"
#include "sketch/NoxPicForm.h"
#include "sketch/PicViewForm.h"
#include "sketch/SketchCanvas.h"

namespace nox::e2e {

namespace {

QWidget *offerPrompt()
{
    QueryForm *q = OpenQueryWindow();
    return q && q->isVisible() ? q : nullptr;
}

// The sender's button press that still runs (its handler is on the stack).
int g_sendsRunning = 0;

// Answers the next file dialog with a path: opens its folder and types the name, then OK.
// An empty path cancels the dialog. *seen is set when a dialog was answered.
QPointer<QObject> answerFileDialog(const QString &path, std::shared_ptr<QString> problem,
                                   std::shared_ptr<bool> seen = nullptr)
{
    return Copy::whenVisible("nox::frmform", [path, problem, seen](QWidget *w) {
        auto *dialog = static_cast<frmform *>(w);
        if (seen)
            *seen = true;
        if (path.isEmpty()) {
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
            return;
        }
        const QFileInfo info(path);
        QString error;
        if (!dialog->dirDirs->setFolder(info.absolutePath(), &error)) {
            *problem = QStringLiteral("the file dialog cannot open %1: %2").arg(info.absolutePath(), error);
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
            return;
        }
        if (dialog->filFiles->folder() != dialog->dirDirs->folder())
            dialog->dirDirs_Change();
        dialog->txtFileName->clear();
        QTest::keyClicks(dialog->txtFileName, info.fileName());
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
    }, 10);
}

// Presses a button whose handler runs the sender, from the event loop, so that this command
// answers at once. The button must be usable now.
Reply pressForSending(QAbstractButton *button, const QString &what)
{
    if (!button)
        return Reply::Err(what + QStringLiteral(": no such button"));
    if (!button->isVisible())
        return Reply::Err(what + QStringLiteral(" is hidden"));
    if (!button->isEnabled())
        return Reply::Err(what + QStringLiteral(" is disabled"));
    QPointer<QAbstractButton> guard(button);
    // From a timer, not a posted call: see CommandPump in nox_copy_main.cpp.
    QTimer::singleShot(1, Qt::PreciseTimer, button, [guard] {
        ++g_sendsRunning;
        if (guard)
            QTest::mouseClick(guard, Qt::LeftButton);
        --g_sendsRunning;
    });
    return Reply::Ok();
}

// offer <path> <name>: selects the user, presses "NoxFile" and picks the file in the file dialog.
// Answers at once (see above); "transfer" tells when the sender is done.
Reply offer(Copy &copy, const CommandArgs &args)
{
    const QString path = args.word(1);
    if (path.isEmpty() || args.count() < 3)
        return Reply::Err(QStringLiteral("usage: offer <path> <name>"));
    if (g_sendsRunning)
        return Reply::Err(QStringLiteral("a send is still running"));
    const QString problem = copy.selectUsers(SplitNames(args.rest(2)));
    if (!problem.isEmpty())
        return Reply::Err(problem);
    answerFileDialog(path, std::make_shared<QString>());
    return pressForSending(copy.form()->ComWhois, QStringLiteral("NoxFile"));
}

// offer-prompt [seconds]: the question of the offer prompt once it shows.
Reply offerPromptText(Copy &, const CommandArgs &args)
{
    const double seconds = args.count() > 1 ? args.word(1).toDouble() : 10;
    if (!Copy::waitFor([] { return offerPrompt() != nullptr; }, seconds))
        return Reply::Err(QStringLiteral("no offer prompt"));
    return Reply::Ok(EscapeLine(static_cast<QueryForm *>(offerPrompt())->LabelQuery->text()));
}

// accept-file [target path]: "&Accept" on the offer prompt; the save dialog (when one comes: the
// sketch needs none) is answered with the target, by default with the name it proposes in the
// folder it opens. OK with the path the transfer will save to.
Reply acceptFile(Copy &copy, const CommandArgs &args)
{
    auto *prompt = static_cast<QueryForm *>(offerPrompt());
    if (!prompt)
        return Reply::Err(QStringLiteral("no offer prompt"));
    auto problem = std::make_shared<QString>();
    const QString target = args.word(1);
    QPointer<QObject> watch;
    if (target.isEmpty()) {
        watch = Copy::whenVisible("nox::frmform", [](QWidget *w) {
            QTest::mouseClick(static_cast<frmform *>(w)->cmdOk, Qt::LeftButton);
        }, 10);
    } else {
        watch = answerFileDialog(target, problem);
    }
    Reply r = copy.click(prompt->ComAccept, QStringLiteral("Accept"));
    Copy::stopWatch(watch);
    if (!r.ok)
        return r;
    if (!problem->isEmpty())
        return Reply::Err(*problem);
    const QString saveTo = TheTransfer()->acceptedTarget();
    if (saveTo.isEmpty())
        return Reply::Err(QStringLiteral("the offer was not accepted (no target); boxes: ")
                          + EscapeLine(copy.boxes().calls().isEmpty() ? QString() : copy.boxes().calls().last().text));
    return Reply::Ok(saveTo);
}

Reply declineFile(Copy &copy, const CommandArgs &)
{
    auto *prompt = static_cast<QueryForm *>(offerPrompt());
    if (!prompt)
        return Reply::Err(QStringLiteral("no offer prompt"));
    return copy.click(prompt->ComDecline, QStringLiteral("Decline"));
}

// transfer: the state of this copy's transfer, answered at once:
// "active=<0|1> sending=<0|1> receiving=<0|1> window=<0|1> written=<n> label1=<text> label2=<text>"
Reply transfer(Copy &, const CommandArgs &)
{
    PeerTransfer *t = TheTransfer();
    FtpForm *w = TransferWindow();
    const bool shown = w && w->isVisible();
    auto field = [](const QString &s) { return EscapeLine(s).replace(u' ', u'_'); };
    return Reply::Ok(QStringLiteral("active=%1 sending=%2 receiving=%3 window=%4 written=%5 label1=%6 label2=%7")
                         .arg(t->TransferActive() ? 1 : 0)
                         .arg(g_sendsRunning ? 1 : 0)
                         .arg(t->TransferActive() && t->TransferReceiving() ? 1 : 0)
                         .arg(shown ? 1 : 0)
                         .arg(t->bytesWritten())
                         .arg(shown ? field(w->Label1->text()) : QString(), shown ? field(w->Label2->text()) : QString()));
}

// transfer-cancel: "Cancel" in the transfer window (either side).
Reply transferCancel(Copy &copy, const CommandArgs &)
{
    FtpForm *w = TransferWindow();
    if (!w || !w->isVisible())
        return Reply::Err(QStringLiteral("no transfer window"));
    return copy.click(w->ComCancel, QStringLiteral("Cancel"));
}

// file-size <path>: the file's size in bytes, or ERR when there is no such file (answered at once).
Reply fileSize(Copy &, const CommandArgs &args)
{
    const QFileInfo info(args.rest(1));
    if (args.count() < 2 || !info.exists())
        return Reply::Err(QStringLiteral("no such file"));
    return Reply::Ok(QString::number(info.size()));
}

// wait-file <path> <bytes> <seconds>: OK once the file exists with that size.
Reply waitFile(Copy &, const CommandArgs &args)
{
    const QString path = args.word(1);
    bool sizeOk = false, secondsOk = false;
    const qint64 bytes = args.word(2).toLongLong(&sizeOk);
    const double seconds = args.word(3).toDouble(&secondsOk);
    if (path.isEmpty() || !sizeOk || !secondsOk)
        return Reply::Err(QStringLiteral("usage: wait-file <path> <bytes> <seconds>"));
    auto done = [&] {
        const QFileInfo info(path);
        return info.exists() && info.size() == bytes;
    };
    if (Copy::waitFor(done, seconds))
        return Reply::Ok();
    const QFileInfo info(path);
    return Reply::Err(info.exists() ? QStringLiteral("size %1").arg(info.size()) : QStringLiteral("no such file"));
}

// Chooses a menu item the way the user does; refuses an item the user could not choose.
Reply choose(QAction *item, const QString &what)
{
    if (!item)
        return Reply::Err(what + QStringLiteral(": no such menu item"));
    if (!item->isEnabled())
        return Reply::Err(what + QStringLiteral(" is disabled"));
    item->trigger();
    return Reply::Ok();
}

// picture: what the main window's picture area shows, "<width>x<height> <digest>", the digest
// being the MD5 of the picture's pixels in 32-bit RGB (so two copies can be compared).
QString pictureText(const QImage &shown)
{
    const QImage rgb = shown.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int y = 0; y < rgb.height(); ++y)
        md5.addData(QByteArrayView(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 4));
    return QStringLiteral("%1x%2 %3").arg(rgb.width()).arg(rgb.height()).arg(QString::fromLatin1(md5.result().toHex()));
}

Reply picture(Copy &copy, const CommandArgs &)
{
    const QPixmap shown = copy.form()->PicNox->pixmap();
    if (shown.isNull())
        return Reply::Err(QStringLiteral("no picture"));
    return Reply::Ok(pictureText(shown.toImage()));
}

// picture-file <path>: the same for a bitmap file (what the sender placed).
Reply pictureFile(Copy &, const CommandArgs &args)
{
    const QImage image(args.rest(1));
    if (image.isNull())
        return Reply::Err(QStringLiteral("not a picture"));
    return Reply::Ok(pictureText(image));
}

// Answers the next picture dialog with a path: opens its folder, types the name and OK.
QPointer<QObject> answerPictureDialog(const QString &path, std::shared_ptr<QString> problem,
                                      std::shared_ptr<bool> seen)
{
    return Copy::whenVisible("nox::PicViewForm", [path, problem, seen](QWidget *w) {
        auto *dialog = static_cast<PicViewForm *>(w);
        *seen = true;
        const QFileInfo info(path);
        QString error;
        if (!dialog->dirDirs->setFolder(info.absolutePath(), &error)) {
            *problem = QStringLiteral("the picture dialog cannot open %1: %2").arg(info.absolutePath(), error);
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
            return;
        }
        dialog->txtFileName->clear();
        QTest::keyClicks(dialog->txtFileName, info.fileName());
        QTest::mouseClick(dialog->cmdOk, Qt::LeftButton);
        if (dialog->isVisible()) {
            *problem = QStringLiteral("the picture dialog stayed open");
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        }
    }, 10);
}

// picture-load <path>: File menu "&Load NoxPic" and the picture dialog; OK with the picture shown.
Reply pictureLoad(Copy &copy, const CommandArgs &args)
{
    const QString path = args.word(1);
    if (path.isEmpty())
        return Reply::Err(QStringLiteral("usage: picture-load <path>"));
    auto problem = std::make_shared<QString>();
    auto seen = std::make_shared<bool>(false);
    QPointer<QObject> watch = answerPictureDialog(path, problem, seen);
    Reply r = choose(copy.form()->MenuFileLoadPicture, QStringLiteral("Load NoxPic"));
    Copy::stopWatch(watch);
    if (!r.ok)
        return r;
    if (!*seen)
        return Reply::Err(QStringLiteral("no picture dialog came up"));
    if (!problem->isEmpty())
        return Reply::Err(*problem + QStringLiteral("; boxes: ") +
                          EscapeLine(copy.boxes().calls().isEmpty() ? QString() : copy.boxes().calls().last().text));
    return picture(copy, CommandArgs(QStringLiteral("picture")));
}

// What the last sketch sent from this copy looked like ("<width>x<height> <digest>").
QString g_lastSketch;

// Presses "&NoxPic" for the users (answers at once, as "offer" does); when the sketch pad shows,
// draw(pad) runs and "&Send" is pressed.
Reply sendThroughSketchPad(Copy &copy, const QString &names, std::function<void(NoxPicForm *)> draw)
{
    if (g_sendsRunning)
        return Reply::Err(QStringLiteral("a send is still running"));
    const QString problem = copy.selectUsers(SplitNames(names));
    if (!problem.isEmpty())
        return Reply::Err(problem);
    g_lastSketch.clear();
    Copy::whenVisible("nox::NoxPicForm", [draw](QWidget *w) {
        auto *pad = static_cast<NoxPicForm *>(w);
        if (draw)
            draw(pad);
        g_lastSketch = pictureText(pad->drawing());
        QTest::mouseClick(pad->ComUpload, Qt::LeftButton);
    }, 15);
    return pressForSending(copy.form()->ComUpload, QStringLiteral("NoxPic"));
}

// picture-send <name>[,<name>...]: "&NoxPic" and "&Send" on the sketch pad as it opens (with the
// picture area's picture).
Reply pictureSend(Copy &copy, const CommandArgs &args)
{
    return sendThroughSketchPad(copy, args.rest(1), {});
}

// sketch-send <names> <tool> <fore> <back> <x1> <y1> <x2> <y2>: "&NoxPic", then on the sketch pad
// the palette's foreground (left button) and background (right button) colours, the tool from the
// toolbar ("Draw", "Line", "Rect", "FilledRect", "Elipse", "FilledElipse", "Paint"), a drag on the
// canvas from one point to the other, and "&Send". Answers at once; "sketch" tells what was sent.
Reply sketchSend(Copy &copy, const CommandArgs &args)
{
    bool ok = true;
    QList<int> n;
    for (int i = 3; i <= 8; ++i) {
        bool good = false;
        n << args.word(i).toInt(&good);
        ok = ok && good;
    }
    static const QStringList tools{"Draw", "Line", "Rect", "FilledRect", "Elipse", "FilledElipse", "Paint"};
    const int tool = int(tools.indexOf(args.word(2)));
    if (!ok || tool < 0 || n[0] < 0 || n[0] > 15 || n[1] < 0 || n[1] > 15)
        return Reply::Err(QStringLiteral("usage: sketch-send <names> <tool> <fore> <back> <x1> <y1> <x2> <y2>"));
    const ToolKind kinds[] = {ToolKind::Draw, ToolKind::Line, ToolKind::Rect, ToolKind::FilledRect,
                              ToolKind::Elipse, ToolKind::FilledElipse, ToolKind::Paint};
    const ToolKind kind = kinds[tool];
    return sendThroughSketchPad(copy, args.word(1), [kind, n](NoxPicForm *pad) {
        QTest::mouseClick(pad->PicPal[n[0]], Qt::LeftButton);
        QTest::mouseClick(pad->PicPal[n[1]], Qt::RightButton);
        QTest::mouseClick(pad->surface(), Qt::LeftButton, {}, NoxPicForm::ToolPoint(kind));
        QWidget *canvas = pad->Picture1;
        const QPoint from(n[2], n[3]), to(n[4], n[5]);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), canvas->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
    });
}

// sketch: what the last sketch sent through the sketch pad looked like (as "picture" answers).
Reply lastSketch(Copy &, const CommandArgs &)
{
    if (g_lastSketch.isEmpty())
        return Reply::Err(QStringLiteral("no sketch was sent"));
    return Reply::Ok(g_lastSketch);
}

MsgForm *notesWindow()
{
    MsgForm *w = TheMsgForm();
    return w && w->isVisible() ? w : nullptr;
}

// note <email> <subject> | <text>: Tools "Send &A NoxNote...", the recipient picked in the
// prompt, subject and text typed into the notes window, "&Send". OK once the window closed (the
// name server took the note); a window that stays (the note was refused) is cancelled after a
// while and the boxes shown meanwhile are the answer.
Reply note(Copy &copy, const CommandArgs &args)
{
    const QString email = args.word(1);
    const QString rest = args.rest(2);
    const qsizetype bar = rest.indexOf(QStringLiteral(" | "));
    if (email.isEmpty() || bar < 0)
        return Reply::Err(QStringLiteral("usage: note <email> <subject> | <text>"));
    const QString subject = rest.left(bar);
    const QString text = rest.mid(bar + 3);
    auto problem = std::make_shared<QString>();
    auto composed = std::make_shared<bool>(false);
    const qsizetype boxesBefore = copy.boxes().calls().size();
    QPointer<QObject> promptWatch = Copy::whenVisible("nox::InputForm", [email, problem](QWidget *w) {
        auto *prompt = static_cast<InputForm *>(w);
        const int index = prompt->TextHostName->findText(email, Qt::MatchExactly);
        if (index < 0) {
            *problem = QStringLiteral("the prompt does not offer %1 (use \"book\" first)").arg(email);
            QTest::mouseClick(prompt->Command1, Qt::LeftButton);
            return;
        }
        prompt->TextHostName->setCurrentIndex(index);
        QTest::mouseClick(prompt->ComOkay, Qt::LeftButton);
    }, 5);
    QPointer<QObject> formWatch = Copy::whenVisible("nox::MsgForm", [subject, text, problem, composed](QWidget *w) {
        auto *form = static_cast<MsgForm *>(w);
        *composed = true;
        if (!form->isComposing()) {
            *problem = QStringLiteral("the notes window opened on its read face");
            form->close();
            return;
        }
        QTest::keyClicks(form->TextSubject, subject);
        QTest::keyClicks(form->TextNote, text);
        QPointer<MsgForm> guard(form);
        // A refused note keeps the window open (with the note in it): give up on it in time, so
        // that the command answers.
        QTimer::singleShot(15000, form, [guard, problem] {
            if (guard && guard->isVisible()) {
                *problem = QStringLiteral("the notes window stayed open after Send");
                QTest::mouseClick(guard->ComCancel, Qt::LeftButton);
            }
        });
        QTest::mouseClick(form->ComOkay, Qt::LeftButton);
    }, 10);
    Reply r = choose(copy.form()->MenuWWWNoteSend, QStringLiteral("Send A NoxNote"));
    Copy::stopWatch(promptWatch);
    Copy::stopWatch(formWatch);
    if (!r.ok)
        return r;
    QStringList boxes;
    for (qsizetype i = boxesBefore; i < copy.boxes().calls().size(); ++i)
        boxes << copy.boxes().calls()[i].text;
    if (!problem->isEmpty())
        return Reply::Err(*problem + QStringLiteral("; boxes: ") + EscapeLine(boxes.join(u'\n')));
    if (!*composed)
        return Reply::Err(QStringLiteral("no notes window came up; boxes: ") + EscapeLine(boxes.join(u'\n')));
    return Reply::Ok(EscapeLine(boxes.join(u'\n')));
}

QString readFace(MsgForm *w)
{
    return EscapeLine(w->windowTitle() + u'\n' + w->TextMessage->toPlainText());
}

// check-notes [seconds]: "Nox&Notes"; OK with the caption and the note the notes window shows
// once its read face opened (ERR when none came, as when no note waits).
Reply checkNotes(Copy &copy, const CommandArgs &args)
{
    const double seconds = args.count() > 1 ? args.word(1).toDouble() : 10;
    Reply r = copy.click(copy.form()->Command4, QStringLiteral("NoxNotes"));
    if (!r.ok)
        return r;
    if (!Copy::waitFor([] { return notesWindow() && !notesWindow()->isComposing(); }, seconds))
        return Reply::Err(QStringLiteral("no notes window; status: ") + EscapeLine(copy.statusText().right(300)));
    return Reply::Ok(readFace(notesWindow()));
}

// note-next / note-close: the read face's "&Next" and "&Close".
Reply noteNext(Copy &copy, const CommandArgs &)
{
    MsgForm *w = notesWindow();
    if (!w)
        return Reply::Err(QStringLiteral("no notes window"));
    Reply r = copy.click(w->ComNext, QStringLiteral("Next"));
    return r.ok ? Reply::Ok(readFace(w)) : r;
}

Reply noteClose(Copy &copy, const CommandArgs &)
{
    MsgForm *w = notesWindow();
    if (!w)
        return Reply::Err(QStringLiteral("no notes window"));
    QPointer<MsgForm> guard(w);
    Reply r = copy.click(w->ComOkay, QStringLiteral("Close"));
    if (!r.ok)
        return r;
    return guard && guard->isVisible() ? Reply::Err(QStringLiteral("the notes window stayed open")) : Reply::Ok();
}

} // namespace

void AddTransferCommands(CommandTable &t)
{
    t.add("offer", "offer <path> <name>", offer);
    t.add("offer-prompt", "offer-prompt [seconds]", offerPromptText);
    t.add("accept-file", "accept-file [target path]", acceptFile);
    t.add("decline-file", "decline-file", declineFile);
    t.add("transfer", "transfer", transfer);
    t.add("transfer-cancel", "transfer-cancel", transferCancel);
    t.add("file-size", "file-size <path>", fileSize);
    t.add("wait-file", "wait-file <path> <bytes> <seconds>", waitFile);
    t.add("picture-load", "picture-load <path>", pictureLoad);
    t.add("picture-send", "picture-send <name>[,<name>...]", pictureSend);
    t.add("sketch-send", "sketch-send <names> <tool> <fore> <back> <x1> <y1> <x2> <y2>", sketchSend);
    t.add("sketch", "sketch", lastSketch);
    t.add("picture", "picture", picture);
    t.add("picture-file", "picture-file <path>", pictureFile);
    t.add("note", "note <email> <subject> | <text>", note);
    t.add("check-notes", "check-notes [seconds]", checkNotes);
    t.add("note-next", "note-next", noteNext);
    t.add("note-close", "note-close", noteClose);
}

} // namespace nox::e2e
