#pragma once
// A file system that runs out of room, for tests of writers: while an
// object of this class lives, no file of this process can grow past Bytes
// (the soft RLIMIT_FSIZE). A write that would is refused with EFBIG only in
// a process that ignores SIGXFSZ, as the programs do from their start-up
// (common/startup.h): call PrepareProcess() before, or the kernel ends the
// test with SIGXFSZ. Keep it alive only around the write under test: the
// test's own output files are limited too.
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Bytes)
    {
        FHaveOld = getrlimit(RLIMIT_FSIZE, &FOld) == 0;
        rlimit L = FOld;
        L.rlim_cur = Bytes;
        FOk = FHaveOld && setrlimit(RLIMIT_FSIZE, &L) == 0;
    }
    ~TFileSizeLimit()
    {
        if (FHaveOld)
            setrlimit(RLIMIT_FSIZE, &FOld);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;
    // The limit is in force.
    bool Ok() const { return FOk; }

private:
    rlimit FOld{};
    bool FHaveOld = false;
    bool FOk = false;
};
