#pragma once
// Texts of the system written in the sources as UTF-8 literals.
#include <QString>

inline QString U(const char *Utf8) { return QString::fromUtf8(Utf8); }
