#pragma once
// The printer setup dialog filled in as a user does who prints to a PDF
// file: the file entry of the printer list and the file's name, a paper
// size chosen in the dialog's properties, a number of copies; then the
// dialog's accept button clicked. For tests that set a printer up through
// a program's own button.
#include "common/savewhole.h"
#include "tests/support/filelimit.h"
#include "tests/support/printcancel.h"
#include "tests/support/printdialog.h"
#include "tests/support/runaway.h"
#include <QDialogButtonBox>
#include <QPageSize>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

// What a user saw and did in the dialog.
struct TPrintSetupSeen {
    bool Shown = false;
    // The printer the dialog set up.
    QPrinter *Printer = nullptr;
    // The dialog's accept button as it read when the dialog was shown.
    QString AcceptText;
    // The paper size was found in the properties and chosen, and the
    // properties were accepted.
    bool PaperChosen = false;
    bool CopiesSet = false;
};

// Qt's own text of an OK button, in the language Qt speaks now.
inline QString StandardOkText()
{
    QDialogButtonBox Box(QDialogButtonBox::Ok);
    return Box.button(QDialogButtonBox::Ok)->text();
}

namespace PrintSetupDetail {
// The properties dialog the print dialog opens over itself: Paper chosen,
// then accepted through its OK button.
inline void AnswerNextProperties(QWidget *PrintDialog, const QString &Paper, std::shared_ptr<TPrintSetupSeen> Seen)
{
    auto *Timer = new QTimer;
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, PrintDialog, Paper, Seen] {
        QWidget *Props = QApplication::activeModalWidget();
        if (!Props || Props == PrintDialog || !Props->isVisible())
            return;
        Timer->stop();
        Timer->deleteLater();
        auto *Sizes = Props->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        auto *Box = Props->findChild<QDialogButtonBox *>();
        QPushButton *Ok = Box ? Box->button(QDialogButtonBox::Ok) : nullptr;
        const int Index = Sizes ? Sizes->findText(Paper) : -1;
        if (Index >= 0 && Ok) {
            Sizes->setCurrentIndex(Index);
            Seen->PaperChosen = true;
            QTest::mouseClick(Ok, Qt::LeftButton);
        } else {
            QMetaObject::invokeMethod(Props, "reject", Qt::QueuedConnection);
        }
    });
    Timer->start();
}
} // namespace PrintSetupDetail

// Answers the next printer setup dialog: printing to File on Paper (a
// paper size's name as the dialog lists it, e.g. "A5") in Copies copies,
// accepted through its accept button. The result fills in as the dialog is
// answered.
inline std::shared_ptr<TPrintSetupSeen> SetUpPdfInNextPrintDialog(const QString &File, const QString &Paper,
                                                                  int Copies)
{
    auto Seen = std::make_shared<TPrintSetupSeen>();
    PrintDialogDetail::OnNextPrintDialog([File, Paper, Copies, Seen](QPrintDialog *Dlg) {
        Seen->Shown = true;
        Seen->Printer = Dlg->printer();
        auto *Box = Dlg->findChild<QDialogButtonBox *>(QString(), Qt::FindDirectChildrenOnly);
        QPushButton *Accept = Box ? Box->button(QDialogButtonBox::Ok) : nullptr;
        if (!Accept) {
            QMetaObject::invokeMethod(Dlg, "reject", Qt::QueuedConnection);
            return;
        }
        Seen->AcceptText = Accept->text();
        // Printing to a file is the last entry, after the queues there are;
        // the properties belong to the printer chosen.
        if (auto *Printers = Dlg->findChild<QComboBox *>(QStringLiteral("printers")))
            Printers->setCurrentIndex(Printers->count() - 1);
        if (auto *Name = Dlg->findChild<QLineEdit *>(QStringLiteral("filename")))
            Name->setText(File);
        if (auto *Count = Dlg->findChild<QSpinBox *>(QStringLiteral("copies"))) {
            Count->setValue(Copies);
            Seen->CopiesSet = Count->value() == Copies;
        }
        if (auto *Properties = Dlg->findChild<QPushButton *>(QStringLiteral("properties"))) {
            PrintSetupDetail::AnswerNextProperties(Dlg, Paper, Seen);
            // The properties open modally over the dialog; this returns once
            // they are answered.
            QTest::mouseClick(Properties, Qt::LeftButton);
        }
        QTest::mouseClick(Accept, Qt::LeftButton);
    });
    return Seen;
}

// A print that fails or is cancelled after the printer was set up: the
// printer's file during it, the room the file system leaves (0: no limit),
// whether "Отмена" is pressed in the progress window, and the box it
// shows (empty: none).
struct TSpoiltPrint {
    const char *What;
    QString File;
    rlim_t Room;
    bool Cancel;
    QString Message;
};

// Every way a print to Pdf can come to nothing: no printer, a folder that
// is not there (Missing is a file in it), a full file system, a cancel.
inline std::vector<TSpoiltPrint> SpoiltPrints(const QString &Pdf, const QString &Missing)
{
    const QString NotReady = QString::fromUtf8("Принтер не готов к печати");
    return {{"no printer", QString(), 0, false, NotReady},
            {"a folder that is not there", Missing, 0, false, WithReason(NotReady, SystemReason(ENOENT))},
            {"a full file system", Pdf, 4096, false, WithReason(NotReady, SystemReason(EFBIG))},
            {"cancelled", Pdf, 0, true, QString()}};
}

// Prints on P as C says through Print (a click on the program's print
// button), "Отмена" pressed at the progress window's step CancelStep.
inline void SpoilPrint(QPrinter &P, const TSpoiltPrint &C, int CancelStep, const std::function<void()> &Print)
{
    P.setOutputFileName(C.File);
    std::unique_ptr<TPrintCanceller> Cancel;
    if (C.Cancel)
        Cancel = std::make_unique<TPrintCanceller>(CancelStep);
    std::unique_ptr<TFileSizeLimit> Full;
    if (C.Room) {
        Full = std::make_unique<TFileSizeLimit>(C.Room);
        ASSERT_TRUE(Full->Ok());
    }
    TWatchdog Watch(20, C.What);
    Print();
    if (Cancel) {
        ASSERT_TRUE(Cancel->Pressed());
    }
}

// P is set up as SetUpPdfInNextPrintDialog left it (A5, 3 copies, a PDF
// file) and is not inside a job.
inline void ExpectSetUpA5ThreeCopies(const QPrinter &P)
{
    EXPECT_NE(P.printerState(), QPrinter::Active);
    EXPECT_EQ(P.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(P.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(P.copyCount(), 3);
}
