#pragma once

// Linux side of the slave's platform needs: whether the master process still
// exists, the system line of the start-up trace, and the modal "RPC Error"
// alert.

#include <cstdint>
#include <string>

namespace Pelor::RPC::platform {

// True while a process with this id exists (also when it belongs to another
// user and may not be signalled).
bool isProcessAlive(uint32_t pid);

// "Linux <release> (x86_64)  Processors:<n> RAM:<MiB>Mb".
std::string systemInfoLine();

// True when alerts and message boxes must not wait for a user: the
// environment variable PELOR_HEADLESS is set to anything but "" or "0", or
// the application draws on no screen (Qt's offscreen or minimal platform).
bool alertsNonBlocking();

// Before an application object is made: without a display to connect to and
// no platform chosen, Qt would end the process; the offscreen platform is
// chosen instead, so that a run without window still works.
void chooseUsablePlatform();

// Shows a modal alert with the message text `title`, the informative text
// `text` and a single "Ok" button, and returns when it is dismissed. Without
// a QApplication, off the GUI thread, or when alerts must not block, the alert
// goes to standard error instead and returns at once.
void showAlert(const char* title, const char* text);

} // namespace Pelor::RPC::platform
