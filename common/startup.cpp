#include "common/startup.h"
#include <csignal>

void PrepareProcess()
{
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    sigaction(SIGXFSZ, &Ignore, nullptr);
}
