// The message box helper and the guard every handler runs in.
#include "widgets/msgbox.h"
#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {
struct TSeen {
    QString Title, Text;
    QStringList Buttons;
};

// Answers the next real box by a button's text, or by Esc when Button is
// empty.
void AnswerNextBox(TSeen &Seen, const QString &Button)
{
    // The 20 ms shot fires inside the box's own event loop, so AnswerNextBox must be called before
    // the blocking call it answers, and Seen must outlive that call because it is captured by
    // reference.
    QTimer::singleShot(20, [&Seen, Button] {
        auto *Box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // ASSERT_NE inside the lambda returns only from the lambda, so when no modal box is up
        // nothing is recorded or answered.
        ASSERT_NE(Box, nullptr);
        Seen.Title = Box->windowTitle();
        Seen.Text = Box->text();
        // All labels are recorded before any answer, so a test can check the full button set even
        // of a box closed by Esc.
        for (QAbstractButton *B : Box->buttons())
            Seen.Buttons << B->text();
        if (Button.isEmpty()) {
            Box->reject();
            return;
        }
        // A text that matches no button clicks nothing.
        for (QAbstractButton *B : Box->buttons())
            if (B->text() == Button)
                B->click();
    });
}
} // namespace

TEST(MessageBoxes, StandardBoxesHaveEnglishCaptionsAndButtons)
{
    // With no hook, MessageDlg shows a real QMessageBox for the timer to find.
    SetMsgBoxHook(nullptr);
    TSeen Seen;
    AnswerNextBox(Seen, QStringLiteral("&No"));
    // The Russian text passes through unchanged, while the caption and button labels come from the
    // box type and the button set.
    EXPECT_EQ(MessageDlg(QString::fromUtf8("Выйти из программы ?"), TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(Seen.Title, QStringLiteral("Confirmation"));
    EXPECT_EQ(Seen.Text, QString::fromUtf8("Выйти из программы ?"));
    EXPECT_EQ(Seen.Buttons.size(), 2);
    EXPECT_TRUE(Seen.Buttons.contains(QStringLiteral("&Yes")));
    EXPECT_TRUE(Seen.Buttons.contains(QStringLiteral("&No")));

    TSeen Err;
    AnswerNextBox(Err, QStringLiteral("OK"));
    // mtError with mbOK alone gives exactly one button, "OK", under the caption "Error".
    EXPECT_EQ(MessageDlg(QStringLiteral("x"), TMsgDlgType::mtError, mbOK), mrOk);
    EXPECT_EQ(Err.Title, QStringLiteral("Error"));
    EXPECT_EQ(Err.Buttons, QStringList{QStringLiteral("OK")});

    // Esc is the box's Cancel.
    TSeen Esc;
    // An empty button text makes the timer reject the box; with Yes, No and Cancel present the
    // call returns mrCancel.
    AnswerNextBox(Esc, QString());
    EXPECT_EQ(MessageDlg(QStringLiteral("y"), TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
    EXPECT_EQ(Esc.Buttons.size(), 3);

    TSeen Sys;
    AnswerNextBox(Sys, QStringLiteral("OK"));
    // SystemMessageBox takes its caption as the second argument and returns mrOk when OK is
    // clicked.
    EXPECT_EQ(SystemMessageBox(QStringLiteral("z"), QString::fromUtf8("Ошибка")), mrOk);
    EXPECT_EQ(Sys.Title, QString::fromUtf8("Ошибка"));
}

TEST(MessageBoxes, TheGuardShowsWhatLeavesAHandler)
{
    std::vector<TMsgBoxRequest> Shown;
    // The hook takes the place of the box: it records each request and answers mrOk without
    // showing anything.
    SetMsgBoxHook([&](const TMsgBoxRequest &R) {
        Shown.push_back(R);
        return int(mrOk);
    });
    // The guard's box uses this application title as its caption, as Shown[0].Caption checks.
    SetApplicationTitle(QStringLiteral("Title"));
    int Depth = -1;
    Guarded([&] {
        // GuardDepth counts the Guarded calls in progress: 1 here, and back to 0 once the
        // exception has left.
        Depth = GuardDepth();
        throw Exception(QString::fromUtf8("Сбой"));
    });
    EXPECT_EQ(Depth, 1);
    EXPECT_EQ(GuardDepth(), 0);
    // Of the four throwing handlers only the Exception "Сбой" and the runtime_error "plain" reach
    // the hook; EAbort and an Exception with empty text show nothing, hence the count of 2.
    Guarded([] { throw EAbort(); });
    Guarded([] { throw Exception(QString()); });
    Guarded([] { throw std::runtime_error("plain"); });
    bool Ran = false;
    Guarded([&] { Ran = true; });
    EXPECT_TRUE(Ran);
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0].Text, QString::fromUtf8("Сбой"));
    EXPECT_EQ(Shown[0].Caption, QStringLiteral("Title"));
    EXPECT_EQ(Shown[0].Type, TMsgDlgType::mtError);
    EXPECT_TRUE(Shown[0].System);
    EXPECT_EQ(Shown[1].Text, QStringLiteral("plain"));
    // Resetting the hook and the title keeps later tests on real boxes and an empty caption.
    SetMsgBoxHook(nullptr);
    SetApplicationTitle(QString());
}

TEST(MessageBoxes, TheSaveDialogAsksBeforeCreatingAFile)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    {
        // An empty old.QCF is enough for the file to count as existing.
        QFile F(Dir.path() + QStringLiteral("/old.QCF"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    std::vector<TMsgBoxRequest> Shown;
    // The hook reads Answer at each request, so changing it between runs changes only the later
    // answers.
    int Answer = mrNo;
    SetMsgBoxHook([&](const TMsgBoxRequest &R) {
        Shown.push_back(R);
        return Answer;
    });
    const auto Run = [&](const QString &Name) {
        TFileDialog D(nullptr, QString::fromUtf8("Сохранить в базе приборов"), Dir.path());
        D.setOption(QFileDialog::DontUseNativeDialog);
        D.setAcceptMode(QFileDialog::AcceptSave);
        // DontConfirmOverwrite keeps Qt's own replace question away, so only the create prompt
        // reaches the hook.
        D.setOption(QFileDialog::DontConfirmOverwrite);
        D.SetCreatePrompt(true);
        D.selectFile(Name);
        // accept() runs the dialog's checks without exec, and result() then tells whether the
        // dialog accepted.
        D.accept();
        return D.result() == QDialog::Accepted;
    };
    // Answering No leaves the dialog unaccepted.
    EXPECT_FALSE(Run(QStringLiteral("new.QCF")));
    ASSERT_EQ(Shown.size(), 1u);
    // The prompt names the full path, then two lines of question.
    EXPECT_EQ(Shown[0].Text, Dir.path() + QString::fromUtf8("/new.QCF\nЭтот файл не существует.\nСоздать его?"));
    EXPECT_EQ(Shown[0].Caption, QString::fromUtf8("Сохранить в базе приборов"));
    EXPECT_EQ(Shown[0].Buttons, unsigned(mbYes | mbNo));
    Answer = mrYes;
    EXPECT_TRUE(Run(QStringLiteral("new.QCF")));
    EXPECT_EQ(Shown.size(), 2u);
    // An existing file is not asked about.
    EXPECT_TRUE(Run(QStringLiteral("old.QCF")));
    // No new request: the count stays at 2.
    EXPECT_EQ(Shown.size(), 2u);
    SetMsgBoxHook(nullptr);
}
