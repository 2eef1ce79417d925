// What follows the splash once the data folder is settled. The chat window is not part of this
// build yet, so the start-up ends with the session profile: the user is asked to complete it when
// a logon would lack something, and the splash then stays up as the About box until closed.
#include "shared/Startup.h"

#include <QApplication>

#include "platform/core/credentials.h"
#include "platform/cursor.h"
#include "platform/msgbox.h"
#include "shared/Dialogs.h"
#include "shared/InitialForm.h"
#include "shared/core/DataFolder.h"
#include "shared/core/Globals.h"
#include "shared/core/Procedures.h"

namespace nox {

void ContinueStartup()
{
    SetCredentialNoticeHandler([](const QString &line) { ShowStatus(line); });
    EnsureDataFolders();
    LoadSharedSettings();
    SetBusy(false);
    if (OwnProfileIncomplete()) {
        const MsgResult r = MsgBox(
            QStringLiteral("Welcome to NoxTalk!  Before connecting you'll need to enter your Email Address, a User "
                           "Name, and a Password into your Session Profile.  Do you want to do that now? "),
            MsgButtons::OKCancel, MsgIcon::Question, QStringLiteral("NoxConference"), MsgDefault::Second);
        if (r == MsgResult::OK) {
            DialogResult = 0;
            ShowProfileDialog();
        }
    }
    // Without the chat window there is nothing else to open: the splash becomes the About box so
    // the user can close the program.
    CloseSplash();
    ShowAboutBox();
    QApplication::quit();
}

} // namespace nox
