// Lorin: the configurator program.
#include "common/startup.h"
#include "configurator/lorin.h"

int main(int argc, char **argv)
{
    PrepareProcess();
    return LorinMain(argc, argv);
}
