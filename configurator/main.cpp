// Lorin: the configurator program.
#include "configurator/lorin.h"

int main(int argc, char **argv)
{
    return LorinMain(argc, argv);
}
