/*
 * Turns telegrams into cell texts and supplies the models, delegate and view behind the scanner's
 * grids. TGridModel keeps a row count that includes the title row and is never below 2. It reports
 * one fewer row to Qt and passes Qt row r to CellText as grid row r + 1. The three subclasses
 * differ only in where their texts come from: a telegram list read through callbacks on every
 * cell, a vector of ranked entries, or row texts copied when appended. Models that change their
 * data call Repaint but leave their row count alone, and TGridView::SetRowCount sizes the grid
 * while keeping a row selected.
 */
#include "scanner/scangrid.h"
#include "common/tdatetime.h"
#include "scanner/core/telegram.h"
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>

// Titles in the same column order as TelegramCellText.
QStringList TelegramColumnTitles()
{
    return {QString::fromUtf8("Дата"), QString::fromUtf8("Время"), QString::fromUtf8("ПЦО"),
            QString::fromUtf8("Напр."), QString::fromUtf8("ППК"), QString::fromUtf8("Тип"),
            QString::fromUtf8("Содержание")};
}

QString TelegramCellText(const TTelegram &T, int Column)
{
    switch (Column) {
    case 0:
        // The date and the time come from the same telegram time, formatted by the system short
        // date and long time formats; any other column number gives an empty text.
        return SysShortDateText(DateTimeToQt(T.Time()).date());
    case 1:
        return SysLongTimeText(DateTimeToQt(T.Time()).time());
    case 2:
        return T.GetMasterText();
    case 3:
        return T.GetDirectionText();
    case 4:
        return T.GetClientText();
    case 5:
        return T.GetDeviceType();
    case 6:
        return T.GetContents();
    default:
        return QString();
    }
}

// Copies all seven texts at once; the per-number views store these rows, so a view row does not
// depend on the scan list.
std::array<QString, kTelegramColumns> TelegramRowTexts(const TTelegram &T)
{
    std::array<QString, kTelegramColumns> R;
    for (int C = 0; C < kTelegramColumns; ++C)
        R[size_t(C)] = TelegramCellText(T, C);
    return R;
}

// ---------------------------------------------------------------- TGridModel

TGridModel::TGridModel(const QStringList &Titles, QObject *Parent)
    : QAbstractTableModel(Parent), FTitles(Titles)
{
}

void TGridModel::SetRowCount(int N)
{
    // Below 2 is raised to 2. Growing from 2 to 5 inserts Qt rows 1..3; shrinking from 5 to 3
    // removes Qt rows 2..3.
    N = std::max(N, 2);
    if (N > FRowCount) {
        beginInsertRows(QModelIndex(), FRowCount - 1, N - 2);
        FRowCount = N;
        endInsertRows();
    } else if (N < FRowCount) {
        beginRemoveRows(QModelIndex(), N - 1, FRowCount - 2);
        FRowCount = N;
        endRemoveRows();
    }
}

void TGridModel::Repaint()
{
    // Spans Qt rows 0 to FRowCount - 2, which are all the data rows, and every column, for the
    // display role only.
    emit dataChanged(index(0, 0), index(FRowCount - 2, int(FTitles.size()) - 1), {Qt::DisplayRole});
}

int TGridModel::rowCount(const QModelIndex &Parent) const
{
    // A flat table: child indexes have no rows, and the title row is not counted because the
    // header shows it.
    return Parent.isValid() ? 0 : FRowCount - 1;
}

int TGridModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FTitles.size());
}

QVariant TGridModel::data(const QModelIndex &Index, int Role) const
{
    if (Role != Qt::DisplayRole || !Index.isValid())
        return QVariant();
    return CellText(Index.column(), Index.row() + 1);
}

QVariant TGridModel::headerData(int Section, Qt::Orientation O, int Role) const
{
    // Only horizontal display-role titles come from FTitles; every other request goes to the base
    // class.
    if (O == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < FTitles.size())
        return FTitles[Section];
    return QAbstractTableModel::headerData(Section, O, Role);
}

// -------------------------------------------------------- TTelegramGridModel

TTelegramGridModel::TTelegramGridModel(TCountFn Count, TItemFn Item, QObject *Parent)
    : TGridModel(TelegramColumnTitles(), Parent), FCount(std::move(Count)), FItem(std::move(Item))
{
}

QString TTelegramGridModel::CellText(int Column, int Row) const
{
    // Grid row 1 shows item 0. Rows past FCount() and a null item give empty texts, so the grid
    // may be longer than the list. The count is asked again for every cell.
    const int I = Row - 1;
    if (I < 0 || I >= FCount())
        return QString();
    const TTelegram *T = FItem(I);
    return T ? TelegramCellText(*T, Column) : QString();
}

// ---------------------------------------------------------- TRatingGridModel

TRatingGridModel::TRatingGridModel(const QString &NumberTitle, QObject *Parent)
    : TGridModel({QString::fromUtf8("№п/п"), NumberTitle, QString::fromUtf8("Количество телеграмм")}, Parent)
{
}

