/*
 * Converts a profile between its struct, the fixed-length disk record and the "~!"-separated text
 * form. One table of text fields drives encoding, decoding and cutting to width, and also gives
 * the parser its limits, so a width is changed in one place. The numeric fields are outside that
 * table: their offsets are written out in both encode and decode and must agree. The text form
 * depends on position, so the parser and the writer must keep the same field order.
 */
#include "shared/core/SessionProfile.h"

#include "platform/core/basic.h"
#include "platform/core/records.h"

#include <QStringList>
#include <cmath>

namespace nox {
namespace {

// Ties a member to its place in the record through a member pointer, so that one loop can handle
// the text fields of any profile.
struct TextField {
    QString SessionProfile::*member;
    int offset;
    int width;
};

// The disk layout, field by field; the gaps in this list are the numeric fields below.
const TextField kText[] = {
    {&SessionProfile::RegisteredIP, 0, 15},   {&SessionProfile::PeerIP, 15, 15},
    {&SessionProfile::FirstName, 30, 20},     {&SessionProfile::LastName, 50, 20},
    {&SessionProfile::Company, 70, 40},       {&SessionProfile::Address1, 110, 40},
    {&SessionProfile::Address2, 150, 40},     {&SessionProfile::City, 190, 30},
    {&SessionProfile::State, 220, 2},         {&SessionProfile::Zip, 222, 10},
    {&SessionProfile::Country, 232, 30},      {&SessionProfile::Phone, 262, 20},
    {&SessionProfile::Fax, 282, 20},          {&SessionProfile::Target, 302, 100},
    {&SessionProfile::UserName, 402, 12},     {&SessionProfile::Password, 414, 8},
    {&SessionProfile::Email, 422, 100},       {&SessionProfile::Spare1, 522, 8},
    {&SessionProfile::Spare2, 530, 8},        {&SessionProfile::Spare3, 538, 8},
    {&SessionProfile::Spare4, 546, 8},        {&SessionProfile::Interests, 564, 200},
    {&SessionProfile::Marker, 774, 10},       {&SessionProfile::LastMailSession, 784, 25},
    {&SessionProfile::LastFtpSession, 809, 25}, {&SessionProfile::Spare5, 834, 28},
};

// Gives 0 for a member that is not in the table, which would make the parser cut its value to
// nothing.
int widthOf(QString SessionProfile::*member)
{
    for (const TextField &f : kText)
        if (f.member == member)
            return f.width;
    return 0;
}

} // namespace

QByteArray SessionProfile::encode() const
{
    RecordBuffer r(RecordLength);
    for (const TextField &f : kText)
        r.setText(f.offset, f.width, this->*(f.member));
    // The numbers fill the gaps between text fields: Spare4 ends at 546 + 8 = 554, then 4 + 2 + 2
    // + 2 bytes lead to Interests at 564. The second group likewise runs from 764 to Marker at
    // 774.
    r.setInt32(554, SpareLong1);
    r.setInt16(558, SpareInt1);
    r.setInt16(560, ConnectionState);
    r.setInt16(562, ProfileVisible);
    r.setInt32(764, SpareLong2);
    r.setInt16(768, HostMark);
    r.setInt16(770, TimeOut);
    r.setInt16(772, Port);
    return r.bytes();
}

SessionProfile SessionProfile::decode(const QByteArray &bytes)
{
    // Input of another length is brought to exactly one record: extra bytes are cut and missing
    // ones become spaces, so 800 bytes gain 62. Cutting first keeps the padding count from going
    // negative.
    QByteArray b = bytes.left(RecordLength);
    b.append(QByteArray(RecordLength - b.size(), ' '));
    const RecordBuffer r(b);
    SessionProfile p;
    for (const TextField &f : kText)
        p.*(f.member) = r.text(f.offset, f.width);
    p.SpareLong1 = r.int32(554);
    p.SpareInt1 = r.int16(558);
    p.ConnectionState = r.int16(560);
    p.ProfileVisible = r.int16(562);
    p.SpareLong2 = r.int32(764);
    p.HostMark = r.int16(768);
    p.TimeOut = r.int16(770);
    p.Port = r.int16(772);
    return p;
}

void SessionProfile::fitToWidths()
{
    // Widths count QString's UTF-16 units. A UserName of 15 units keeps its first 12.
    for (const TextField &f : kText)
        if ((this->*(f.member)).size() > f.width)
            (this->*(f.member)).truncate(f.width);
}

void ClearProfile(SessionProfile &p)
{
    // Connection data such as PeerIP, ConnectionState, HostMark and Port survives, so a text can
    // be parsed into a record already in use. A wholly blank profile needs a fresh SessionProfile
    // instead.
    for (QString *s : {&p.RegisteredIP, &p.FirstName, &p.LastName, &p.Company, &p.Address1, &p.Address2,
                       &p.City, &p.State, &p.Zip, &p.Country, &p.Phone, &p.Fax, &p.Target, &p.UserName,
                       &p.Password, &p.Email, &p.Spare1, &p.Spare2, &p.Spare3, &p.Spare4, &p.Interests})
        s->clear();
    p.SpareLong1 = 0;
    p.SpareInt1 = 0;
    p.ProfileVisible = 0;
}

void ParseProfileFields(SessionProfile &p, const QString &text)
{
    ClearProfile(p);
    // Marker is not cleared by ClearProfile, but a record filled from a text must not keep the
    // marker of an earlier occupant when this text carries none.
    p.Marker.clear();

    // The position in this list is the position in the text, and it must match the list in
    // ProfileFieldText. The null entry marks the one number, which the loop handles apart.
    static QString SessionProfile::*const order[] = {
        &SessionProfile::UserName, &SessionProfile::Password, &SessionProfile::Email,
        &SessionProfile::FirstName, &SessionProfile::LastName, &SessionProfile::Company,
        &SessionProfile::State, &SessionProfile::Country, &SessionProfile::Address1,
        &SessionProfile::Address2, &SessionProfile::City, &SessionProfile::Zip,
        &SessionProfile::Phone, &SessionProfile::Fax, nullptr /* ProfileVisible */,
        &SessionProfile::Interests, &SessionProfile::Marker,
    };
    // Holds the index just after the last separator. In "Ann~!pw~!x" the first field ends at 3 and
    // the next starts at 5; that one ends at 7, and the "x" at 9 is dropped because no separator
    // follows it.
    qsizetype start = 0;
    for (QString SessionProfile::*member : order) {
        const qsizetype end = text.indexOf(QLatin1String("~!"), start);
        if (end < 0)
            break; // this field has no closing separator: it and every later field stay blank
        const QString value = text.mid(start, end - start);
        if (member) {
            p.*member = value.left(widthOf(member));
        } else if (ValFitsInt16(value)) {
            // The range check comes before the narrowing; a value that fails it leaves the 0 set
            // by ClearProfile. In the default rounding mode halves go to the even number, so 2.5
            // becomes 2.
            p.ProfileVisible = int16_t(std::nearbyint(Val(value)));
        }
        start = end + 2;
    }
}

QString ProfileFieldText(const SessionProfile &p, bool withMarker)
{
    QStringList f = {Trim(p.UserName), Trim(p.Password), Trim(p.Email), Trim(p.FirstName), Trim(p.LastName),
                     Trim(p.Company), Trim(p.State), Trim(p.Country), Trim(p.Address1), Trim(p.Address2),
                     Trim(p.City), Trim(p.Zip), Trim(p.Phone), Trim(p.Fax), QString::number(p.ProfileVisible),
                     Trim(p.Interests)};
    // Without the marker the text has 16 fields, and parsing it leaves Marker blank.
    if (withMarker)
        f.append(Trim(p.Marker));
    QString out;
    // Empty fields get their separator too, since dropping one would shift every later field:
    // UserName "Ann" with no password starts as "Ann~!~!".
    for (const QString &s : f)
        out += s + QLatin1String("~!");
    return out;
}

} // namespace nox
