/*
 * Builds what the device card tests share: class registration, hand-made devices with their groups
 * and zones, and ways to read a card back after a run. Component state is read by looking a
 * control up by name and casting it to a label, check box or shape; a lookup that misses or has
 * the wrong type records a non-fatal failure and returns a neutral value, so the test goes on. A
 * card can also be read as one rendered page, where BoxInk counts dark pixels around and inside a
 * check box, or as text from a PDF exported into the fixture's temporary directory.
 * CardTest::SetUp registers the classes before each test.
 */
#include "tests/configurator/cards_fixture.h"
#include "configurator/editors/edtempl.h"
#include "configurator/cards/repreg.h"
#include "model/clsreg.h"
#include "tests/support/eutree.h"
#include "tests/support/pdftext.h"
#include <QFile>
#include <QRegularExpression>

void RegisterCardTestClasses()
{
    RegisterEditorClass(TfrmClassEditTemplate::StaticClass());
    RegisterModelClasses();
    RegisterCards();
}

QString U8(const char *S) { return QString::fromUtf8(S); }

std::unique_ptr<TLorin6Device> NewCardLorin6(const QString &Name) { return NewDeviceOf<TLorin6Device>(Name); }
std::unique_ptr<TLorin612Device> NewCardLorin612(const QString &Name) { return NewDeviceOf<TLorin612Device>(Name); }
std::unique_ptr<TKVRDevice> NewCardKVR(const QString &Name) { return NewDeviceOf<TKVRDevice>(Name); }

TLorin6Zone *AddLorin6Zone(TLorin6Group &Group, uint16_t Number, uint16_t Type, uint16_t Outputs)
{
    auto Z = std::make_unique<TLorin6Zone>();
    Z->SetNumber(Number);
    Z->SetType(Type);
    Z->SetOutputs(Outputs);
    // release() comes only after AddChild, so the zone stays with Group and the caller gets a
    // pointer it does not own.
    Group.AddChild(Z.get());
    return Z.release();
}

TLorin6Group *AddLorin6Group(TLorin6Tactic &Tactic, uint16_t Number, uint16_t ArmType)
{
    auto G = std::make_unique<TLorin6Group>();
    G->SetNumber(Number);
    G->SetArmType(ArmType);
    Tactic.AddChild(G.get());
    return G.release();
}

TCustomEUGroup *AddCardEUGroup(TCustomEUDevice &Dev, uint16_t Number, uint16_t ArmType, uint16_t Indicator,
                               uint16_t EntryDelay, uint16_t ExitDelay)
{
    return AddEUGroup(Dev, Number, ArmType, Indicator, EntryDelay, ExitDelay);
}

TCustomEUZone *AddCardEUZone(TCustomEUGroup &G, uint16_t Connection, uint16_t Type, uint16_t Attribute,
                             uint16_t RelayReaction)
{
    return AddEUZone(G, Connection, Type, Attribute, RelayReaction);
}

void SetKVRInformativity(TKVRDevice &Dev, uint16_t Value) { LoadKVRInformativity(Dev, Value); }

QString CardText(const TreportBase &Card, const QString &Name)
{
    // A missing name and a control of another type both end here: a non-fatal failure and an empty
    // caption.
    auto *L = dynamic_cast<TQRLabel *>(Card.CtrlByName(Name));
    if (!L) {
        ADD_FAILURE() << Name.toStdString() << " is no label";
        return QString();
    }
    return L->Caption();
}

bool CardChecked(const TreportBase &Card, const QString &Name)
{
    auto *B = dynamic_cast<TQRCheckBox *>(Card.CtrlByName(Name));
    if (!B) {
        ADD_FAILURE() << Name.toStdString() << " is no check box";
        return false;
    }
    return B->Checked();
}