// Entries are replaced and repainted, but the row count is left as it is; UpdateRating sets it to
// entries + 1.
void TRatingGridModel::SetEntries(std::vector<TEntry> E)
{
    FEntries = std::move(E);
    Repaint();
}

QString TRatingGridModel::CellText(int Column, int Row) const
{
    const int I = Row - 1;
    if (I < 0 || I >= int(FEntries.size()))
        return QString();
    switch (Column) {
    case 0:
        // The rank is the grid row itself, so the first entry is ranked 1.
        return QString::number(Row);
    case 1:
        return QString::number(FEntries[size_t(I)].Number);
    case 2:
        return QString::number(FEntries[size_t(I)].Count);
    default:
        return QString();
    }
}

// ------------------------------------------------------------ TTextRowsModel

TTextRowsModel::TTextRowsModel(QObject *Parent) : TGridModel(TelegramColumnTitles(), Parent) {}

void TTextRowsModel::Clear()
{
    // The grid's row count is left to the caller, ShowViewCount in the views.
    FRows.clear();
    Repaint();
}

void TTextRowsModel::Append(TRow Row)
{
    FRows.push_back(std::move(Row));
    Repaint();
}

QString TTextRowsModel::CellText(int Column, int Row) const
{
    const int I = Row - 1;
    // The column is checked as well because every row is a fixed array of seven texts.
    if (I < 0 || I >= int(FRows.size()) || Column < 0 || Column >= kTelegramColumns)
        return QString();
    return FRows[size_t(I)][size_t(Column)];
}

// ------------------------------------------------------------- TGridDelegate

void TGridDelegate::paint(QPainter *P, const QStyleOptionViewItem &Opt, const QModelIndex &Index) const
{
    // Colours come from the Active group in both cases, so a selected row looks the same whether
    // or not the grid has focus.
    const bool Selected = Opt.state & QStyle::State_Selected;
    const QPalette &Pal = Opt.palette;
    P->save();
    P->fillRect(Opt.rect, Selected ? Pal.color(QPalette::Active, QPalette::Highlight)
                                   : Pal.color(QPalette::Active, QPalette::Base));
    P->setPen(Selected ? Pal.color(QPalette::Active, QPalette::HighlightedText)
                       : Pal.color(QPalette::Active, QPalette::Text));
    P->setFont(Opt.font);
    P->setClipRect(Opt.rect);
    const QString Text = Index.data(Qt::DisplayRole).toString();
    const QFontMetrics Fm(Opt.font);
    // The baseline at top + 2 + ascent puts the top of the glyphs 2 pixels below the cell's top;
    // the clip set above keeps long texts inside the cell.
    P->drawText(Opt.rect.left() + 2, Opt.rect.top() + 2 + Fm.ascent(), Text);
    P->restore();
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem &Opt, const QModelIndex &Index) const
{
    Q_UNUSED(Index);
    const QFontMetrics Fm(Opt.font);
    // The width is a fixed 64; the height leaves 2 pixels above and below the text. The fixed
    // vertical header set in the constructor decides the actual row height.
    return QSize(64, Fm.height() + 4);
}

// ----------------------------------------------------------------- TGridView

TGridView::TGridView(const QString &Name, TGridModel *Model, int RowHeight, QWidget *Parent)
    : QTableView(Parent), FModel(Model)
{
    setObjectName(Name);
    setModel(Model);
    setItemDelegate(new TGridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // The model always has at least one data row, so row 1 can be selected from the start.
    SetRow(1);
}

int TGridView::Row() const
{
    // Returns the smallest top of all selection ranges, moved to grid numbering; with no selection
    // model or no selection, row 1.
    const QItemSelectionModel *S = selectionModel();
    if (S) {
        const QItemSelection Sel = S->selection();
        int Top = -1;
        for (const QItemSelectionRange &R : Sel)
            if (Top < 0 || R.top() < Top)
                Top = R.top();
        if (Top >= 0)
            return Top + 1;
    }
    return 1;
}

void TGridView::SetRow(int R)
{
    // The row is kept within the data rows; with RowCount 4, R = 9 selects row 3. ClearAndSelect
    // with Rows selects the whole row and makes it current.
    R = std::clamp(R, 1, FModel->RowCount() - 1);
    const QModelIndex I = FModel->index(R - 1, 0);
    selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QItemSelectionModel::SelectionFlags TGridView::selectionCommand(const QModelIndex &Index, const QEvent *Event) const
{
    // The view would clear the selection there, and Row() would fall back
    // to row 1 behind the user's back.
    if (!Index.isValid() && Event && Event->isPointerEvent())
        return QItemSelectionModel::NoUpdate;
    return QTableView::selectionCommand(Index, Event);
}

void TGridView::SetRowCount(int N)
{
    // Old is read before resizing. When the removed rows took the selection with them, or nothing
    // was selected, Old is selected again and clamped: row 5 in a grid shrunk to 3 becomes row 2.
    const int Old = Row();
    const bool Had = selectionModel()->hasSelection();
    FModel->SetRowCount(N);
    if (!Had || !selectionModel()->hasSelection())
        SetRow(Old);
}
