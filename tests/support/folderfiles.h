#pragma once
// What a writer leaves in a folder: the files there, hidden ones too, to
// compare before and after, and the size of the ones it wrote beside those
// that were there.
#include <QDir>
#include <QFileInfo>
#include <QStringList>

inline QStringList FolderFiles(const QString &Dir)
{
    return QDir(Dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The bytes in the files of Dir that are not among Before.
inline qint64 SizeOfNewFiles(const QString &Dir, const QStringList &Before)
{
    qint64 Size = 0;
    for (const QString &Name : FolderFiles(Dir))
        if (!Before.contains(Name))
            Size += QFileInfo(QDir(Dir).filePath(Name)).size();
    return Size;
}