bool CardGreyed(const TreportBase &Card, const QString &Name)
{
    TQRComponent *C = Card.CtrlByName(Name);
    // Grey is judged per type: a label's font must be exactly RGB 128,128,128, while a box or
    // shape needs a dotted line; any other type, or an unknown name, fails.
    if (auto *L = dynamic_cast<TQRLabel *>(C))
        return L->FontColor == QColor(0x80, 0x80, 0x80);
    if (auto *B = dynamic_cast<TQRCheckBox *>(C))
        return B->Frame.Style == Qt::DotLine;
    if (auto *S = dynamic_cast<TQRShape *>(C))
        return S->Pen.Style == Qt::DotLine;
    ADD_FAILURE() << Name.toStdString() << " cannot be greyed";
    return false;
}

QString Squeezed(const QString &S) { return S.simplified(); }

QImage CardPage(TreportBase &Card, double Dpi)
{
    // Prepare has to run before Printout() is read; a card that lays out to zero or two pages
    // gives a null image, which BoxInk then reports as a missing box.
    Card.GetReport()->Prepare();
    TQRPrintout *P = Card.GetReport()->Printout();
    if (!P || P->PageCount() != 1) {
        ADD_FAILURE() << "the card did not give one page";
        return QImage();
    }
    return P->RenderPage(0, Dpi);
}

TBoxInk BoxInk(const QImage &Page, double Dpi, TreportBase &Card, const QString &Box)
{
    TBoxInk Ink;
    auto *B = dynamic_cast<TQRCheckBox *>(Card.CtrlByName(Box));
    if (!B || Page.isNull()) {
        ADD_FAILURE() << "no box " << Box.toStdString();
        return Ink;
    }
    // Control rectangles are relative to the page margins, so the margins are added to get
    // millimetres on the page.
    const QMarginsF M = Card.GetReport()->Margins();
    const QRectF MM = B->Size().translated(M.left(), M.top());
    // Pixels per millimetre: at 254 dpi F is 10, so a 4 mm box at 10 mm from the page's edges
    // covers pixels 100 to 140.
    const double F = Dpi / 25.4;
    const QRectF Px(MM.left() * F, MM.top() * F, MM.width() * F, MM.height() * F);
    // Outer reaches 0.3 mm past the box to catch frame lines drawn across its edge; Ring lies 0.45
    // mm inside it, clear of the frame.
    const QRectF Outer = Px.adjusted(-0.3 * F, -0.3 * F, 0.3 * F, 0.3 * F);
    const QRectF Ring = Px.adjusted(0.45 * F, 0.45 * F, -0.45 * F, -0.45 * F);
    // Inside is the middle 60% of the box: a 40-pixel box gives 24 pixels starting 8 pixels in.
    const QRectF Inside = Px.adjusted(Px.width() * 0.2, Px.height() * 0.2, -Px.width() * 0.2, -Px.height() * 0.2);
    // Clipped to the page, so pixel() is never asked for a point outside the image.
    const QRect Scan = Outer.toAlignedRect() & Page.rect();
    for (int Y = Scan.top(); Y <= Scan.bottom(); ++Y)
        for (int X = Scan.left(); X <= Scan.right(); ++X) {
            if (qGray(Page.pixel(X, Y)) >= 128)
                continue;
            // Pixel centres are tested; dark pixels between Ring and Inside count for neither
            // total.
            const QPointF P(X + 0.5, Y + 0.5);
            if (Inside.contains(P))
                ++Ink.Inside;
            else if (!Ring.contains(P))
                ++Ink.Frame;
        }
    return Ink;
}

void CardTest::SetUp()
{
    RegisterCardTestClasses();
    ASSERT_TRUE(Dir.isValid());
}

QString CardTest::PdfText(TreportBase &Card, const QString &Name)
{
    // The old file is removed first, so a failed export cannot pass the existence check with an
    // earlier PDF.
    LastPdf = Dir.filePath(Name);
    QFile::remove(LastPdf);
    EXPECT_TRUE(Card.GetReport()->ExportToPdf(LastPdf));
    EXPECT_TRUE(QFile::exists(LastPdf));
    EXPECT_EQ(PdfPageCount(LastPdf), 1);
    bool Ok = false;
    // The text is still returned when pdftotext fails; only the Ok check marks the failure.
    const QString T = PdfToText(LastPdf, true, &Ok);
    EXPECT_TRUE(Ok) << "pdftotext failed";
    return Squeezed(T);
}
