#pragma once

// The program's entry in slave mode and the slave loop that serves the
// host's plug-in module: the handshake, one filter call per master command,
// and the end of the process (exit codes 0, 1, 15 and -1).

#include "RPC/HostInterface.h"

namespace Pelor::Glue {

// The process entry: diagnostic options, the installation message (fewer
// than three arguments after the program's name), or the slave.
int GlueMain(int argc, char** argv);

// Runs the slave on the channel at `channelPath` until the state machine
// ends or the master is gone; returns 0, or ends the process (1, 15).
long work_as_slave(const char* channelPath);

// The handshake: M2S_Init within 5000 ms, S2M_Inited back.
bool connectToMaster();
// Posts the master semaphore on the way out.
void disconnectFromMaster();

void glueProcessSelector(int16_t selector);
void glueProcessAbout();
void glueProcessAutomation();

// Reports the active exception, releases the channel and ends the process
// with exit code 15.
[[noreturn]] void slave_exception_handler();

// The two entries an M2S_Init may select.
constexpr int EntryPointCount = 2;
PluginEntry entryPoint(int index);

// The plug-in entry point (selector, filter or about record, data, result).
void slave_ENTRYPOINT(int16_t selector, void* record, int64_t* data, int16_t* result);

} // namespace Pelor::Glue
