// The card page: preview and printing of the device cards of the open
// configuration.
#include "configurator/mainform.h"
#include "common/utext.h"
#include "widgets/msgbox.h"
#include "configurator/cards/reptbase.h"
#include "model/clsreg.h"
#include "report/qrpreview.h"
#include "report/quickrep.h"
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSizePolicy>
#include <vector>

namespace {
// Item data of the zoom list: CardZoomChange switches on these kinds, and a percent item carries
// its number only in its text.
enum : int { zkPercent = 1, zkWholePage = 2, zkPageWidth = 3 };
// This relies on the order in which PrepareCardPage adds the zoom items, so reordering the percent
// list changes the default zoom.
const int kDefaultZoomIndex = 1; // "72%"
} // namespace

// The cast relies on CardPreview having been created as a TQRPreview.
TQRPreview *TMainForm::CardPreviewControl() const
{
    return static_cast<TQRPreview *>(CardPreview);
}

// Both lists are refilled on every call, and card kinds are offered only for an open configuration
// that passes validation.
void TMainForm::PrepareCardPage()
{
    CardType->clear();
    CardZoom->clear();
    for (const char *Z : {"50%", "72%", "100%", "200%"})
        CardZoom->addItem(QString::fromLatin1(Z), zkPercent);
    CardZoom->addItem(U("Страница целиком"), zkWholePage);
    CardZoom->addItem(U("По ширине страницы"), zkPageWidth);

    bool Available = false;
    if (FDevice && ValidateDevice()) {
        std::vector<const TReportClass *> List;
        GetReportsFor(FDevice.get(), List);
        for (const TReportClass *Cls : List)
            CardType->addItem(Cls->Caption, QVariant::fromValue(reinterpret_cast<quintptr>(Cls)));
        Available = !List.empty();
    }
    for (QWidget *W : std::initializer_list<QWidget *>{CardType, CardTypeLabel, CardZoom, CardPrinterSetup, CardPrint})
        W->setEnabled(Available);
    // The hidden preview keeps its room on the page, so that the bar stays
    // at the top whether a card is shown or not.
    QSizePolicy Policy = CardPreview->sizePolicy();
    Policy.setRetainSizeWhenHidden(true);
    CardPreview->setSizePolicy(Policy);
    CardPreview->hide();
    if (Available) {
        CardType->setCurrentIndex(0);
        CardZoom->setCurrentIndex(kDefaultZoomIndex);
        // The zoom is set before this call so that the first card's CardZoomChange picks it up;
        // the call is direct rather than through the list.
        CardTypeChange();
        CardPreview->show();
    } else {
        // No card, no zoom: the disabled list shows no choice.
        CardZoom->setCurrentIndex(-1);
    }
}

void TMainForm::CardTypeChange()
{
    // The previous report goes first, so an empty selection or a failed preparation leaves no
    // earlier printout in the preview.
    CloseReport();
    const int I = CardType->currentIndex();
    if (I < 0 || !FDevice)
        return;
    const auto *Cls = reinterpret_cast<const TReportClass *>(CardType->itemData(I).value<quintptr>());
    FReport = Cls->Factory();
    FReport->setParent(qApp);
    FReport->SetDevice(FDevice.get());
    try {
        // If preparing throws, FReport stays set without a printout in the preview until the next
        // CloseReport.
        FReport->GetReport()->Prepare();
        CardPreviewControl()->SetPrintout(FReport->GetReport()->Printout());
        CardZoomChange();
    } catch (const Exception &E) {
        MessageDlg(U("Ошибка при генерации отчета:") + E.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TMainForm::CardZoomChange()
{
    const int I = CardZoom->currentIndex();
    if (I < 0)
        return;
    switch (CardZoom->itemData(I).toInt()) {
    case zkPercent: {
        bool Ok = false;
        // For example, "200%" gives the section "200" and a Percent of 200.
        const int Percent = CardZoom->itemText(I).section(QLatin1Char('%'), 0, 0).toInt(&Ok);
        if (!Ok) {
            MessageDlg(U("Ошибка ввода"), TMsgDlgType::mtError, mbOK);
            return;
        }
        CardPreviewControl()->SetZoom(Percent);
        break;
    }
    case zkWholePage:
        CardPreviewControl()->ZoomToFit();
        break;
    case zkPageWidth:
        CardPreviewControl()->ZoomToWidth();
        break;
    default:
        break;
    }
}

void TMainForm::CardPrinterSetupClick()
{
    if (FReport)
        FReport->GetReport()->PrinterSetup(this);
}

void TMainForm::CardPrintClick()
{
    if (FReport)
        FReport->GetReport()->Print(this);
}

// The preview is detached from the printout before the report that produced it is deleted; it does
// nothing when no report is open.
void TMainForm::CloseReport()
{
    if (!FReport)
        return;
    FReport->GetReport()->FreePrintout();
    CardPreviewControl()->SetPrintout(nullptr);
    delete FReport;
    FReport = nullptr;
}
