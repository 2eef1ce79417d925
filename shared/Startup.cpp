#include "shared/Startup.h"

#include <QApplication>

#include "platform/cursor.h"
#include "shared/InitialForm.h"

namespace nox {
int RunProgram(QApplication &app)
{
    // The splash settles the data folder when it is first activated and then hands over to
    // ContinueStartup; the busy pointer stays until the main window restores it.
    SetBusy(true);
    auto *splash = new InitialForm;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    return app.exec();
}
} // namespace nox
