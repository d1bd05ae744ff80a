#pragma once

#include <stdexcept>
#include <string>

namespace Pelor::RPC {

// A host procedure the emulation does not offer was called; the text is the
// procedure's name.
class not_implemented : public std::logic_error {
public:
    explicit not_implemented(const std::string& name) : std::logic_error(name) {}
};

// The channel can no longer be trusted: the master broke the protocol, went
// silent, stopped or reported a fatal error, or the channel cannot be opened.
// Nothing may catch it short of the slave loop, which ends the process.
class channel_error : public std::runtime_error {
public:
    explicit channel_error(const std::string& text) : std::runtime_error(text) {}
};

// A failed precondition check of the channel or the host emulation. The
// text is the "ASSERTION FAILED" line without its line end.
class assertion_failed : public channel_error {
public:
    explicit assertion_failed(const std::string& text) : channel_error(text) {}
};

} // namespace Pelor::RPC
