/*
 * Looks a whole chat text up in a fixed table and swaps it for the matching action text.
 * ExpandAbbreviation keeps the incoming text in copy and leaves the lookup to AbbreviationAction,
 * which scans the table from the top. There is no state beyond the constant table.
 */
#include "shared/core/Abbreviations.h"

namespace nox {
namespace {
// Keys must be upper case, because the input is upper-cased before the comparison, and at most six
// characters long to get past the length check.
struct Abbreviation {
    const char *key;
    const char *action;
};

// Checked in this order; the first key that matches wins.
constexpr Abbreviation kTable[] = {
    {"ACK", "says 'acknowledged.'"},
    {"BCNU", "says 'be seeing you...'"},
    {"BRB", "says 'be right Back...'"},
    {"BBL", "says 'be back later...'"},
    {"BBIAFM", "says 'be back in a few minutes...'"},
    {"BFN", "says 'bye for now.'"},
    {"BTW", "says 'by the way...'"},
    {"CU", "says 'see you.'"},
    {"CUL", "says 'see you later.'"},
    {"FYI", "says 'for your information...'"},
    {"FWIW", "says 'for what it's worth...'"},
    {"<G>", "is grinning."},
    {"G", "is grinning."},
    {"GA", "says 'go ahead...'"},
    {"GAS", "says 'greetings and salutations, welcome to my great an glorious NoxTalk CyberSpace Station...'"},
    {"IHNI", "says 'I have no idea...'"},
    {"IMHO", "says 'in my humble opinion...'"},
    {"IMO", "says 'in my opinion...'"},
    {"KISS", "says 'keep it simple, stupid...'"},
    {"K", "says 'okay...'"},
    {"LOL", "is laughing out loud..."},
    {"LTNS", "says 'long time no see...'"},
    {"OBTW", "says 'oh, by the way'"},
    {"OIC", "says 'oh, I see!'"},
    {"OTF", "is on the floor (laughing)"},
    {"OXOXOX", "sends hugs and kisses"},
    {"ROTFL", "is rolling on the floor laughing"},
    {"SEC...", "says 'wait a second...'"},
    {"TIA", "says 'thanks in advance...'"},
    {"TTYL", "says 'talk to you later.'"},
    {"YMMV", "says 'your mileage may vary...'"},
};
} // namespace

std::optional<QString> AbbreviationAction(const QString &text)
{
    if (text.size() > 6)
        return std::nullopt; // longer than every key
    const QString upper = text.toUpper();
    // Whole strings are compared, so "cul" matches CUL and not CU.
    for (const Abbreviation &a : kTable)
        if (upper == QLatin1String(a.key))
            return QString::fromLatin1(a.action);
    return std::nullopt;
}

void ExpandAbbreviation(QString &text, QString &copy)
{
    // Saved first, since a hit overwrites text: "brb" leaves copy as "brb" and text as "says 'be
    // right Back...'".
    copy = text;
    if (auto action = AbbreviationAction(text))
        text = *action;
}

} // namespace nox
