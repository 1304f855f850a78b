/*
 * Measures text in millimetres on a fixed 1200 dpi image and prints labels, memos, system data and
 * shapes. Each Print first works out the component's rectangle in millimetres at the given offset.
 * It then queues a page callback that holds copies of the current settings and later draws with
 * the printer's conversions to pixels. A label fits its width with ApplyAutoSize before it takes
 * that rectangle, and takes its height from NeededHeight, so AutoStretch can grow it.
 */
#include "report/qrctrls.h"
#include "common/systext.h"
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Measurement: fonts are measured on a 1200 dpi image, so that layout does
// not depend on the screen.

namespace {
constexpr double RefDpi = 1200.0;
constexpr double MMPerInch = 25.4;

const QPaintDevice *RefDevice()
{
    // The function-local static is built once, on first use, and then serves every measurement.
    static const QImage Img = [] {
        QImage I(1, 1, QImage::Format_RGB32);
        // Example: 1200 / 25.4 * 1000 gives about 47244 dots per metre, which QImage reports back
        // as about 1200 dpi.
        const int Dpm = int(std::lround(RefDpi / MMPerInch * 1000.0));
        I.setDotsPerMeterX(Dpm);
        I.setDotsPerMeterY(Dpm);
        return I;
    }();
    return &Img;
}

// Pixels on the reference image back to millimetres: 1200 px is 25.4 mm.
double PxToMM(double Px) { return Px / RefDpi * MMPerInch; }
} // namespace

double TextWidthMM(const QFont &Font, const QString &Text)
{
    QFontMetricsF FM(Font, RefDevice());
    double W = 0;
    // Text with several lines is as wide as its widest line; empty text measures 0.
    for (const QString &L : Text.split(QLatin1Char('\n')))
        W = std::max(W, FM.horizontalAdvance(L));
    return PxToMM(W);
}

double LineHeightMM(const QFont &Font) { return PxToMM(QFontMetricsF(Font, RefDevice()).height()); }

double WrappedHeightMM(const QFont &Font, const QString &Text, double WidthMM)
{
    QFontMetricsF FM(Font, RefDevice());
    // The width is held at one pixel or more, so a zero or negative width still lays out. The very
    // tall box leaves the height free.
    const double WPx = std::max(1.0, WidthMM / MMPerInch * RefDpi);
    const QRectF R = FM.boundingRect(QRectF(0, 0, WPx, 1e7), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Text);
    // Empty text still takes one line's height.
    return PxToMM(std::max(R.height(), FM.height()));
}

// ---------------------------------------------------------------------------
// Labels

TQRCustomLabel::TQRCustomLabel(QObject *Owner) : TQRPrintable(Owner)
{
    const TQuickRep *R = Report();
    // Without an owning report the font falls back to Arial at 10 points.
    Font = R ? R->Font() : QFont(QStringLiteral("Arial"), 10);
}

void TQRCustomLabel::SetAutoSize(bool V)
{
    FAutoSize = V;
    ApplyAutoSize();
}

void TQRCustomLabel::ApplyAutoSize()
{
    // A wrapped label keeps its set width, because its lines break at that width.
    if (!FAutoSize || FWordWrap)
        return;
    // The width is the text's widest line plus the inset on each side.
    const double W = TextWidthMM(Font, PrintText()) + 2 * TextInset;
    double L = Left();
    // Example: a right-aligned label at Left 10 and Width 30 whose text needs 20 moves to Left 20,
    // keeping its right side at 40. Centred, it moves to 15.
    if (FAlignment & Qt::AlignRight)
        L = Left() + Width() - W;
    else if (FAlignment & Qt::AlignHCenter)
        L = Left() + (Width() - W) / 2;
    SetBounds(L, Top(), W, Height());
}

double TQRCustomLabel::NeededHeight() const
{
    if (!FAutoStretch)
        return Height();
    const QString T = PrintText();
    const double Needed = FWordWrap ? WrappedHeightMM(Font, T, Width() - 2 * TextInset)
                                    : LineHeightMM(Font) * double(std::max<qsizetype>(1, T.count(QLatin1Char('\n')) + 1));
    return std::max(Height(), Needed);
}

