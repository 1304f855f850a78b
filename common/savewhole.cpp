#include "common/savewhole.h"
#include <QSaveFile>

bool SaveWhole(const QString &FileName, const QByteArray &Data)
{
    QSaveFile F(FileName);
    F.setDirectWriteFallback(true);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    // Flushed before the commit: a commit whose own flush fails (a full
    // file system) still puts the cut file in the old one's place.
    if (F.write(Data) != Data.size() || !F.flush()) {
        F.cancelWriting();
        return false;
    }
    return F.commit();
}
