#pragma once
// Whether a text lines up in columns as a fixed-pitch font shows it: every
// character it holds has the same advance width. Measured rather than asked
// of QFontInfo::fixedPitch(), which is false for monospace fonts such as
// Noto Sans Mono that do not carry the fixed-pitch flag.
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QString>
#include <map>

// The distinct advance widths of the characters of Text (line breaks
// aside) in Font on Device, each with the characters of that width, in
// their first order. One entry: the text's columns line up. Each character
// is measured as a string, so that a glyph the font lacks is measured in
// the font that stands in for it.
inline std::map<qreal, QString> AdvanceWidths(const QFont &Font, QPaintDevice *Device, const QString &Text)
{
    const QFontMetricsF M(Font, Device);
    std::map<qreal, QString> Widths;
    for (const QChar C : Text) {
        if (C == QLatin1Char('\n'))
            continue;
        QString &Chars = Widths[M.horizontalAdvance(QString(C))];
        if (!Chars.contains(C))
            Chars += C;
    }
    return Widths;
}

// The widths as text, for a failure message: "7.8: 0123 9: Ж".
inline std::string AdvanceWidthsText(const std::map<qreal, QString> &Widths)
{
    QString S;
    for (const auto &[Width, Chars] : Widths)
        S += QString::number(Width) + QStringLiteral(": ") + Chars + QLatin1Char(' ');
    return S.toStdString();
}
