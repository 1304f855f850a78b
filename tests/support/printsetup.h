#pragma once
// The printer setup dialog filled in as a user does who prints to a PDF
// file: the file entry of the printer list and the file's name, a paper
// size chosen in the dialog's properties, a number of copies; then the
// dialog's accept button clicked. For tests that set a printer up through
// a program's own button.
#include "tests/support/printdialog.h"
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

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
