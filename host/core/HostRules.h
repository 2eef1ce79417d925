#pragma once
// The host's decisions that need no socket: which deny entry refuses an address, whether the own
// profile is complete enough to host, what an out-of-date caller's tag is.
#include <QList>
#include <QString>
#include <optional>

#include "host/core/AccessLists.h"

namespace nox {

// A deny entry (trimmed) matches an address when
//  - it is a whole address (four groups, no trailing "."): the address equals it;
//  - otherwise, when shorter than the address: the address begins with it ("10.1.2." denies the
//    range, a blank entry denies every address);
//  - otherwise: the address equals it.
bool DenyEntryMatches(const QString &entryName, const QString &address);
// The first entry of the list that matches, or -1.
int FindDenyEntry(const QList<AccessEntry> &list, const QString &address);

// The first problem with the own profile that stops the host from starting (the message shown
// to the user), or nothing when e-mail, user name and password are all given.
std::optional<QString> OwnProfileProblem(const QString &email, const QString &userName, const QString &password);

// The tag of a caller speaking another version: the arrival up to and including its first ":"
// when that stands at position 1..13; nothing otherwise.
std::optional<QString> OtherVersionTag(const QString &arrival);

// The host window's title after a logon attempt counted `count` open connections.
QString HostUserCountTitle(int count);

// Whether a caller may log on under this (trimmed) name: not empty, and free of control and format
// characters (tabs and line ends among them) and of every space but the plain blank, so that no
// name can look like another one or break a log line.
bool IsAcceptableUserName(const QString &name);
// The form in which two user names are compared for "the same user": without any blanks. The
// file offer carries its sender's name this way, so the host's check of an offer and the duplicate
// gate agree on who is who.
QString UserNameKey(const QString &name);

// The longest frame a chat client takes in: its reassembly keeps at most this much of a frame.
inline constexpr qsizetype ReceiverFrameCap = 16000;
// Whether a chat client can take in every frame of `text` (one frame, or several written at
// once). Picture frames are read by their length field and are not bound by the cap.
bool FitsReceiver(const QString &text);
// The longest room name the host keeps; a longer one is cut to this.
inline constexpr qsizetype RoomNameCap = 100;

} // namespace nox
