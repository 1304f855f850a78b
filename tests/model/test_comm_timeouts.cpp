// The time-out of every numbered step of the EEPROM transfer, against a
// simulated panel that stays silent at that step. The cases take 0.6 to 6 s
// each, so they run side by side in four lanes, one per COM port.
#include "tests/model/comm_fixture.h"
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {
using TStage = TSimPanel::TStage;
using TFaultKind = TSimPanel::TFaultKind;
using std::chrono::milliseconds;

struct TCase {
    bool Write;
    int Step;
    int TimeoutMs;
    TStage Stage;
    int Command;
    TEEFamily Family;
};

struct TOutcome {
    bool FaultHit = false;
    std::vector<TProgressRecord> Records;
    // From the byte left unanswered to the next byte the host sent (the
    // Lorin6 closing 5Ah), or to the failure report when none came.
    long long WaitedMs = -1;
    bool SawClosing = false;
    int EndCount = 0;
};

TOutcome RunCase(const TCase &C, TSimPanel &Panel)
{
    TOutcome O;
    TFixedImageDevice Dev(C.Family);
    TProgressLog Log;
    if (C.Write)
        Dev.EEWrite(Panel.ComNumber(), Log.Handler());
    else
        Dev.EERead(Panel.ComNumber(), Log.Handler());
    O.Records = Log.Records;
    O.FaultHit = Panel.FaultHit();
    O.SawClosing = Panel.SawClosing();
    O.EndCount = Panel.EndCount();
    if (O.FaultHit && !Log.Records.empty()) {
        const auto Fault = Panel.FaultTime();
        auto End = Log.Last().Time;
        for (const TSimPanel::TReceived &R : Panel.ReceivedTimed())
            if (R.Time > Fault) {
                End = R.Time;
                break;
            }
        O.WaitedMs = std::chrono::duration_cast<milliseconds>(End - Fault).count();
    }
    return O;
}

QString ExpectedText(const TCase &C)
{
    const QString NoAnswer = QString::fromUtf8("Нет ответа или неправильный ответ от ППК");
    if (C.Write)
        return QString::fromUtf8("Ошибка записи в EEPROM #%1 (%2)").arg(QString::number(C.Step), NoAnswer);
    if (C.Family == TEEFamily::ExpansionUnit)
        return QString::fromUtf8("Ошибка чтения EEPROM #%1 (%2)").arg(QString::number(C.Step), NoAnswer);
    // The last byte a step received: none at a silent first address, else
    // the acknowledgement of the step before.
    const int Last = (C.Step == 1 && C.Command == 0) ? 0 : 6;
    return QString::fromUtf8("Ошибка чтения EEPROM #%1 (%2) (%3)")
        .arg(QString::number(C.Step), NoAnswer, QString::number(Last));
}
} // namespace

TEST(CommTimeouts, EveryStepWaitsItsOwnTimeOut)
{
    const TEEFamily L6 = TEEFamily::Lorin6;
    const TEEFamily EU = TEEFamily::ExpansionUnit;
    // Four lanes of about 12 s each; the lane is the COM port.
    const std::vector<std::vector<TCase>> Lanes = {
        {{true, 6, 6000, TStage::Command, 256, L6}, {true, 7, 6000, TStage::Address, 300, EU}},
        {{true, 8, 6000, TStage::ReadData, 511, L6}, {false, 2, 6000, TStage::Command, 0, EU}},
        {{false, 3, 6000, TStage::Address, 128, L6}, {false, 4, 6000, TStage::ReadData, 255, L6}},
        {{true, 1, 2000, TStage::Start, TSimPanel::kEveryCommand, L6}, // a panel that never answers
         {true, 2, 600, TStage::Command, 5, L6},
         {true, 3, 600, TStage::Address, 255, EU},
         {true, 4, 900, TStage::Data, 77, L6},
         {true, 5, 2000, TStage::Start, 256, EU},
         {false, 1, 2000, TStage::Start, 0, L6}},
    };

    // Panels and ports are made here: the environment belongs to this thread.
    TNoPort No1(1), No2(2), No3(3), No4(4);
    std::vector<std::unique_ptr<TSimPanel>> Panels;
    for (size_t L = 0; L < Lanes.size(); ++L) {
        Panels.push_back(std::make_unique<TSimPanel>(int(L) + 1));
        ASSERT_TRUE(Panels.back()->IsOpen());
    }

    std::vector<std::vector<TOutcome>> Outcomes(Lanes.size());
    std::vector<std::unique_ptr<QThread>> Threads;
    for (size_t L = 0; L < Lanes.size(); ++L) {
        Threads.emplace_back(QThread::create([&, L] {
            for (const TCase &C : Lanes[L]) {
                TSimPanel &P = *Panels[L];
                P.Reset();
                P.SetFault({TFaultKind::Silent, C.Stage, C.Command, 0});
                Outcomes[L].push_back(RunCase(C, P));
            }
        }));
        Threads.back()->start();
    }
    for (auto &T : Threads)
        ASSERT_TRUE(T->wait(QDeadlineTimer(120000)));

    for (size_t L = 0; L < Lanes.size(); ++L) {
        for (size_t I = 0; I < Lanes[L].size(); ++I) {
            const TCase &C = Lanes[L][I];
            const TOutcome &O = Outcomes[L][I];
            SCOPED_TRACE(testing::Message() << (C.Write ? "write" : "read") << " step " << C.Step);
            ASSERT_TRUE(O.FaultHit);
            ASSERT_FALSE(O.Records.empty());
            EXPECT_EQ(O.Records.back().Kind, TEEProgressKind::Failed);
            EXPECT_EQ(O.Records.back().Percent, 0);
            EXPECT_EQ(O.Records.back().Msg, ExpectedText(C));
            EXPECT_GE(O.WaitedMs, C.TimeoutMs - 20);
            EXPECT_LT(O.WaitedMs, C.TimeoutMs + 700);
            const int Reports = C.Command == TSimPanel::kEveryCommand ? 0 : C.Command;
            int Progress = 0;
            for (const TProgressRecord &R : O.Records)
                Progress += R.Kind == TEEProgressKind::Progress;
            EXPECT_EQ(Progress, Reports);
            // The closing exchange follows a failure too, also when the
            // panel answers nothing at all.
            EXPECT_EQ(O.SawClosing, C.Family == TEEFamily::Lorin6);
            if (C.Family == TEEFamily::Lorin6 && C.Command != TSimPanel::kEveryCommand) {
                EXPECT_EQ(O.EndCount, 1);
            }
        }
    }
}
