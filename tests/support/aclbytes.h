#pragma once
// ACLs in the form the system keeps them, to set on files and folders and to
// compare in tests of files that several users share: the extended
// attributes "system.posix_acl_access" and "system.posix_acl_default".
#include <QByteArray>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <sys/xattr.h>

namespace aclbytes {

constexpr const char *kAccess = "system.posix_acl_access";
constexpr const char *kDefault = "system.posix_acl_default";
constexpr uint32_t kNoId = 0xFFFFFFFFu;
enum : uint32_t { kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20 };

// Little-endian: version 2, then entries of tag, permissions and id, sorted
// by tag and id.
inline QByteArray Acl(std::initializer_list<std::array<uint32_t, 3>> Entries)
{
    QByteArray B;
    const auto Put = [&B](uint32_t V, int Bytes) {
        for (int I = 0; I < Bytes; ++I)
            B += char((V >> (8 * I)) & 0xFF);
    };
    Put(2, 4);
    for (const auto &E : Entries) {
        Put(E[0], 2);
        Put(E[1], 2);
        Put(E[2], 4);
    }
    return B;
}

// The attribute Name of Path (not followed when a link), "<none>" when it
// has none.
inline QByteArray XattrOf(const QByteArray &Path, const char *Name)
{
    char Buf[1024];
    const ssize_t N = ::lgetxattr(Path.constData(), Name, Buf, sizeof Buf);
    return N < 0 ? QByteArray("<none>") : QByteArray(Buf, int(N));
}

// An ACL's entries as short text, for failure messages and records:
// "u::rw- u:4201:rw- g::r-- m::rw- o::---"; "<none>" for no ACL.
inline QByteArray AclText(const QByteArray &Acl)
{
    if (Acl.size() < 4 || (Acl.size() - 4) % 8 != 0)
        return Acl == "<none>" ? Acl : QByteArray("<not an ACL>");
    const auto Num = [&Acl](qsizetype At, int Bytes) {
        uint32_t V = 0;
        for (int I = Bytes - 1; I >= 0; --I)
            V = V << 8 | uint8_t(Acl[At + I]);
        return V;
    };
    QByteArray T;
    for (qsizetype At = 4; At < Acl.size(); At += 8) {
        const uint32_t Tag = Num(At, 2);
        const uint32_t Perms = Num(At + 2, 2);
        const uint32_t Id = Num(At + 4, 4);
        if (!T.isEmpty())
            T += ' ';
        T += Tag & (kUserObj | kUser) ? "u:" : Tag & (kGroupObj | kGroup) ? "g:" : Tag == kMask ? "m:" : "o:";
        if (Tag == kUser || Tag == kGroup)
            T += QByteArray::number(Id);
        T += ':';
        T += Perms & 4 ? 'r' : '-';
        T += Perms & 2 ? 'w' : '-';
        T += Perms & 1 ? 'x' : '-';
    }
    return T;
}

inline bool SetXattr(const QByteArray &Path, const char *Name, const QByteArray &Value)
{
    return ::setxattr(Path.constData(), Name, Value.constData(), size_t(Value.size()), 0) == 0;
}

} // namespace aclbytes
