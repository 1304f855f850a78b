// The device base page listing a large base file again after another program
// changed it: F3 in a shown main window whose page lists the file with an
// entry in the middle selected, the other program having stored one more
// configuration or deleted it again (every iteration lists the other one).
// Timed: the page shown (the file's directory read again and its nodes
// rebuilt) and the events that follow handled, so the tree is laid out. The
// same for the base of templates while a device family is selected, and F3
// with several large base files open that nobody changed.
#include "bench/basebytes.h"
#include "bench/benchrun.h"
#include "configurator/mainform.h"
#include "configurator/registerall.h"
#include "model/devlib.h"
#include "model/lorin6.h"
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>

namespace {
using TClock = std::chrono::steady_clock;

// A base file of Count entries "device 0" ... laid out directly (storing them
// one by one would rewrite the file each time); all hold one configuration's
// record. Written beside the file and renamed over it, as another program's
// change arrives.
void WriteBase(const QString &Path, int Count)
{
    static const QByteArray Data = [] {
        const std::unique_ptr<TDevice> D =
            TDevice::CreateNamed(TLorin6Device::StaticClass(), QStringLiteral("device"));
        TMemBuffer Buf(TreeSize(D.get()));
        SaveTree(D.get(), Buf);
        return QByteArray(reinterpret_cast<const char *>(Buf.Memory()), Buf.Size());
    }();
    QByteArray File = BaseHeader();
    File.reserve(6 + qsizetype(Count) * (100 + Data.size()));
    for (int I = 0; I < Count; ++I)
        AppendRecord(File, QByteArrayLiteral("device ") + QByteArray::number(I),
                     reinterpret_cast<const uint8_t *>(Data.constData()), Data.size());
    const QString Temp = Path + QStringLiteral(".new");
    QFile F(Temp);
    if (!F.open(QIODevice::WriteOnly) || F.write(File) != File.size())
        std::abort();
    F.close();
    if (std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(Path).constData()) != 0)
        std::abort();
}

