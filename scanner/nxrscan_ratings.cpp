// Panel and station ratings over the scan list, and the per-number views.
#include "scanner/nxrscan.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <algorithm>

namespace {

constexpr int kRatingColumnWidths[3] = {50, 60, 330};
constexpr int kViewColumnWidths[kTelegramColumns] = {60, 52, 30, 30, 30, 32, 3000};

TDateTime Now()
{
    return DateTimeFromQt(QDateTime::currentDateTime());
}

} // namespace

TRateKey MakeRateKey(const TTelegram &T)
{
    TRateKey K;
    K.Time = T.Time();
    K.Master = int16_t(std::clamp(T.GetMaster(), -1, 32767));
    K.Client = int16_t(std::clamp(T.GetClient(), -1, 32767));
    K.Direction = int8_t(std::clamp(T.GetDirection(), -1, 1));
    K.Good = !T.HasError() && !dynamic_cast<const TMessageTlg *>(&T);
    return K;
}

std::vector<TRatingGridModel::TEntry> RankNumbers(const std::vector<TRateKey> &Keys, const TRateFilter &F,
                                                  TDateTime Now, bool Panels)
{
    const int Max = Panels ? TNXRScan::kMaxPanel : TNXRScan::kMaxStation;
    // Slot 0 takes what is not counted, so that the pass has no branches.
    int Counts[TNXRScan::kMaxPanel + 1] = {};
    const bool Limit = F.Window > 0;
    const TDateTime Bound = Now - F.Window / 96.0;
    const bool DirOk[3] = {F.Events, F.Commands, true}; // direction 0, 1, none
    for (const TRateKey &K : Keys) {
        const int N = Panels ? K.Client : K.Master;
        const bool In = K.Good & DirOk[K.Direction == 0 ? 0 : K.Direction == 1 ? 1 : 2] &
                        (!Limit | (K.Time >= Bound)) & (N >= 1) & (N <= Max);
        ++Counts[In ? N : 0];
    }
    // Ranking: largest count first, equal counts in increasing order of
    // number; a counting sort over the counts that occur.
    int Top = 0;
    int Ranked = 0;
    for (int N = 1; N <= Max; ++N)
        if (Counts[N] > 0) {
            Top = std::max(Top, Counts[N]);
            ++Ranked;
        }
    std::vector<TRatingGridModel::TEntry> R(size_t(Ranked), TRatingGridModel::TEntry{0, 0});
    if (Ranked == 0)
        return R;
    // First[c]: where the numbers with count c start.
    std::vector<int> First(size_t(Top) + 2, 0);
    for (int N = 1; N <= Max; ++N)
        ++First[size_t(Counts[N])];
    int Pos = 0;
    for (int C = Top; C >= 1; --C) {
        const int Here = First[size_t(C)];
        First[size_t(C)] = Pos;
        Pos += Here;
    }
    for (int N = 1; N <= Max; ++N)
        if (Counts[N] > 0)
            R[size_t(First[size_t(Counts[N])]++)] = {N, Counts[N]};
    return R;
}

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
    auto E = RankNumbers(FRateKeys, F, F.Window > 0 ? Now() : 0, true);
    const int Rows = int(E.size()) + 1;
    PPKRatingModel->SetEntries(std::move(E));
    PPKRatingGrid->SetRowCount(Rows);
}

void TNXRScan::UpdatePCORating()
{
    const TRateFilter F = PCOFilter();
    auto E = RankNumbers(FRateKeys, F, F.Window > 0 ? Now() : 0, false);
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
    const TDateTime At = F.Window > 0 ? Now() : 0;
    for (int I = 0; I < FScanList->Count() && I < int(FRateKeys.size()); ++I) {
        const TRateKey &K = FRateKeys[size_t(I)];
        if (K.Client == FViewedPPK && RateCounted(K, F, At))
            PPKViewModel->Append(TelegramRowTexts(*FScanList->Get(I)));
    }
    RatingPPKViewGrid->SetRowCount(PPKViewModel->Rows() + 1);
    PPKCount->setText(QString::number(PPKViewModel->Rows()));
}

void TNXRScan::FillPCOView()
{
    const TRateFilter F = PCOFilter();
    const TDateTime At = F.Window > 0 ? Now() : 0;
    for (int I = 0; I < FScanList->Count() && I < int(FRateKeys.size()); ++I) {
        const TRateKey &K = FRateKeys[size_t(I)];
        if (K.Master == FViewedPCO && RateCounted(K, F, At))
            PCOViewModel->Append(TelegramRowTexts(*FScanList->Get(I)));
    }
    RatingPCOViewGrid->SetRowCount(PCOViewModel->Rows() + 1);
    PCOCount->setText(QString::number(PCOViewModel->Rows()));
}

void TNXRScan::AppendToPPKView(const TTelegram &T)
{
    const TRateKey K = MakeRateKey(T);
    const TRateFilter F = PPKFilter();
    if (K.Client != FViewedPPK || !RateCounted(K, F, F.Window > 0 ? Now() : 0))
        return;
    PPKViewModel->Append(TelegramRowTexts(T));
    RatingPPKViewGrid->SetRowCount(PPKViewModel->Rows() + 1);
    PPKCount->setText(QString::number(PPKViewModel->Rows()));
}

void TNXRScan::AppendToPCOView(const TTelegram &T)
{
    const TRateKey K = MakeRateKey(T);
    const TRateFilter F = PCOFilter();
    if (K.Master != FViewedPCO || !RateCounted(K, F, F.Window > 0 ? Now() : 0))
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
