/*
 * Sets the addressee and empties the other mail hand-over variables before running the composer
 * hook, unless a composer is already open.
 */
#include "shared/ToolHooks.h"

#include "shared/core/Globals.h"

namespace nox {

bool OpenComposerFor(const QString &to)
{
    if (!OpenComposerHook)
        return false;
    if (!MessageFormOpen) {
        MailToAddress = to;
        MailSubjectHandOff.clear();
        MailBodyHandOff.clear();
        MailServerHandOff.clear();
        OriginalMessageText.clear();
    }
    OpenComposerHook();
    return true;
}

} // namespace nox