// Shows the window and waits until it is on the screen.
void ShowExposed(TMainForm &Form)
{
    Form.show();
    while (!(Form.windowHandle() && Form.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each iteration: Change() is what another program does meanwhile (it
// returns what ListedRight is given) while the menu page is shown, and the
// page is shown in View; the time is that of the showing and the events after
// it. ListedRight checks the tree, else the run stops with Error. Returns the
// time of all iterations.
template <typename TChange, typename TCheck>
double TimeRelists(benchmark::State &State, TMainForm &Form, TMainForm::TDevBaseView View, TChange &&Change,
                   TCheck &&ListedRight, const char *Error)
{
    double Total = 0;
    for (auto _ : State) {
        // The key comes once the other page is on the screen.
        Form.SetCurPage(TMainForm::pgMenu);
        QCoreApplication::processEvents();
        const auto Now = Change();
        const auto T0 = TClock::now();
        Form.ShowDevBase(View);
        QCoreApplication::processEvents();
        const double Took = std::chrono::duration<double>(TClock::now() - T0).count();
        State.SetIterationTime(Took);
        Total += Took;
        if (!ListedRight(Now)) {
            State.SkipWithError(Error);
            break;
        }
    }
    return Total;
}

// Another program stores one more entry in the file at Path (of Count), or
// deletes it again, by turns; the count it leaves.
auto GrowAndShrink(const QString &Path, int Count)
{
    return [Path, Count, Grown = false]() mutable {
        Grown = !Grown;
        const int Now = Grown ? Count + 1 : Count;
        WriteBase(Path, Now);
        return Now;
    };
}

void BM_RelistChangedBase(benchmark::State &State)
{
    const int Count = int(State.range(0));
    QTemporaryDir ExeDir;
    QTemporaryDir Data;
    const QString Path = Data.filePath(QStringLiteral("big.qcf"));
    WriteBase(Path, Count);
    TMainForm Form(ExeDir.path());
    ShowExposed(Form);
    Form.AddLibrary(Path, TMainForm::nkRecent, true);
    QTreeWidgetItem *FileNode = TMainForm::FindNodeByData(Form.devBase, TMainForm::nkFile);
    if (!FileNode || FileNode->childCount() != Count) {
        State.SkipWithError("the base file is not listed");
        return;
    }
    const QString Middle = FileNode->child(Count / 2)->text(0);
    Form.devBase->setCurrentItem(FileNode->child(Count / 2));
    QCoreApplication::processEvents();

    TimeRelists(
        State, Form, TMainForm::TDevBaseView::Load, GrowAndShrink(Path, Count),
        [&](int Now) {
            const QTreeWidgetItem *Cur = Form.devBase->currentItem();
            return FileNode->childCount() == Now && Cur && Cur->text(0) == Middle;
        },
        "the base file is listed wrongly");
    State.counters["entries"] = Count;
}
BENCHMARK(BM_RelistChangedBase)->Arg(10000)->Arg(40000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same for the base of templates, listed under "Шаблоны приборов" after
// the device families, with the first family selected: F3 (the templates
// collapsed) or Ctrl+N (expanded), the templates changed by another program
// since.
void BM_RelistChangedTemplates(benchmark::State &State)
{
    const int Count = int(State.range(0));
    const auto View = State.range(1) ? TMainForm::TDevBaseView::New : TMainForm::TDevBaseView::Load;
    QTemporaryDir ExeDir;
    const QString Path = ExeDir.filePath(QStringLiteral("newdev.qcf"));
    WriteBase(Path, Count);
    TMainForm Form(ExeDir.path());
    ShowExposed(Form);
    QTreeWidgetItem *Root = TMainForm::FindNodeByData(Form.devBase, TMainForm::nkTemplates);
    if (!Root || Root->childCount() < Count) {
        State.SkipWithError("the templates are not listed");
        return;
    }
    Form.ShowDevBase(View);
    const QTreeWidgetItem *Family = Root->child(0);
    Form.devBase->setCurrentItem(Root->child(0));
    const int Families = Root->childCount() - Count;
    QCoreApplication::processEvents();

    TimeRelists(
        State, Form, View, GrowAndShrink(Path, Count),
        [&](int Now) { return Root->childCount() == Families + Now && Form.devBase->currentItem() == Family; },
        "the templates are listed wrongly");
    State.counters["entries"] = Count;
}
BENCHMARK(BM_RelistChangedTemplates)
    ->ArgsProduct({{20000, 40000}, {0, 1}})
    ->ArgNames({"templates", "expanded"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// F3 with Bases base files of Count entries open, none of them changed since
// they were listed, an entry of the last one selected: each file is read
// again, and its nodes stay as they are (the same nodes, the same selection).
// The time per base, ms_per_base, is to stay the same however many are open.
void BM_F3UnchangedBases(benchmark::State &State)
{
    const int Bases = int(State.range(0));
    const int Count = int(State.range(1));
    QTemporaryDir ExeDir;
    QTemporaryDir Data;
    TMainForm Form(ExeDir.path());
    ShowExposed(Form);
    std::vector<QTreeWidgetItem *> FileNodes;
    for (int B = 0; B < Bases; ++B) {
        const QString Path = Data.filePath(QStringLiteral("base%1.qcf").arg(B));
        WriteBase(Path, Count);
        Form.AddLibrary(Path, TMainForm::nkRecent, true);
        FileNodes.push_back(Form.devBase->currentItem());
    }
    // The nodes as listed: a node made anew stands at another address.
    std::vector<std::vector<const QTreeWidgetItem *>> Listed;
    for (const QTreeWidgetItem *N : FileNodes) {
        if (!N || TMainForm::NodeKind(N) != TMainForm::nkFile || N->childCount() != Count) {
            State.SkipWithError("a base file is not listed");
            return;
        }
        Listed.emplace_back();
        for (int I = 0; I < N->childCount(); ++I)
            Listed.back().push_back(N->child(I));
    }
    const QTreeWidgetItem *Selected = FileNodes.back()->child(Count / 2);
    Form.devBase->setCurrentItem(FileNodes.back()->child(Count / 2));
    // The page has been shown with all of them before, as after opening them
    // there.
    Form.ShowDevBase(TMainForm::TDevBaseView::Load);
    QCoreApplication::processEvents();

    const double Total = TimeRelists(
        State, Form, TMainForm::TDevBaseView::Load, [] { return 0; },
        [&](int) {
            if (Form.devBase->currentItem() != Selected)
                return false;
            for (size_t B = 0; B < FileNodes.size(); ++B) {
                const QTreeWidgetItem *N = FileNodes[B];
                if (N->childCount() != Count)
                    return false;
                for (int I = 0; I < Count; ++I)
                    if (N->child(I) != Listed[B][size_t(I)])
                        return false;
            }
            return true;
        },
        "the unchanged bases are listed anew");
    State.counters["bases"] = Bases;
    State.counters["entries"] = Count;
    State.counters["ms_per_base"] = benchmark::Counter(Total * 1000 / Bases, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_F3UnchangedBases)
    ->ArgsProduct({{1, 5, 10, 20}, {10000}})
    ->ArgNames({"bases", "entries"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    UseOffscreenWindows();
    const QTemporaryDir Xdg;
    KeepSettingsIn(Xdg);
    registerAll();
    QApplication App(argc, argv);
    return RunBenchmarks(&argc, argv);
}
