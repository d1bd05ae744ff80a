#include "program/SlaveMode.h"

#include <cstdio>

// The channel to the host's plug-in module is not part of this build yet: the
// call is refused with the exit code of a failed slave loop.
int runSlaveMode(int argc, char** argv)
{
    std::fprintf(stderr, "Slave mode is not available in this build (%d arguments, channel \"%s\")\n", argc,
                 argc > 1 && argv[1] ? argv[1] : "");
    return 15;
}
