#include "common/savewhole.h"
#include <QSaveFile>
#include <unistd.h>

bool SaveWhole(const QString &FileName, const QByteArray &Data)
{
    // No writing in place where the folder may not be written to: a write
    // that fails half-way would leave the old file cut.
    QSaveFile F(FileName);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    // Written, flushed and on the disk before the commit renames it: the
    // commit's own sync goes unchecked, and a rename of data not yet on the
    // disk can leave an empty file after a power cut.
    if (F.write(Data) != Data.size() || !F.flush() || ::fsync(F.handle()) != 0) {
        F.cancelWriting();
        return false;
    }
    return F.commit();
}
