#pragma once
// Guards for a step that must neither hang nor take memory: this process's
// resident memory as /proc/self/status gives it, a watchdog that ends the
// test program when the step does not come back, and a heap that hands out
// memory already written to, as in a program that has run a while.
#include <malloc.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

// Resident memory of this process in kB, now and at its peak; -1 where
// /proc does not tell.
struct TResident {
    long NowKB = -1;
    long PeakKB = -1;
};

inline TResident ResidentMemory()
{
    TResident R;
    std::ifstream In("/proc/self/status");
    std::string Key;
    while (In >> Key) {
        if (Key == "VmRSS:")
            In >> R.NowKB;
        else if (Key == "VmHWM:")
            In >> R.PeakKB;
        std::getline(In, Key);
    }
    return R;
}

// Starts the peak again from the memory in use now, so that a later peak
// tells what a step took even after earlier steps took more; false where
// the kernel does not let it.
inline bool ResetResidentPeak()
{
    const int Fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    const bool Ok = ::write(Fd, "5", 1) == 1;
    ::close(Fd);
    return Ok;
}

// While an object lives, the test program ends with What on stderr when it
// is still in the step after Seconds: a step that hangs then fails its
// suite instead of holding it up. The step runs on the calling thread, so
// nothing but ending the program can stop it.
class TWatchdog {
public:
    TWatchdog(int Seconds, std::string What)
        : FThread([this, Seconds, What = std::move(What)] {
              std::unique_lock<std::mutex> Lock(FMutex);
              if (FCond.wait_for(Lock, std::chrono::seconds(Seconds), [this] { return FDone; }))
                  return;
              std::fprintf(stderr, "Failure: still running after %d s: %s\n", Seconds, What.c_str());
              std::fflush(stderr);
              std::_Exit(EXIT_FAILURE);
          })
    {
    }
    ~TWatchdog()
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FDone = true;
        }
        FCond.notify_one();
        FThread.join();
    }
    TWatchdog(const TWatchdog &) = delete;
    TWatchdog &operator=(const TWatchdog &) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FDone = false;
    std::thread FThread;
};

// While an object lives, memory that malloc hands out (from its bins, not
// from calloc) holds Fill in every byte instead of what a fresh heap gives,
// mostly zeros: a field that a constructor leaves unset then reads Fill, as
// it reads leftovers in a program that has run a while. glibc fills with
// the complement of the value given to M_PERTURB; allocators that know no
// M_PERTURB (sanitizers) fill with their own pattern or not at all.
class TDirtyHeap {
public:
    explicit TDirtyHeap(unsigned char Fill) { mallopt(M_PERTURB, int(Fill ^ 0xffu)); }
    ~TDirtyHeap() { mallopt(M_PERTURB, 0); }
    TDirtyHeap(const TDirtyHeap &) = delete;
    TDirtyHeap &operator=(const TDirtyHeap &) = delete;
};
