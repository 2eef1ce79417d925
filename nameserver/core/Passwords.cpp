/*
 * Turns a password into a self-contained hash string and checks a password against one; both entry
 * points first make sure libsodium is initialised and answer a failure with an empty result or
 * false.
 */
#include "nameserver/core/Passwords.h"

#include <sodium.h>

namespace nox::names {

namespace {

bool ready()
{
    // sodium_init gives 1 when the library was already set up, so only a negative value is a
    // failure.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QByteArray HashPassword(const QByteArray &password)
{
    if (!ready())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.constData(), quint64(password.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return {};
    return QByteArray(out);
}

bool VerifyPassword(const QByteArray &hash, const QByteArray &password)
{
    if (!ready() || hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    // The stored string must be NUL-terminated inside the buffer libsodium reads.
    char stored[crypto_pwhash_STRBYTES] = {};
    memcpy(stored, hash.constData(), size_t(hash.size()));
    return crypto_pwhash_str_verify(stored, password.constData(), quint64(password.size())) == 0;
}

} // namespace nox::names
