#pragma once
#include <QByteArray>
#include <QString>

// Replaces a file with Data in one step: written beside it and renamed over
// it, or rewritten in place where the folder may not be written to. False
// when any of it could not be written; the old file then stays.
bool SaveWhole(const QString &FileName, const QByteArray &Data);
