#pragma once
// The printable components of a report: text label, memo, shape and system
// data (page number, date, time).
#include "report/quickrep.h"
#include <QBrush>
#include <QStringList>

// Horizontal and vertical placement of text in its rectangle.
using TQRAlignment = Qt::Alignment;

// A piece of text, optionally framed. AutoSize fits the width to the text
// (the side opposite the alignment moves); WordWrap breaks lines at the
// width and, with AutoStretch, grows the height to the lines. A label with
// neither cuts its text off at its left and right sides.
class TQRCustomLabel : public TQRPrintable {
public:
    explicit TQRCustomLabel(QObject *Owner = nullptr);

    QFont Font;
    QColor FontColor = Qt::black;
    // Background; transparent when invalid.
    QColor Color;

    TQRAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TQRAlignment A) { FAlignment = A; }
    void SetAutoSize(bool V);
    void SetWordWrap(bool V) { FWordWrap = V; }
    bool AutoStretch() const { return FAutoStretch; }
    void SetAutoStretch(bool V) { FAutoStretch = V; }

    double NeededHeight() const override;
    void Print(TQRPage &Page, double OfsX, double OfsY) override;

protected:
    virtual QString PrintText() const = 0;
    void ApplyAutoSize();
    // Space between the text and the rectangle's left and right sides.
    static constexpr double TextInset = 0.6;

private:
    TQRAlignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool FAutoSize = false;
    bool FWordWrap = false;
    bool FAutoStretch = false;
};

class TQRLabel : public TQRCustomLabel {
public:
    explicit TQRLabel(QObject *Owner = nullptr, const QString &Caption = QString());
    const QString &Caption() const { return FCaption; }
    void SetCaption(const QString &S);

protected:
    QString PrintText() const override { return FCaption; }

private:
    QString FCaption;
};

// Several lines of text; with AutoStretch the height follows the lines.
class TQRMemo : public TQRCustomLabel {
public:
    explicit TQRMemo(QObject *Owner = nullptr);
    QStringList Lines;

protected:
    QString PrintText() const override { return Lines.join(QLatin1Char('\n')); }
};

enum class TQRSysDataType { qrsPageNumber, qrsDate, qrsTime, qrsDateTime };

// Data of the run: the page number, or the date and time the run started
// (the system's short date and long time formats), after the Text prefix.
class TQRSysData : public TQRCustomLabel {
public:
    explicit TQRSysData(QObject *Owner = nullptr, TQRSysDataType Data = TQRSysDataType::qrsPageNumber);
    TQRSysDataType Data = TQRSysDataType::qrsPageNumber;
    QString Text;

protected:
    QString PrintText() const override;
};

enum class TQRShapeType { qrsRectangle, qrsHorLine, qrsVertLine };

// A rectangle, or a line through the middle of the rectangle.
class TQRShape : public TQRPrintable {
public:
    explicit TQRShape(QObject *Owner = nullptr, TQRShapeType Shape = TQRShapeType::qrsRectangle);

    TQRShapeType Shape;
    struct {
        QColor Color = Qt::black;
        Qt::PenStyle Style = Qt::SolidLine;
        double Width = 1.0; // points
    } Pen;
    // Fill of a rectangle; none when Qt::NoBrush.
    QBrush Brush;

    void Print(TQRPage &Page, double OfsX, double OfsY) override;
};

// Text measurement in report units (millimetres) for a font given in points,
// independent of the screen.
double TextWidthMM(const QFont &Font, const QString &Text);
double LineHeightMM(const QFont &Font);
// Height of Text broken into lines at WidthMM.
double WrappedHeightMM(const QFont &Font, const QString &Text, double WidthMM);
