#pragma once

// Calls into the host through the filter record of the current host call,
// and the application object of one host call. Every call into the host
// holds one process-wide mutex, because the host's procedures are relayed
// over the one strict request-and-reply channel.

#include "RPC/HostInterface.h"

#include <QString>

#include <mutex>

namespace Pelor::Glue {

// The filter record of the host call in progress; the entry point publishes
// it on entry and clears it on every way out.
FilterRecord* currentFilterRecord();
void setCurrentFilterRecord(FilterRecord* record);

std::mutex& hostCallMutex();

// Each makes exactly one call through the current record under the mutex
// and returns the host's result; a missing procedure table gives the
// failure value (null handle or pointer, size 0, -1 for advance state).
OSErr hostAdvanceState();
PIHandle hostNewHandle(int32_t size);
void hostDisposeHandle(PIHandle h);
int32_t hostGetHandleSize(PIHandle h);
// The lock asks the host for the handle's size once more and copies that
// many bytes: `size`, when given, receives the size of that copy (0 when
// nothing is locked), which is all a caller may read or write.
char* hostLockHandle(PIHandle h, bool moveHigh, int32_t* size = nullptr);
void hostUnlockHandle(PIHandle h);

// The application object for one host call. createPluginApplication
// returns false (after an alert) when none could be built.
bool createPluginApplication();
void destroyPluginApplication();

// The modal "RPC Error" alert.
void showRpcError(const char* text);

// A critical message box without a parent and with the single button Ok; on
// standard error instead when there is no application, off the GUI thread,
// or when alerts must not wait for a user.
void showCriticalMessage(const QString& title, const QString& text);

} // namespace Pelor::Glue
