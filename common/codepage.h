#pragma once
// Single-byte code pages at every byte boundary: windows-1251 for texts in
// files and images, IBM866 (OEM) for the texts of old device base files.
// A character with no code in the target page is written as "?".
#include <QByteArray>
#include <QString>

QByteArray ToCp1251(const QString &S);
// Every character of S has a code in windows-1251, so ToCp1251 writes it
// without a "?" in its place.
bool FitsCp1251(const QString &S);
QString FromCp1251(const QByteArray &B);
QString FromCp1251(const char *Data, qsizetype Len);
QString FromOem866(const QByteArray &B);
