#pragma once
// Account passwords of the name server: stored only as salted, deliberately slow hashes
// (libsodium's password hashing, Argon2id at its interactive cost). Both calls take a noticeable
// fraction of a second and are meant to run off the thread that serves connections.
#include <QByteArray>

namespace nox::names {

// The self-describing hash string (algorithm, cost, salt and hash), or empty when libsodium could
// not work (out of memory).
QByteArray HashPassword(const QByteArray &password);

// Whether the password matches a hash made by HashPassword. A malformed hash never matches.
bool VerifyPassword(const QByteArray &hash, const QByteArray &password);

} // namespace nox::names
