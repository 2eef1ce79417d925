#pragma once
// The session profile: one chat user's record (862 bytes on disk). It serves the own profile
// (record 1 of nxefiles/noxext.nxl), the host's connection table and a peer's profile reply.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace nox {

struct SessionProfile {
    static constexpr int RecordLength = 862;

    QString RegisteredIP;   // 15
    QString PeerIP;         // 15
    QString FirstName;      // 20
    QString LastName;       // 20
    QString Company;        // 40
    QString Address1;       // 40
    QString Address2;       // 40
    QString City;           // 30
    QString State;          // 2
    QString Zip;            // 10
    QString Country;        // 30
    QString Phone;          // 20
    QString Fax;            // 20
    QString Target;         // 100
    QString UserName;       // 12
    QString Password;       // 8
    QString Email;          // 100
    QString Spare1, Spare2, Spare3, Spare4; // 8 each
    int32_t SpareLong1 = 0;
    int16_t SpareInt1 = 0;
    int16_t ConnectionState = 0;
    int16_t ProfileVisible = 0;
    QString Interests;      // 200
    int32_t SpareLong2 = 0;
    int16_t HostMark = 0;
    int16_t TimeOut = 0;
    int16_t Port = 0;
    QString Marker;         // 10
    QString LastMailSession; // 25
    QString LastFtpSession;  // 25
    QString Spare5;          // 28

    // Text fields hold their values as stored in memory: setters in this program keep them cut to
    // the field width (see fitToWidths); readers trim before use.
    QByteArray encode() const;
    static SessionProfile decode(const QByteArray &bytes);
    // Cuts every text field to its width (what storing in the fixed record does).
    void fitToWidths();

    bool operator==(const SessionProfile &) const = default;
};

// Blanks every field up to and including Interests except PeerIP and ConnectionState; the
// numbers SpareLong1, SpareInt1 and ProfileVisible become 0. Later fields are left alone.
void ClearProfile(SessionProfile &p);

// Fills the record from "~!"-terminated fields in the order of the logon message: UserName,
// Password, Email, FirstName, LastName, Company, State, Country, Address1, Address2, City, Zip,
// Phone, Fax, ProfileVisible, Interests, Marker. A field without its closing "~!" is not stored.
void ParseProfileFields(SessionProfile &p, const QString &text);

// The fields 1..16 (and 17, Marker, when withMarker) each trimmed and followed by "~!".
QString ProfileFieldText(const SessionProfile &p, bool withMarker);

} // namespace nox
