/*
 * Builds the printed scan listing in code: a quick report on A4 with a page header, title, column
 * header, detail, summary and page footer band, each holding labels placed in millimetres. The
 * detail labels, the parameter memo and the total label are kept in public fields. The names given
 * to components let the main window find them. The form made last is recorded in a guarded
 * pointer, so Instance reports nullptr once that form is destroyed.
 */
#include "scanner/scanrep.h"
#include "common/utext.h"
#include <QPointer>
#include <iterator>

namespace {

// QPointer clears itself when the form is deleted.
QPointer<TfrmScanRep> GInstance;

// Columns of the listing: left edge and width in millimetres inside the
// margins (190 mm); the contents take about two thirds of the page.
struct TColumn {
    const char *Title;
    const char *Name;
    double Left;
    double Width;
};
// Each column leaves a 1 mm gap before the next: the date spans 0..14, the time 15..29, and the
// contents 62..190, which ends at the 190 mm text width.
constexpr TColumn kColumns[] = {
    {"Дата", "rDate", 0, 14},       {"Время", "rTime", 15, 14},    {"ПЦО", "rMaster", 30, 9},
    {"Напр.", "rDirection", 40, 11}, {"ППК", "rClient", 52, 9},     {"Содержание", "rContents", 62, 128},
};

// Creates a label on the band; the name is set only when one is given, and the column titles pass
// none.
TQRLabel *AddLabel(QObject *Band, const QString &Caption, double Left, double Top, double Width, double Height,
                   const char *Name = nullptr, bool Bold = false)
{
    auto *L = new TQRLabel(Band, Caption);
    L->SetBounds(Left, Top, Width, Height);
    if (Name)
        L->SetName(QString::fromLatin1(Name));
    L->Font.setBold(Bold);
    return L;
}

} // namespace

TfrmScanRep::TfrmScanRep(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frmScanRep"));
    Report = new TQuickRep(this);
    Report->SetName(QStringLiteral("Report"));
    Report->SetPage(QPageSize::A4, QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    Report->SetFont(QFont(QStringLiteral("Arial"), 8));
    Report->PrintIfEmpty = false;
    Report->FirstPageHeader = true;
    Report->LastPageFooter = true;

    // The bands, from top to bottom.
    auto *PageHeader = new TQRBand(Report, TQRBandType::rbPageHeader, 7);
    PageHeader->SetName(QStringLiteral("PageHeaderBand"));
    AddLabel(PageHeader, U("Сканер радиоэфира"), 0, 0, 80, 4.5, "QRLabel1");
    auto *Now = new TQRSysData(PageHeader, TQRSysDataType::qrsDateTime);
    Now->SetName(QStringLiteral("QRSysData1"));
    Now->SetBounds(100, 0, 90, 4.5);
    Now->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *Title = new TQRBand(Report, TQRBandType::rbTitle, 12);
    Title->SetName(QStringLiteral("TitleBand"));
    AddLabel(Title, U("Параметры отчета"), 0, 0, 80, 4.5, "QRLabel2", true);
    ReportParams = new TQRMemo(Title);
    ReportParams->SetName(QStringLiteral("ReportParams"));
    // The memo sits 5 mm down, under the bold title label, across the full 190 mm width.
    ReportParams->SetBounds(0, 5, 190, 4);

    auto *ColumnHeader = new TQRBand(Report, TQRBandType::rbColumnHeader, 6);
    ColumnHeader->SetName(QStringLiteral("ColumnHeaderBand"));
    for (const TColumn &C : kColumns)
        AddLabel(ColumnHeader, U(C.Title), C.Left, 0.5, C.Width, 4.5, nullptr, true);
    auto *Rule = new TQRShape(ColumnHeader, TQRShapeType::qrsHorLine);
    // The rule under the column titles starts 5 mm down, below the 4.5 mm high titles that begin
    // at 0.5 mm.
    Rule->SetBounds(0, 5, 190, 1);
    Rule->Pen.Width = 0.5;

    auto *Detail = new TQRBand(Report, TQRBandType::rbDetail, 4);
    Detail->SetName(QStringLiteral("DetailBand"));
    // The order of kColumns decides which field receives which label: index 0 is the date and
    // index 5 the contents.
    TQRLabel *Row[std::size(kColumns)];
    for (size_t I = 0; I < std::size(kColumns); ++I) {
        const TColumn &C = kColumns[I];
        // Fixed width: a long contents text is cut off at the margin.
        auto *L = new TQRLabel(Detail);
        L->SetBounds(C.Left, 0, C.Width, 4);
        L->SetName(QString::fromLatin1(C.Name));
        Row[I] = L;
    }
    rDate = Row[0];
    rTime = Row[1];
    rMaster = Row[2];
    rDirection = Row[3];
    rClient = Row[4];
    rContents = Row[5];

    auto *Summary = new TQRBand(Report, TQRBandType::rbSummary, 8);
    Summary->SetName(QStringLiteral("SummaryBand"));
    // The label starts empty; the caller fills it by its name or through the field.
    TotalRecords = AddLabel(Summary, QString(), 0, 2, 80, 4.5, "TotalRecords");

    auto *PageFooter = new TQRBand(Report, TQRBandType::rbPageFooter, 7);
    PageFooter->SetName(QStringLiteral("PageFooterBand"));
    auto *PageNo = new TQRSysData(PageFooter, TQRSysDataType::qrsPageNumber);
    PageNo->SetName(QStringLiteral("QRSysData2"));
    PageNo->Text = U("Страница ");
    PageNo->SetBounds(140, 2, 50, 4.5);
    PageNo->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Set last, so Instance returns this form only after all of its components exist.
    GInstance = this;
}

TfrmScanRep::~TfrmScanRep() = default;

TfrmScanRep *TfrmScanRep::Instance()
{
    return GInstance.data();
}
