/*
 * Builds scan logs and telegram lists for the query tests, answers file dialogs for them, and
 * drives the query window through its named child controls. WriteScanLog writes telegrams through
 * TLogWriter into the current folder, and TelegramSeries and Telegrams build the lists it takes.
 * TFileDialogAnswerer is the file dialog hook for as long as it lives, and it polls for modal
 * dialogs that get past the hook. Open must run before Child or any helper built on it, since they
 * all look up controls under W.
 */
#include "tests/scanner/queryfixture.h"
#include "scanner/core/logger.h"
#include "tests/support/filedialogs.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>

const QDate kQueryDay(2007, 1, 24);

TDateTime DayAt(int H, int M, int S, int Ms)
{
    return DateTimeFromQt(QDateTime(kQueryDay, QTime(H, M, S, Ms)));
}

QString WriteScanLog(const QDateTime &NameAt, const TTelegrams &Tlgs)
{
    TLogWriter W(QString(), NameAt);
    EXPECT_TRUE(W.Opened()) << W.FileName().toStdString();
    for (const auto &T : Tlgs)
        W.Write(*T);
    return W.FileName();
}

QString WriteScanLog(int NameMs, const TTelegrams &Tlgs)
{
    // The log is named after 09:00:00 on the query day plus NameMs, so NameMs 1 gives
    // 09:00:00.001; each log needs its own value.
    return WriteScanLog(QDateTime(kQueryDay, QTime(9, 0, 0, NameMs)), Tlgs);
}

TTelegrams TelegramSeries(int N, TDateTime Begin, int Station, int Panel)
{
    TTelegrams R;
    R.reserve(size_t(N));
    for (int I = 0; I < N; ++I)
        R.push_back(KavoTelegramAt(Station, 0x00, Panel, 0x60, Begin + I / 86400.0));
    return R;
}

TTelegrams Telegrams(std::unique_ptr<TTelegram> A, std::unique_ptr<TTelegram> B, std::unique_ptr<TTelegram> C)
{
    TTelegrams R;
    // Null arguments are skipped, so Telegrams(A) gives one element; the non-null arguments are
    // left empty by the move.
    for (auto *T : {&A, &B, &C})
        if (*T)
            R.push_back(std::move(*T));
    return R;
}

// ------------------------------------------------------ file dialogs

void SpoilSecondRecord(const QString &Name)
{
    // The times are read before the write so they can be put back afterwards; the write itself
    // would change the modification time.
    struct stat Before {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &Before), 0);
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::ReadWrite));
    ASSERT_TRUE(F.seek(4 + 27));
    ASSERT_EQ(F.write("\xE8\x03", 2), 2);
    F.close();
    const timespec Times[2] = {Before.st_atim, Before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(Name).constData(), Times, 0), 0);
}

TFileDialogAnswerer::TFileDialogAnswerer() : FTimer(new QTimer(this))
{
    // The destructor sets the hook to nullptr rather than restoring an earlier one.
    SetFileDialogHook([this](QFileDialog &D) { return Answer(D); });
    FTimer->setInterval(20);
    connect(FTimer, &QTimer::timeout, this, &TFileDialogAnswerer::Poll);
    FTimer->start();
}

TFileDialogAnswerer::~TFileDialogAnswerer()
{
    SetFileDialogHook(nullptr);
}

bool TFileDialogAnswerer::Answer(QFileDialog &D)
{
    FNames << D.objectName();
    FFilters = D.nameFilters();
    FSuffix = D.defaultSuffix();
    FSave = D.acceptMode() == QFileDialog::AcceptSave;
    return AnswerFileDialog(D, FPaths);
}

void TFileDialogAnswerer::Poll()
{
    auto *D = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    // The "refused" mark keeps a dialog to one failure, because Poll fires every 20 ms until the
    // queued reject has run.
    if (!D || !D->isVisible() || D->property("refused").toBool())
        return;
    D->setProperty("refused", true);
    ADD_FAILURE() << "file dialog waits for a person: " << D->objectName().toStdString();
    // The reject is queued, so it runs from the event loop after Poll returns.
    QMetaObject::invokeMethod(D, "reject", Qt::QueuedConnection);
}

// ------------------------------------------------------ the fixture

void QueryWindow::TearDown()
{
    // The window goes before the report form, the reverse of the order Open makes them in.
    W.reset();
    Rep.reset();
    // A path still queued means a dialog the test expected never asked for it.
    EXPECT_TRUE(Files.Pending().isEmpty()) << "file names left unused";
}

void QueryWindow::Open()
{
    W = std::make_unique<TNXRScan>();
    Rep = std::make_unique<TfrmScanRep>();
    W->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
    W->activateWindow();
    (void)QTest::qWaitForWindowActive(W.get(), 1000);
    // The report form is made before the first show because the show is what binds it.
    ASSERT_EQ(W->ScanRep(), Rep.get());
}

QString QueryWindow::Shown()
{
    return Child<QTabWidget>("Pages")->currentWidget()->objectName();
}

void QueryWindow::Show(const char *Page)
{
    Child<QTabWidget>("Pages")->setCurrentWidget(Child<QWidget>(Page));
}

QStringList QueryWindow::Rows(const char *Grid)
{
    return GridRows(*Child<TGridView>(Grid), QLatin1Char('|'));
}

void QueryWindow::SetPeriod(const QDate &D1, int H1, int M1, const QDate &D2, int H2, int M2)
{
    Child<QDateEdit>("rDateBegin")->setDate(D1);
    Child<QSpinBox>("rHoursBegin")->setValue(H1);
    Child<QSpinBox>("rMinBegin")->setValue(M1);
    Child<QDateEdit>("rDateEnd")->setDate(D2);
    Child<QSpinBox>("rHoursEnd")->setValue(H2);
    Child<QSpinBox>("rMinEnd")->setValue(M2);
}

void QueryWindow::SetNumbers(bool UseMaster, const char *Master, bool UseClient, const char *Client,
                             bool ShowErrors)
{
    Child<QCheckBox>("rUseMaster")->setChecked(UseMaster);
    Child<QLineEdit>("rMasterNumber")->setText(QString::fromUtf8(Master));
    Child<QCheckBox>("rUseClient")->setChecked(UseClient);
    Child<QLineEdit>("rClientNumber")->setText(QString::fromUtf8(Client));
    Child<QCheckBox>("rShowErrors")->setChecked(ShowErrors);
}

void QueryWindow::Run()
{
    QTest::mouseClick(Child<QPushButton>("RunQuery"), Qt::LeftButton);
}

void QueryWindow::QueryLongDay(int Count)
{
    // Events start at 10:00:00, one second apart, so 150 of them end at 10:02:29, well inside the
    // 00:00 to 23:59 period set below.
    WriteScanLog(1, TelegramSeries(Count, DayAt(10, 0), 5, 12));
    ASSERT_NO_FATAL_FAILURE(Open());
    Show("ExecuteTS");
    SetPeriod(kQueryDay, 0, 0, kQueryDay, 23, 59);
    SetNumbers(false, "", false, "", true);
    Run();
    // On failure the message box texts are printed.
    ASSERT_EQ(Shown(), QStringLiteral("ReportTS")) << Boxes.Texts().join(QLatin1Char(';')).toStdString();
    ASSERT_EQ(W->QueryResults().size(), size_t(Count));
}
