// Panel and station ratings over the scan list, and the per-number views.
#include "scanner/nxrscan.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

namespace {

// Rank, number and count columns of a rating grid, applied by InitRating.
constexpr int kRatingColumnWidths[3] = {50, 60, 330};
// One width per telegram column, in the order of TelegramColumnTitles; the contents column is wide
// enough that long texts are not cut at the column edge.
constexpr int kViewColumnWidths[kTelegramColumns] = {60, 52, 30, 30, 30, 32, 3000};

} // namespace

// Picks the panel-side members for Panel and the station-side ones for any other value, so every
// method below serves both ratings through one code path.
TNXRScan::TRatingSide TNXRScan::Side(TRatedNumber By)
{
    if (By == TRatedNumber::Panel)
        return {kMaxPanel, PPKRatingModel, PPKRatingGrid, RatingPPKViewTS, PPKViewModel, RatingPPKViewGrid,
                PPKNumber, PPKCount, FViewedPPK};
    return {kMaxStation, PCORatingModel, PCORatingGrid, RatingPCOViewTS, PCOViewModel, RatingPCOViewGrid,
            PCONumber, PCOCount, FViewedPCO};
}

// Only the panel side reads the two direction boxes; for the station side Commands and Events keep
// TRateFilter's defaults and only the time window comes from the form.
TRateFilter TNXRScan::RatingFilter(TRatedNumber By) const
{
    TRateFilter F;
    if (By == TRatedNumber::Panel) {
        F.Window = RatingTimePPK->currentIndex();
        F.Commands = TlgToPPKRating->isChecked();
        F.Events = TlgFromPPKRating->isChecked();
    } else {
        F.Window = RatingTimePCO->currentIndex();
    }
    return F;
}

void TNXRScan::InitRating(TRatedNumber By)
{
    const TRatingSide S = Side(By);
    // An empty rating still shows two grid rows: the title row and one blank data row, the grid's
    // minimum.
    S.RatingModel->SetEntries({});
    S.RatingGrid->SetRowCount(2);
    for (int I = 0; I < 3; ++I)
        S.RatingGrid->SetColumnWidth(I, kRatingColumnWidths[I]);
}

void TNXRScan::UpdateRating(TRatedNumber By)
{
    const TRatingSide S = Side(By);
    const TRateFilter F = RatingFilter(By);
    // The row count is taken before E is moved into the model, because E is empty after the move;
    // for example, 5 ranked numbers give a 6-row grid.
    auto E = RankNumbers(FRateKeys, F, RatingNow(F), By);
    const int Rows = int(E.size()) + 1;
    S.RatingModel->SetEntries(std::move(E));
    S.RatingGrid->SetRowCount(Rows);
}

void TNXRScan::InitView(TRatedNumber By)
{
    const TRatingSide S = Side(By);
    S.ViewModel->Clear();
    S.ViewGrid->SetRowCount(2);
    for (int I = 0; I < kTelegramColumns; ++I)
        S.ViewGrid->SetColumnWidth(I, kViewColumnWidths[I]);
}

void TNXRScan::OpenView(TRatedNumber By)
{
    const TRatingSide S = Side(By);
    // Column 1 of the selected row holds the number; an empty text means the blank data row is
    // selected, and the view does not open.
    const QString Text = S.RatingModel->CellText(1, S.RatingGrid->Row());
    if (Text.isEmpty())
        return;
    bool Ok = false;
    const int N = Text.toInt(&Ok);
    // Text that is not a number or lies outside 1..Max leaves Viewed unchanged, and the view then
    // opens for the number viewed before.
    if (Ok && N >= 1 && N <= S.Max)
        S.Viewed = N;
    ShowPage(S.ViewPage);
    InitView(By);
    S.Number->setText(QString::number(S.Viewed));
    FillView(By);
}

void TNXRScan::FillView(TRatedNumber By)
{
    const TRatingSide S = Side(By);
    const TRateFilter F = RatingFilter(By);
    // ViewItems yields indices into the scan list; an index at or past the list's current count is
    // skipped.
    for (int I : ViewItems(FRateKeys, F, RatingNow(F), By, S.Viewed))
        if (I < FScanList->Count())
            S.ViewModel->Append(TelegramRowTexts(*FScanList->Get(I)));
    ShowViewCount(S);
}

void TNXRScan::AppendToView(TRatedNumber By, const TTelegram &T)
{
    const TRatingSide S = Side(By);
    const TRateFilter F = RatingFilter(By);
    // A new telegram joins the open view only if its key passes the same filter and time window
    // that FillView uses and belongs to the viewed number.
    if (!ViewTakes(MakeRateKey(T), F, RatingNow(F), By, S.Viewed))
        return;
    S.ViewModel->Append(TelegramRowTexts(T));
    ShowViewCount(S);
}

void TNXRScan::ShowViewCount(const TRatingSide &S)
{
    // The grid gets one row more than the view holds, for the title row, while the label shows
    // only the data rows.
    S.ViewGrid->SetRowCount(S.ViewModel->Rows() + 1);
    S.Count->setText(QString::number(S.ViewModel->Rows()));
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
    // The rating is rebuilt after the boxes are corrected, so RatingFilter reads a pair with at
    // least one box checked.
    UpdatePPKRating();
}

void TNXRScan::TlgToPPKRatingClick()
{
    // Unchecking the to-panel box while the from-panel box is clear checks the from-panel box
    // again.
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
