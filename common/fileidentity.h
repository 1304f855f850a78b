#pragma once
// What tells a file from any other that later stands under its name: another
// program may rewrite a file in place (same inode, another size or time) or
// rename a new one over it (another inode). Nothing on this system stops it,
// so a program that keeps facts about a file compares identities before it
// trusts them.
#include <QByteArray>
#include <QString>
#include <cstdint>

struct TFileIdentity {
    // False: no file, or it could not be looked at.
    bool Exists = false;
    uint64_t Dev = 0;
    uint64_t Ino = 0;
    int64_t Size = 0;
    // Modification time to the nanosecond.
    int64_t MTimeSec = 0;
    int64_t MTimeNsec = 0;
    bool operator==(const TFileIdentity &) const = default;
    // Both are one file (device and inode), whatever it holds now.
    bool SameFile(const TFileIdentity &Other) const
    {
        return Exists && Other.Exists && Dev == Other.Dev && Ino == Other.Ino;
    }
};

// Of an open file.
TFileIdentity FileIdentityOfFd(int Fd);
// Of the file the path names now.
TFileIdentity FileIdentityOfPath(const QString &Path);
// The same, for a path spelled as the system takes it (QFile::encodeName).
TFileIdentity FileIdentityOfEncodedPath(const QByteArray &Path);
