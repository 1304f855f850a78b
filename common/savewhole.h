#pragma once
#include <QByteArray>
#include <QString>

// Replaces a file with Data in one step: written beside it, flushed to the
// disk and renamed over it. False when any of it could not be done, also
// when the folder may not be written to; the old file then stays as it was.
bool SaveWhole(const QString &FileName, const QByteArray &Data);
