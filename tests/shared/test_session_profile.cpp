// The 862-byte session profile record and the field operations shared by the host and the client.
#include <gtest/gtest.h>

#include "shared/core/SessionProfile.h"

using namespace nox;

namespace {
// Nearly every field gets a value of its own, so a field that is swapped, lost or put in the wrong
// place shows up in the comparisons. Tests also use it as the earlier content that clearing and
// parsing have to remove.
SessionProfile filled()
{
    SessionProfile p;
    p.RegisteredIP = "1.2.3.4";
    p.PeerIP = "10.0.0.1";
    p.FirstName = "Ann";
    p.LastName = "Lee";
    p.Company = "Co";
    p.Address1 = "A1";
    p.Address2 = "A2";
    p.City = "Oslo";
    p.State = "NY";
    p.Zip = "12345";
    p.Country = "Norway";
    p.Phone = "555";
    p.Fax = "556";
    p.Target = "bob@x.org";
    p.UserName = "annie";
    p.Password = "secret";
    p.Email = "ann@x.org";
    p.Spare1 = "s1";
    p.SpareLong1 = 7;
    p.SpareInt1 = 8;
    p.ConnectionState = 2;
    p.ProfileVisible = 1;
    p.Interests = "chess";
    p.SpareLong2 = 9;
    p.HostMark = 3;
    p.TimeOut = 30;
    // 2082 is 0x0822, so its two bytes differ and the layout test can tell their order.
    p.Port = 2082;
    p.Marker = "MARK";
    p.LastMailSession = "mail";
    p.LastFtpSession = "ftp";
    p.Spare5 = "tail";
    return p;
}

QByteArray at(const QByteArray &b, int offset, int width) { return b.mid(offset, width); }
} // namespace

TEST(SessionProfile, LayoutFieldByField)
{
    const QByteArray b = filled().encode();
    ASSERT_EQ(b.size(), 862);
    struct Field { int offset; int width; QByteArray bytes; };
    // Texts are padded with blanks on the right, and numbers are stored low byte first: 30 is 1E
    // 00 and 2082 is 22 08. The number literals carry an explicit length because a zero byte would
    // otherwise end them early. The last field starts at 834 and is 28 wide, which gives the 862.
    const Field fields[] = {
        {0, 15, "1.2.3.4        "},  {15, 15, "10.0.0.1       "}, {30, 20, "Ann" + QByteArray(17, ' ')},
        {190, 30, "Oslo" + QByteArray(26, ' ')}, {220, 2, "NY"}, {222, 10, "12345     "},
        {302, 100, "bob@x.org" + QByteArray(91, ' ')}, {402, 12, "annie       "}, {414, 8, "secret  "},
        {422, 100, "ann@x.org" + QByteArray(91, ' ')}, {522, 8, "s1      "},
        {554, 4, QByteArray("\x07\x00\x00\x00", 4)}, {558, 2, QByteArray("\x08\x00", 2)},
        {560, 2, QByteArray("\x02\x00", 2)}, {562, 2, QByteArray("\x01\x00", 2)},
        {564, 200, "chess" + QByteArray(195, ' ')}, {764, 4, QByteArray("\x09\x00\x00\x00", 4)},
        {768, 2, QByteArray("\x03\x00", 2)}, {770, 2, QByteArray("\x1e\x00", 2)},
        {772, 2, QByteArray("\x22\x08", 2)}, {774, 10, "MARK      "},
        {784, 25, "mail" + QByteArray(21, ' ')}, {809, 25, "ftp" + QByteArray(22, ' ')},
        {834, 28, "tail" + QByteArray(24, ' ')},
    };
    // EXPECT lets the loop go on after a mismatch, so one run lists every field that moved, by its
    // offset.
    for (const Field &f : fields)
        EXPECT_EQ(at(b, f.offset, f.width), f.bytes) << "offset " << f.offset;
    SessionProfile back = SessionProfile::decode(b);
    EXPECT_EQ(back.UserName.trimmed(), "annie");
    EXPECT_EQ(back.Port, 2082);
    // Going through decode and encode again must give the same bytes; padding picked up on reading
    // may not shift or lengthen a field.
    EXPECT_EQ(SessionProfile::decode(back.encode()).encode(), b);
}

TEST(SessionProfile, FreshRecordIsBlanksAndZeros)
{
    SessionProfile p;
    // On a new profile the fields that ClearProfile leaves alone are still at their defaults, so
    // the whole record comes out blank or zero.
    ClearProfile(p);
    const QByteArray b = p.encode();
    // The first byte of several text fields; a zero here would mean that a text was filled up with
    // zeros in place of blanks.
    for (int i : {0, 30, 402, 414, 422, 564, 774, 834})
        EXPECT_EQ(b.at(i), ' ');
    // Where the numbers start. Two bytes are looked at for each, which for those at 554 and 764 is
    // the lower half of four.
    for (int i : {554, 558, 560, 562, 764, 768, 770, 772})
        EXPECT_EQ(b.mid(i, 2), QByteArray(2, '\0'));
}