void TQRCustomLabel::Print(TQRPage &Page, double OfsX, double OfsY)
{
    // Fitting here means a caption changed since the last fit still prints at its own width.
    ApplyAutoSize();
    const QRectF Rect(OfsX + Left(), OfsY + Top(), Width(), NeededHeight());
    // A label of fixed width keeps its text within its sides.
    const bool Clip = !FWordWrap && !FAutoSize;
    Page.Add([Rect, Text = PrintText(), Font = Font, FontColor = FontColor, Back = Color, Frame = Frame,
              Align = FAlignment, Wrap = FWordWrap, Clip](TQRPrinter &P) {
        QPainter &C = P.Canvas();
        const QRectF R = P.RectPx(Rect);
        if (Back.isValid())
            C.fillRect(R, Back);
        DrawFrame(P, Rect, Frame);
        if (Text.isEmpty())
            return;
        C.setFont(P.PageFont(Font));
        C.setPen(FontColor);
        if (Clip)
            C.setClipRect(QRectF(R.left(), R.top() - R.height(), R.width(), 3 * R.height()), Qt::IntersectClip);
        // The inset is in millimetres and is turned into pixels with the printer's horizontal
        // scale.
        const double Inset = TextInset * P.PixelsPerMMX();
        // TextDontClip lets the text run past the rectangle, so the clip set above is all that
        // bounds it.
        int Flags = int(Align) | Qt::TextDontClip;
        if (Wrap)
            Flags |= Qt::TextWordWrap;
        C.drawText(R.adjusted(Inset, 0, -Inset, 0), Flags, Text);
    });
}

TQRLabel::TQRLabel(QObject *Owner, const QString &Caption) : TQRCustomLabel(Owner), FCaption(Caption) {}

void TQRLabel::SetCaption(const QString &S)
{
    FCaption = S;
    // With AutoSize on, the width is refitted to the new caption.
    ApplyAutoSize();
}

TQRMemo::TQRMemo(QObject *Owner) : TQRCustomLabel(Owner)
{
    // A memo starts top-left aligned and grows to its lines.
    SetAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetAutoStretch(true);
}

TQRSysData::TQRSysData(QObject *Owner, TQRSysDataType D) : TQRCustomLabel(Owner), Data(D) {}

QString TQRSysData::PrintText() const
{
    const TQuickRep *R = Report();
    // Without a report the current time is used and the page number is 0.
    const QDateTime T = R ? R->RunTime() : QDateTime::currentDateTime();
    switch (Data) {
    case TQRSysDataType::qrsPageNumber:
        return Text + QString::number(R ? R->PageNumber() : 0);
    case TQRSysDataType::qrsDate:
        return Text + SysShortDateText(T.date());
    case TQRSysDataType::qrsTime:
        return Text + SysLongTimeText(T.time());
    case TQRSysDataType::qrsDateTime:
        return Text + SysShortDateText(T.date()) + QLatin1Char(' ') + SysLongTimeText(T.time());
    }
    // Reached only with a Data value outside the enumerators; the prefix then prints alone.
    return Text;
}

// ---------------------------------------------------------------------------
// Shapes

TQRShape::TQRShape(QObject *Owner, TQRShapeType S) : TQRPrintable(Owner), Shape(S), Brush(Qt::NoBrush) {}

void TQRShape::Print(TQRPage &Page, double OfsX, double OfsY)
{
    const QRectF Rect(OfsX + Left(), OfsY + Top(), Width(), Height());
    Page.Add([Rect, Shape = Shape, PenColor = Pen.Color, PenStyle = Pen.Style, PenWidth = Pen.Width,
              Brush = Brush](TQRPrinter &P) {
        QPainter &C = P.Canvas();
        const QRectF R = P.RectPx(Rect);
        C.setPen(P.PagePen(PenColor, PenWidth, PenStyle));
        switch (Shape) {
        case TQRShapeType::qrsRectangle:
            // Only the rectangle is given the fill; the two lines use the pen alone.
            C.setBrush(Brush);
            C.drawRect(R);
            break;
        case TQRShapeType::qrsHorLine:
            // Lines run through the rectangle's centre, so they stay in the middle of the bounds
            // whatever the thickness.
            C.drawLine(QLineF(R.left(), R.center().y(), R.right(), R.center().y()));
            break;
        case TQRShapeType::qrsVertLine:
            C.drawLine(QLineF(R.center().x(), R.top(), R.center().x(), R.bottom()));
            break;
        }
    });
}
