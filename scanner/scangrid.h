#pragma once
// The scanner's owner-drawn grids: a table view over a model whose row count
// counts the title row as the grids of the scanner always did (at least two
// rows, the title row and one data row that may be empty), cell texts made
// on demand by the model, and one delegate that paints every cell flat, text
// 2 pixels right and below the corner, clipped to the cell.
#include "common/systext.h"
#include "scanner/core/ratings.h"
#include <QAbstractTableModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <array>
#include <functional>
#include <vector>

class TTelegram;
class QDateTime;
class QTime;

// The seven columns of every telegram list (scan grid, per-number views,
// report grid): date, time, station, direction, panel, type, contents.
constexpr int kTelegramColumns = 7;
QStringList TelegramColumnTitles();
QString TelegramCellText(const TTelegram &T, int Column);
std::array<QString, kTelegramColumns> TelegramRowTexts(const TTelegram &T);

// Base model. RowCount is the grid's row count with the title row; the view
// shows RowCount - 1 data rows, the titles going to the header.
class TGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TGridModel(const QStringList &Titles, QObject *Parent);

    int RowCount() const { return FRowCount; }
    // Grows or shrinks the grid at its end; at least 2.
    void SetRowCount(int N);
    // Every visible cell is drawn again.
    void Repaint();
    // Text of cell (Column, Row), Row counted with the title row (>= 1).
    virtual QString CellText(int Column, int Row) const = 0;

    int rowCount(const QModelIndex &Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override;

private:
    QStringList FTitles;
    int FRowCount = 2;
};

// Rows from a list of telegrams that somebody else owns: row r shows item
// r - 1, or nothing past the list's end.
class TTelegramGridModel : public TGridModel {
    Q_OBJECT
public:
    using TCountFn = std::function<int()>;
    using TItemFn = std::function<const TTelegram *(int)>;
    TTelegramGridModel(TCountFn Count, TItemFn Item, QObject *Parent);
    QString CellText(int Column, int Row) const override;

private:
    TCountFn FCount;
    TItemFn FItem;
};

// A rating: rank, number, count per row.
class TRatingGridModel : public TGridModel {
    Q_OBJECT
public:
    using TEntry = TRankEntry;
    TRatingGridModel(const QString &NumberTitle, QObject *Parent);
    // The ranked entries; the view sizes the grid.
    void SetEntries(std::vector<TEntry> E);
    const std::vector<TEntry> &Entries() const { return FEntries; }
    QString CellText(int Column, int Row) const override;

private:
    std::vector<TEntry> FEntries;
};

// Rows of texts copied from telegrams (the per-number views); the view sizes
// the grid.
class TTextRowsModel : public TGridModel {
    Q_OBJECT
public:
    using TRow = std::array<QString, kTelegramColumns>;
    explicit TTextRowsModel(QObject *Parent);
    void Clear();
    void Append(TRow Row);
    int Rows() const { return int(FRows.size()); }
    QString CellText(int Column, int Row) const override;

private:
    std::vector<TRow> FRows;
};

// Paints a cell: the system highlight for the selected row, the base colour
// otherwise; the text at +2,+2 from the corner, clipped, never elided.
class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *P, const QStyleOptionViewItem &Opt, const QModelIndex &Index) const override;
    QSize sizeHint(const QStyleOptionViewItem &Opt, const QModelIndex &Index) const override;
};

// The grid: whole-row selection, one row always selected, rows of fixed
// height, no row header, columns the user may size.
class TGridView : public QTableView {
    Q_OBJECT
public:
    TGridView(const QString &Name, TGridModel *Model, int RowHeight, QWidget *Parent);
    TGridModel *Grid() const { return FModel; }
    int RowCount() const { return FModel->RowCount(); }
    // The top row of the selection, counted with the title row (>= 1).
    int Row() const;
    void SetRow(int R);
    // Sizes the grid; the selected row stays, or moves to the last row when
    // its own row is gone.
    void SetRowCount(int N);
    void Repaint() { FModel->Repaint(); }
    void SetColumnWidth(int Column, int Width) { setColumnWidth(Column, Width); }

protected:
    // A click beside the rows (below the last one, right of the last
    // column) leaves the selection as it is.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &Index,
                                                         const QEvent *Event = nullptr) const override;

private:
    TGridModel *FModel;
};
