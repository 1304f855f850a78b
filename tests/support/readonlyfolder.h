#pragma once
// Work done where a folder may not be written to but a file in it may: what
// whole-file writers must refuse, keeping the old file.
#include "tests/support/asuser.h"
#include <QFile>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace readonlyfolder {

// What InReadOnlyFolder answers when it cannot set the case up.
inline const QString kUnreachable = QStringLiteral("<unreachable>");
inline const QString kFolderWritable = QStringLiteral("<folder writable>");
inline const QString kNoChild = QStringLiteral("<no child>");

// Fn's answer, run where the folder Dir may not be written to and the file
// File in it may; one of the answers above when that cannot be set up. The
// folder may be written to again afterwards.
inline QString InReadOnlyFolder(const QString &Dir, const QString &File, const std::function<QString()> &Fn)
{
    const QByteArray D = QFile::encodeName(Dir);
    const QByteArray F = QFile::encodeName(File);
    if (!asuser::IsRoot()) {
        if (::chmod(D.constData(), 0555) != 0)
            return kNoChild;
        const QString R = ::access(D.constData(), W_OK) == 0 ? kFolderWritable : Fn();
        ::chmod(D.constData(), 0700);
        return R;
    }
    // Root writes into any folder whatever its mode: Fn runs in a child
    // that drops to the unprivileged user "nobody", who owns the file but
    // not the folder.
    const uid_t Nobody = 65534;
    if (::chmod(D.constData(), 0755) != 0 || ::chown(F.constData(), Nobody, Nobody) != 0)
        return kNoChild;
    const QString Answer = asuser::InChild(
        [&] {
            if (::access(F.constData(), R_OK | W_OK) != 0)
                return kUnreachable;
            if (::access(D.constData(), W_OK) == 0)
                return kFolderWritable;
            return Fn();
        },
        Nobody, Nobody);
    ::chmod(D.constData(), 0700);
    return Answer == QStringLiteral("<child failed>") ? kNoChild : Answer;
}

} // namespace readonlyfolder
