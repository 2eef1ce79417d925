#pragma once
// What the benchmarks that run the whole program share: the program's data in a folder of its
// own with the owner's profile written, and the process's resident memory.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "platform/core/credentials.h"
#include "shared/core/Globals.h"
#include "shared/core/ProfileFile.h"
#include "shared/core/SessionProfile.h"

namespace nox::bench {

// Makes `dir` the data folder and writes the owner's profile there; false (with a message) when
// the profile could not be written.
inline bool PrepareProgramData(const QTemporaryDir &dir)
{
    BaseFolder = QDir(dir.path()).absolutePath() + "/";
    ProgramFolderOverride = QDir(dir.path()).absolutePath();
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    QDir().mkpath(BaseFolder + "nxefiles");
    if (!LoadOwnProfileAtStartup() || !UpdateOwnProfile([](SessionProfile &p) {
            p.UserName = "owner";
            p.Password = "benchpw";
            p.Email = "owner@bench.invalid";
        })) {
        std::fprintf(stderr, "could not write the profile\n");
        return false;
    }
    return true;
}

// The resident memory of this process in kB, -1 when unknown.
inline long ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace nox::bench
