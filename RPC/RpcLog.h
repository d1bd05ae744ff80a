#pragma once

// The channel's own log: a plain text file named on the command line, a trace
// switch taken once from PELOR_RPC_LOG, and error reports that are also shown
// to the user. Also the four-character code helpers of the channel.

#include <cstdint>
#include <string>

namespace Pelor::RPC {

// Stores the path of the channel log. Entries written before a path is set
// are dropped with a note on standard error.
void set_log_files(const char* path);

// printf-style entries. rpc_trace writes only when the trace switch is on;
// rpc_log always writes; rpc_error always writes, with the product block
// first, and then shows the text to the user.
void rpc_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void rpc_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void rpc_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The "RPC Error" alert alone (see platform/RpcAlert.h for where it shows).
void show_string_to_user(const char* text);

// Whether the trace switch is on (decided once per process).
bool rpc_trace_enabled();
// The decision rule for a value of PELOR_RPC_LOG (null: unset).
bool rpc_trace_switch_from(const char* value);

// Four-character codes as text: for log lines, and as stored in parameter
// trees (code_to_string and code_from_string are inverse for printable codes).
std::string code_to_display(uint32_t code);
std::string code_to_string(uint32_t code);
uint32_t code_from_string(const std::string& text);

} // namespace Pelor::RPC

// A failed precondition of the channel or of the host emulation: writes
// "ASSERTION FAILED: <source>:<line>, <function>: <condition>" to the channel
// log and raises Pelor::RPC::assertion_failed, which ends the call (the slave
// loop reports it and exits 15).
#define RPC_CHECK(cond, source, text)                                                    \
    do {                                                                                 \
        if (!(cond))                                                                     \
            ::Pelor::RPC::assertionFailed(source, __LINE__, __func__, text);             \
    } while (0)

namespace Pelor::RPC {
[[noreturn]] void assertionFailed(const char* source, int line, const char* function, const char* condition);
}
