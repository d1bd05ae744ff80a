#pragma once

// Slave mode: the program driven by the host's plug-in module over its
// private channel (argument 1 names the channel, 2 the channel log, 3 the
// main log file). Returns the process exit code.
int runSlaveMode(int argc, char** argv);
