/*
 * Builds address records from an email and an optional user name, and reduces a record list to its
 * emails in order, so one comparison checks both.
 */
#pragma once
// Small helpers of the address-book tests.
#include <QList>
#include <QString>
#include <QStringList>

#include "shared/core/AddressRecord.h"

namespace nox::test {

inline AddressRecord entry(const QString &email, const QString &user = {})
{
    AddressRecord a;
    a.Email = email;
    a.UserName = user;
    return a;
}

inline QStringList emails(const QList<AddressRecord> &list)
{
    QStringList out;
    for (const AddressRecord &a : list)
        out << a.Email;
    return out;
}

} // namespace nox::test
