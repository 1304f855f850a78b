// Qt's own dialogs in the desktop's language: on a Russian desktop the base
// page's file dialog shows Qt's Russian texts beside our filter, on an
// English or C desktop it is English; our standard message boxes stay English
// on every desktop. Qt takes the language when the application object is
// made, so each desktop is a process of its own: a death-test child, started
// afresh with the locale in its environment.
#include "conf_fixture.h"
#include "common/startup.h"
#include "common/utext.h"
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The locale variables of the processes started while it lives: LANG only.
class TDesktopLanguage {
public:
    explicit TDesktopLanguage(const char *Lang)
    {
        for (const char *V : kVars) {
            const char *Old = std::getenv(V);
            FOld.push_back(Old ? std::optional<std::string>(Old) : std::nullopt);
            unsetenv(V);
        }
        setenv("LANG", Lang, 1);
    }
    ~TDesktopLanguage()
    {
        for (size_t I = 0; I < std::size(kVars); ++I)
            if (FOld[I])
                setenv(kVars[I], FOld[I]->c_str(), 1);
            else
                unsetenv(kVars[I]);
    }

private:
    static constexpr const char *kVars[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};
    std::vector<std::optional<std::string>> FOld;
};

QString Text(QWidget *Parent, const char *Name)
{
    auto *L = Parent->findChild<QLabel *>(QString::fromLatin1(Name));
    return L ? L->text() : QStringLiteral("<none>");
}

} // namespace

class QtLanguage : public TConfTest {
protected:
    // In the child: Qt's translation as the programs install it, then the
    // real dialog that "Файл ..." opens and a real standard box, their texts
    // written to stderr one per line. Exits 0 when both were shown.
    [[noreturn]] void PrintDialogTexts()
    {
        InstallQtTranslation();
        TMainForm &F = Start();
        SetFileDialogHook(nullptr);
        SetMsgBoxHook(nullptr);
        QString Dialog;
        QTimer::singleShot(0, &F, [&Dialog] {
            auto *D = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!D)
                return;
            auto *Box = D->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *Accept = Box ? Box->button(QDialogButtonBox::Open) : nullptr;
            auto *Types = D->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            Dialog = QStringLiteral("accept=[%1]\nname=[%2]\nlookin=[%3]\ntypes=[%4]\nfilter=[%5]\n")
                         .arg(Accept ? Accept->text() : QStringLiteral("<none>"), Text(D, "fileNameLabel"),
                              Text(D, "lookInLabel"), Text(D, "fileTypeLabel"),
                              Types ? Types->currentText() : QStringLiteral("<none>"));
            D->reject();
        });
        F.devFile->click();

        QString Message;
        QTimer::singleShot(0, &F, [&Message] {
            auto *M = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!M)
                return;
            QStringList Buttons;
            for (QAbstractButton *B : M->buttons())
                Buttons << B->text();
            Buttons.sort();
            Message = QStringLiteral("box=[%1: %2]\n").arg(M->windowTitle(), Buttons.join(QLatin1Char('|')));
            M->reject();
        });
        MessageDlg(U("Выйти из программы ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);

        const QByteArray Out = (Dialog + Message).toUtf8();
        std::fwrite(Out.constData(), 1, size_t(Out.size()), stderr);
        std::fflush(stderr);
        _exit(Dialog.isEmpty() || Message.isEmpty() ? 1 : 0);
    }

    // In the child: the save dialog's questions as the programs show them,
    // ours before a file is created and Qt's before one is replaced, their
    // buttons written to stderr (sorted). Exits 0 when both were shown.
    [[noreturn]] void PrintSaveQuestions()
    {
        InstallQtTranslation();
        TMainForm &F = Start();
        SetMsgBoxHook(nullptr);
        {
            QFile Old(DataPath(QStringLiteral("old.QCF")));
            if (!Old.open(QIODevice::WriteOnly))
                _exit(2);
        }
        QString Out;
        int Shown = 0;
        const auto Answer = [&](const char *Name) {
            QTimer::singleShot(0, &F, [&, Name] {
                auto *M = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!M)
                    return;
                ++Shown;
                QStringList Buttons;
                for (QAbstractButton *B : M->buttons())
                    Buttons << B->text();
                Buttons.sort();
                Out += QStringLiteral("%1=[%2]\n").arg(QLatin1String(Name), Buttons.join(QLatin1Char('|')));
                M->reject();
            });
        };
        TFileDialog D(&F, U("Сохранить в базе приборов"), Data.path());
        D.setOption(QFileDialog::DontUseNativeDialog);
        D.setAcceptMode(QFileDialog::AcceptSave);
        D.SetCreatePrompt(true);
        D.selectFile(QStringLiteral("new.QCF"));
        Answer("create");
        D.accept();
        D.selectFile(QStringLiteral("old.QCF"));
        Answer("replace");
        D.accept();

        const QByteArray Bytes = Out.toUtf8();
        std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), stderr);
        std::fflush(stderr);
        _exit(Shown == 2 ? 0 : 1);
    }

    void SetUp() override
    {
        TConfTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(QtLanguage, TheBaseFileDialogSpeaksTheDesktopLanguageAndOurBoxesStayEnglish)
{
    // The standard box, the same on every desktop: English caption and
    // buttons (sorted).
    const std::string Box = "box=\\[Confirmation: &No\\|&Yes\\|Cancel\\]";
    {
        SCOPED_TRACE("Russian desktop");
        TDesktopLanguage Lang("ru_RU.UTF-8");
        EXPECT_EXIT(PrintDialogTexts(), ::testing::ExitedWithCode(0),
                    "accept=\\[&Открыть\\]\n"
                    "name=\\[&Имя файла:\\]\n"
                    "lookin=\\[Перейти к:\\]\n"
                    "types=\\[Типы файлов:\\]\n"
                    "filter=\\[База приборов \\(\\*\\.QCF\\)\\]\n" +
                        Box);
    }
    for (const char *English : {"C", "en_US.UTF-8"}) {
        SCOPED_TRACE(English);
        TDesktopLanguage Lang(English);
        EXPECT_EXIT(PrintDialogTexts(), ::testing::ExitedWithCode(0),
                    "accept=\\[&Open\\]\n"
                    "name=\\[File &name:\\]\n"
                    "lookin=\\[Look in:\\]\n"
                    "types=\\[Files of type:\\]\n"
                    "filter=\\[База приборов \\(\\*\\.QCF\\)\\]\n" +
                        Box);
    }
}

// The question the save dialog asks before it creates a file stands in for
// the platform dialog's own: its buttons speak the desktop's language as
// Qt's question before a file is replaced does in the same dialog.
TEST_F(QtLanguage, TheSaveDialogsQuestionsSpeakOneLanguage)
{
    {
        SCOPED_TRACE("Russian desktop");
        TDesktopLanguage Lang("ru_RU.UTF-8");
        EXPECT_EXIT(PrintSaveQuestions(), ::testing::ExitedWithCode(0),
                    "create=\\[&Да\\|&Нет\\]\nreplace=\\[&Да\\|&Нет\\]\n");
    }
    for (const char *English : {"C", "en_US.UTF-8"}) {
        SCOPED_TRACE(English);
        TDesktopLanguage Lang(English);
        EXPECT_EXIT(PrintSaveQuestions(), ::testing::ExitedWithCode(0),
                    "create=\\[&No\\|&Yes\\]\nreplace=\\[&No\\|&Yes\\]\n");
    }
}
