#pragma once
// Measures how busy the process keeps itself while the object lives: the
// activations of socket notifiers (a serial port's read notifier among them)
// and the CPU time used by all its threads. Create it in the main thread.
#include <QCoreApplication>
#include <QEvent>
#include <ctime>

class TBusyMeter : public QObject {
public:
    TBusyMeter() : FCpu0(CpuMs()) { QCoreApplication::instance()->installEventFilter(this); }
    ~TBusyMeter() override { QCoreApplication::instance()->removeEventFilter(this); }
    TBusyMeter(const TBusyMeter &) = delete;
    TBusyMeter &operator=(const TBusyMeter &) = delete;

    int Activations() const { return FActivations; }
    double CpuUsedMs() const { return CpuMs() - FCpu0; }

protected:
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (E->type() == QEvent::SockAct)
            ++FActivations;
        return false;
    }

private:
    static double CpuMs()
    {
        timespec T{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
        return double(T.tv_sec) * 1000.0 + double(T.tv_nsec) / 1e6;
    }

    int FActivations = 0;
    double FCpu0;
};
