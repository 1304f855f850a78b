#pragma once
// Helpers of the query tests: scan logs written into the temporary current
// folder, an answerer for the file dialogs, and a fixture that makes the
// window with its report form once the logs are in place.
#include "scanner/nxrscan.h"
#include "scanner/scanrep.h"
#include "tests/scanner/scanfixture.h"
#include <QDate>
#include <QFileDialog>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using TTelegrams = std::vector<std::unique_ptr<TTelegram>>;

// The day of the stored traffic in these tests.
extern const QDate kQueryDay;
TDateTime DayAt(int H, int M, int S = 0, int Ms = 0);
// A scan log in the current folder, named after NameAt (a millisecond of
// its own for every log), holding Tlgs; returns its full name.
QString WriteScanLog(const QDateTime &NameAt, const TTelegrams &Tlgs);
QString WriteScanLog(int NameMs, const TTelegrams &Tlgs);
// N events of one station and panel, one second apart from Begin.
TTelegrams TelegramSeries(int N, TDateTime Begin, int Station = 1, int Panel = 1);
// After the log was connected its second record goes bad, claiming 1000
// bytes where fewer are left, while the file keeps its size and time (as on
// a failing medium).
void SpoilSecondRecord(const QString &Name);
TTelegrams Telegrams(std::unique_ptr<TTelegram> A, std::unique_ptr<TTelegram> B = nullptr,
                     std::unique_ptr<TTelegram> C = nullptr);

// Answers the file dialogs as the configurator's tests answer theirs: through
// the hook of ExecFileDialog, each dialog is recorded and gets the next path
// queued (an empty path cancels it); a dialog with nothing queued fails the
// test and is cancelled. A file dialog that shows up on the screen instead
// (one opened past the shared helper, waiting for a person) fails the test
// and is closed.
class TFileDialogAnswerer : public QObject {
public:
    TFileDialogAnswerer();
    ~TFileDialogAnswerer() override;
    void Queue(const QString &Path) { FPaths << Path; }
    // Paths queued and not yet asked for.
    const QStringList &Pending() const { return FPaths; }
    // objectName of every dialog seen, and the name filters and default
    // suffix of the last one.
    const QStringList &Names() const { return FNames; }
    const QStringList &Filters() const { return FFilters; }
    const QString &DefaultSuffix() const { return FSuffix; }
    bool LastWasSave() const { return FSave; }

private:
    bool Answer(QFileDialog &D);
    void Poll();
    QTimer *FTimer;
    QStringList FPaths;
    QStringList FNames;
    QStringList FFilters;
    QString FSuffix;
    bool FSave = false;
};

class QueryWindow : public ::testing::Test {
protected:
    void TearDown() override;
    // The window, then the report form, then the first show (which binds
    // the report), as the program entry does.
    void Open();

    template <class T>
    T *Child(const char *Name)
    {
        T *C = W->findChild<T *>(QString::fromLatin1(Name));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }
    QString Shown();
    void Show(const char *Page);
    // Rows 1.. of a grid, cells joined by "|".
    QStringList Rows(const char *Grid);
    void SetPeriod(const QDate &D1, int H1, int M1, const QDate &D2, int H2, int M2);
    void SetNumbers(bool UseMaster, const char *Master, bool UseClient, const char *Client, bool ShowErrors);
    // A click on "Выполнить".
    void Run();
    // The window opened on Count (150 unless given) events of station 5 and
    // panel 12 on the query day, all of them found: the report fills more
    // than one page.
    void QueryLongDay(int Count = 150);

    TTempCwd Cwd;
    TBoxAnswerer Boxes;
    TFileDialogAnswerer Files;
    std::unique_ptr<TNXRScan> W;
    std::unique_ptr<TfrmScanRep> Rep;
};
