#pragma once
// The file-transfer window of a web page's "ftp:" link, as the tests find and clear it.
#include <QApplication>

#include "chat/TransferForm.h"
#include "ftp/core/FtpLinkDownload.h"

namespace nox::testing {

// The open window of an "ftp:" link's fetch, or nullptr.
inline FtpForm *FtpLinkWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<FtpForm *>(w); t && t->linkDownload())
            return t;
    return nullptr;
}

// Breaks off every such fetch and closes its window (a test's tear-down).
inline void CloseFtpLinkWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<FtpForm *>(w); t && t->linkDownload()) {
            t->linkDownload()->cancel();
            t->close();
        }
}

} // namespace nox::testing
