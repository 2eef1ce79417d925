#pragma once
// Openers that cross from one tool window's folder into another's. The main window links every
// tool window and installs these when it sets up its launchers; a caller that finds one empty
// disables or skips what needs it. Windows inside one folder call each other directly.
#include <QString>
#include <functional>

namespace nox {

// Opens the mail composer without waiting, for the mail hand-over variables the caller has set
// (MailToAddress, MailSubjectHandOff, MailBodyHandOff, MailServerHandOff, OriginalMessageText).
inline std::function<void()> OpenComposerHook;

// Opens the composer for one addressee, as the chat's Email button, the address book and the
// browser's "mailto:" links do: MailToAddress := to, and the other hand-over variables are
// emptied, so nothing an earlier opener left behind (a subject, a forwarded text, the message
// answered, the mail window's server) reaches this mail. A composer that is already loaded only
// comes to the front: it reads no hand-over, and it may be a reply whose quoted message must
// stay. False, with nothing set, when no composer is linked.
bool OpenComposerFor(const QString &to);

// Opens the address book modally for an opener that hands over an address (the composer, the
// profile window): the opener sets AddressToAdd and AddressFormPrefill = 1 and sets the latter
// back to 0 afterwards. Returns when the address book has closed.
inline std::function<void()> OpenAddressBookModalHook;

// Opens the access-group editor (the names of address groups 1 to 5) modally, for the address
// book; returns when it has closed, and the caller reads AddressGroups afterwards.
inline std::function<void()> OpenGroupEditorHook;

// Opens the whois window for the domain in MailToAddress.
inline std::function<void()> OpenWhoisHook;

// Fetches the file an "ftp:" link names: an anonymous logon to FtpLinkHost with the own e-mail
// address as password, the file FtpLinkRemotePath into FtpLinkTarget, in the file-transfer window
// with its progress; clears FtpDownloadRunning when that window closes. Returns without waiting.
inline std::function<void()> StartFtpLinkDownloadHook;

} // namespace nox