TEST(SessionProfile, LongValuesAreCutToTheirWidth)
{
    SessionProfile p;
    p.Email = QString(120, 'e');
    const SessionProfile back = SessionProfile::decode(p.encode());
    // No trimming is needed, because the 100 characters left of the 120 fill the field.
    EXPECT_EQ(back.Email, QString(100, 'e'));
}

TEST(SessionProfile, ClearKeepsHostFieldsAndTail)
{
    SessionProfile p = filled();
    // Clearing isn't a reset of the whole record. ProfileVisible goes to 0 while its neighbour
    // ConnectionState stays, and after Interests the values from TimeOut onwards are kept.
    // Assigning a new SessionProfile would lose these.
    ClearProfile(p);
    EXPECT_EQ(p.PeerIP, "10.0.0.1");
    EXPECT_EQ(p.ConnectionState, 2);
    EXPECT_EQ(p.UserName, "");
    EXPECT_EQ(p.Password, "");
    EXPECT_EQ(p.Interests, "");
    EXPECT_EQ(p.ProfileVisible, 0);
    EXPECT_EQ(p.SpareLong1, 0);
    EXPECT_EQ(p.Marker, "MARK");
    EXPECT_EQ(p.TimeOut, 30);
    EXPECT_EQ(p.LastFtpSession, "ftp");
}

TEST(ParseProfileFields, TableOfCases)
{
    struct Case {
        const char *name;
        QString text;
        QString user, password, email, city, interests, marker;
        int16_t visible;
    };
    // Eleven separators in a row are eleven empty fields. After user, password and address they
    // cover fields 4 to 14, so the next value is field 15, the visible flag, followed by Interests
    // as 16 and the marker as 17.
    const QString eleven = QString("~!").repeated(11);
    // A field counts only once its "~!" has arrived, so the "e" in "bob~!pw~!e" is dropped and
    // "garbage" gives no user name. 70000 doesn't fit in 16 bits and becomes 0, as "yes" does. The
    // 16-letter name is cut to 12. "Rome" is field 11, which pins the place of the city.
    const Case cases[] = {
        {"sixteen fields", "bob~!pw~!bob@x.org~!" + eleven + "1~!hi~!", "bob", "pw", "bob@x.org", "", "hi", "", 1},
        {"with marker", "bob~!pw~!e~!" + eleven + "0~!hi~!M1~!", "bob", "pw", "e", "", "hi", "M1", 0},
        {"unterminated last field", "bob~!pw~!e", "bob", "pw", "", "", "", "", 0},
        {"empty text", "", "", "", "", "", "", "", 0},
        {"no separators", "garbage", "", "", "", "", "", "", 0},
        {"visible not a number", "a~!b~!c~!" + eleven + "yes~!i~!", "a", "b", "c", "", "i", "", 0},
        {"visible out of range", "a~!b~!c~!" + eleven + "70000~!i~!", "a", "b", "c", "", "i", "", 0},
        {"long user name cut", "abcdefghijklmnop~!", "abcdefghijkl", "", "", "", "", "", 0},
        {"city in place", "u~!p~!e~!f~!l~!c~!s~!co~!a1~!a2~!Rome~!", "u", "p", "e", "Rome", "", "", 0},
        {"lone tilde kept", "a~b~!", "a~b", "", "", "", "", "", 0},
    };
    for (const Case &c : cases) {
        SessionProfile p = filled(); // earlier occupant: nothing of it may remain but host fields
        ParseProfileFields(p, c.text);
        EXPECT_EQ(p.UserName, c.user) << c.name;
        EXPECT_EQ(p.Password, c.password) << c.name;
        EXPECT_EQ(p.Email, c.email) << c.name;
        EXPECT_EQ(p.City, c.city) << c.name;
        EXPECT_EQ(p.Interests, c.interests) << c.name;
        // Unlike ClearProfile, which keeps it, parsing also empties the old "MARK" when the text
        // has no field 17.
        EXPECT_EQ(p.Marker, c.marker) << c.name;
        EXPECT_EQ(p.ProfileVisible, c.visible) << c.name;
        // Just the "city in place" case sends a first name. In the others "Ann" from the earlier
        // occupant must be gone.
        EXPECT_EQ(p.FirstName, c.text.startsWith("u~!") ? "f" : "") << c.name;
        EXPECT_EQ(p.PeerIP, "10.0.0.1") << c.name;
        EXPECT_EQ(p.ConnectionState, 2) << c.name;
    }
}

TEST(ParseProfileFields, RoundTripsTheLogonFieldText)
{
    SessionProfile p = filled();
    // Blanks around a value don't survive the trip: "  padded  " arrives as "padded".
    p.Interests = "  padded  ";
    // Starts empty, so whatever is found in it afterwards came through the text.
    SessionProfile q;
    ParseProfileFields(q, ProfileFieldText(p, true));
    EXPECT_EQ(q.UserName, "annie");
    EXPECT_EQ(q.Interests, "padded");
    EXPECT_EQ(q.Marker, "MARK");
    EXPECT_EQ(q.State, "NY");
    // Without the marker there are 16 fields, each ended by its own separator, the last one
    // included. Passing true adds the marker, which is how "MARK" reached q above.
    EXPECT_EQ(ProfileFieldText(p, false).count("~!"), 16);
}
