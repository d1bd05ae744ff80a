#pragma once

// What the program does when started by hand: it answers a few diagnostic
// options on standard output ("--version", "--locations", "--qt",
// "--resources"; "--console" is taken and otherwise ignored), or it tells the
// user how the plug-in is installed.

#include <QString>

// What each program's main sets first, whatever its parent left it: file
// names that keep their bytes (FileNameCodec.h), and SIGCHLD back at its
// default action. A parent that ignores SIGCHLD (some supervisors and
// daemons do) passes that on through exec, and the kernel then reaps every
// child the moment it ends: the camera raw decoder's end, and the
// program's end to the host emulator, could not be waited for.
void prepareProcess();
// True when a diagnostic option was answered and the process is to end.
// Taken options leave the count and move to the end of the vector.
bool handleDiagnosticOptions(int& argc, char**& argv);
// Takes the first argument after the program name equal to `name`: the later
// arguments move one place forward, the option goes last and the count
// decreases by one. False when the option is absent.
bool takeOption(int& argc, char** argv, const char* name);
// The compiled-in resource files below the folder, one absolute path a line,
// folders recursively, in name order without regard to case.
QString listResources(const QString& folder);
// Shows the installation message and returns when the user has closed it.
// Without any display to show it on, the message goes to standard error.
void showInstallationMessage(int argc, char** argv);
