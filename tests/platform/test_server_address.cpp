// The rule of the mail and FTP windows for a server box.
#include <gtest/gtest.h>

#include "platform/core/lineclient.h"

using namespace nox;

TEST(ServerAddress, AddressesDottedNamesAndResolvingNamesAreTakenAndTheRestRefused)
{
    struct Case {
        const char *text;
        bool accepted;
    } cases[] = {
        {"pop.example.org", true},
        {"mail.example.org:995", true},
        {"127.0.0.1", true},
        {"127.0.0.1:2110", true},
        {"localhost", true},
        {"localhost:110", true},
        {"no-such-host-here-zq", false}, // no dot and nothing resolves it
        {"a.b", false},                  // dotted, but too short to be a server's name
        {"", false},
        {"pop example.org", false},
        {"pop.example.org:0", false},
        {"pop.example.org:70000", false},
        {"-bad.example.org", false},
        {"::1", false}, // the controls speak IPv4 only
        {"bad_name.example", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LineClient::IsServerAddress(QString::fromLatin1(c.text)), c.accepted) << c.text;
}
