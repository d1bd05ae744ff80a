#include "program/SlaveMode.h"

#include "RPC/GlueMain.h"

// The slave loop serves the host's plug-in module over its channel.
int runSlaveMode(int argc, char** argv)
{
    return Pelor::Glue::GlueMain(argc, argv);
}
