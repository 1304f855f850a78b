// Panel and station ratings over the scan list, and the per-number views.
#include "scanner/nxrscan.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

namespace {

constexpr int kRatingColumnWidths[3] = {50, 60, 330};
constexpr int kViewColumnWidths[kTelegramColumns] = {60, 52, 30, 30, 30, 32, 3000};

} // namespace

TRateFilter TNXRScan::PPKFilter() const
{
    TRateFilter F;
    F.Window = RatingTimePPK->currentIndex();
    F.Commands = TlgToPPKRating->isChecked();
    F.Events = TlgFromPPKRating->isChecked();
    return F;
}

TRateFilter TNXRScan::PCOFilter() const
{
    TRateFilter F;
    F.Window = RatingTimePCO->currentIndex();
    return F;
}

void TNXRScan::InitPPKRating()
{
    PPKRatingModel->SetEntries({});
    PPKRatingGrid->SetRowCount(2);
    for (int I = 0; I < 3; ++I)
        PPKRatingGrid->SetColumnWidth(I, kRatingColumnWidths[I]);
}

void TNXRScan::InitPCORating()
{
    PCORatingModel->SetEntries({});
    PCORatingGrid->SetRowCount(2);
    for (int I = 0; I < 3; ++I)
        PCORatingGrid->SetColumnWidth(I, kRatingColumnWidths[I]);
}

void TNXRScan::UpdatePPKRating()
{
    const TRateFilter F = PPKFilter();
    auto E = RankNumbers(FRateKeys, F, RatingNow(F), TRatedNumber::Panel);
    const int Rows = int(E.size()) + 1;
    PPKRatingModel->SetEntries(std::move(E));
    PPKRatingGrid->SetRowCount(Rows);
}

void TNXRScan::UpdatePCORating()
{
    const TRateFilter F = PCOFilter();
    auto E = RankNumbers(FRateKeys, F, RatingNow(F), TRatedNumber::Station);
    const int Rows = int(E.size()) + 1;
    PCORatingModel->SetEntries(std::move(E));
    PCORatingGrid->SetRowCount(Rows);
}

void TNXRScan::InitPPKView()
{
    PPKViewModel->Clear();
    RatingPPKViewGrid->SetRowCount(2);
    for (int I = 0; I < kTelegramColumns; ++I)
        RatingPPKViewGrid->SetColumnWidth(I, kViewColumnWidths[I]);
}

void TNXRScan::InitPCOView()
{
    PCOViewModel->Clear();
    RatingPCOViewGrid->SetRowCount(2);
    for (int I = 0; I < kTelegramColumns; ++I)
        RatingPCOViewGrid->SetColumnWidth(I, kViewColumnWidths[I]);
}

void TNXRScan::OpenPPKView()
{
    const QString Text = PPKRatingModel->CellText(1, PPKRatingGrid->Row());
    if (Text.isEmpty())
        return;
    bool Ok = false;
    const int N = Text.toInt(&Ok);
    if (Ok && N >= 1 && N <= kMaxPanel)
        FViewedPPK = N;
    ShowPage(RatingPPKViewTS);
    InitPPKView();
    PPKNumber->setText(QString::number(FViewedPPK));
    FillPPKView();
}

void TNXRScan::OpenPCOView()
{
    const QString Text = PCORatingModel->CellText(1, PCORatingGrid->Row());
    if (Text.isEmpty())
        return;
    bool Ok = false;
    const int N = Text.toInt(&Ok);
    if (Ok && N >= 1 && N <= kMaxStation)
        FViewedPCO = N;
    ShowPage(RatingPCOViewTS);
    InitPCOView();
    PCONumber->setText(QString::number(FViewedPCO));
    FillPCOView();
}

void TNXRScan::FillPPKView()
{
    const TRateFilter F = PPKFilter();
    for (int I : ViewItems(FRateKeys, F, RatingNow(F), TRatedNumber::Panel, FViewedPPK))
        if (I < FScanList->Count())
            PPKViewModel->Append(TelegramRowTexts(*FScanList->Get(I)));
    RatingPPKViewGrid->SetRowCount(PPKViewModel->Rows() + 1);
    PPKCount->setText(QString::number(PPKViewModel->Rows()));
}

void TNXRScan::FillPCOView()
{
    const TRateFilter F = PCOFilter();
    for (int I : ViewItems(FRateKeys, F, RatingNow(F), TRatedNumber::Station, FViewedPCO))
        if (I < FScanList->Count())
            PCOViewModel->Append(TelegramRowTexts(*FScanList->Get(I)));
    RatingPCOViewGrid->SetRowCount(PCOViewModel->Rows() + 1);
    PCOCount->setText(QString::number(PCOViewModel->Rows()));
}

void TNXRScan::AppendToPPKView(const TTelegram &T)
{
    const TRateFilter F = PPKFilter();
    if (!ViewTakes(MakeRateKey(T), F, RatingNow(F), TRatedNumber::Panel, FViewedPPK))
        return;
    PPKViewModel->Append(TelegramRowTexts(T));
    RatingPPKViewGrid->SetRowCount(PPKViewModel->Rows() + 1);
    PPKCount->setText(QString::number(PPKViewModel->Rows()));
}

void TNXRScan::AppendToPCOView(const TTelegram &T)
{
    const TRateFilter F = PCOFilter();
    if (!ViewTakes(MakeRateKey(T), F, RatingNow(F), TRatedNumber::Station, FViewedPCO))
        return;
    PCOViewModel->Append(TelegramRowTexts(T));
    RatingPCOViewGrid->SetRowCount(PCOViewModel->Rows() + 1);
    PCOCount->setText(QString::number(PCOViewModel->Rows()));
}

void TNXRScan::CloseRatingPPKViewClick()
{
    ShowPage(RatingPPK);
}

void TNXRScan::CloseRatingPCOViewClick()
{
    ShowPage(RatingPCO);
}

void TNXRScan::TlgFromPPKRatingClick()
{
    // At least one direction stays counted.
    if (!TlgFromPPKRating->isChecked() && !TlgToPPKRating->isChecked())
        TlgToPPKRating->setChecked(true);
    UpdatePPKRating();
}

void TNXRScan::TlgToPPKRatingClick()
{
    if (!TlgFromPPKRating->isChecked() && !TlgToPPKRating->isChecked())
        TlgFromPPKRating->setChecked(true);
    UpdatePPKRating();
}

void TNXRScan::RatingPPKClick()
{
    UpdatePPKRating();
}

void TNXRScan::RatingPCOClick()
{
    UpdatePCORating();
}
