#pragma once

// One filter application as a host's plug-in module drives it: starts the
// slave with the channel arguments, performs the handshake, sends the filter
// selectors with the host's filter record, answers every callback the slave
// makes (handles, parameter tree, descriptors, suites, properties, image
// rectangles in and out, progress) and collects the result.

#include "tools/hostemu/HostDocument.h"
#include "tools/hostemu/MasterChannel.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Pelor::HostEmu {

struct SessionOptions {
    std::string slavePath;                    // the program to start
    std::string workDirectory;                // channel and log files go here
    ChannelOptions channel;
    std::chrono::milliseconds answerTimeout{120000}; // longest wait for one slave message
    // The start selector's and the about selector's messages waited for
    // without limit while the slave lives: a window open for the user sends
    // nothing until OK.
    bool untimedStart = false;
    bool descriptorParameters = true;         // the host offers descriptor parameters
    bool showDialog = false;                  // their play info asks for the dialog
    int32_t entryPoint = 0;                   // index sent with M2S_Init
    bool sendInit = true;                     // write M2S_Init before the slave starts
    bool channelTrace = true;                 // PELOR_RPC_LOG for the slave
    bool headless = true;                     // alerts and message boxes must not wait
    // More variables for the slave; an empty value removes the variable.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string documentTitle = "Untitled-1";
    // The ICC profile embedded in the document (none when empty), handed over
    // as a handle; the size the record reports for it, when not its own (-1).
    std::vector<unsigned char> iccProfile;
    int32_t iccProfileSize = -1;
};

// The host's view of one selector call's end.
struct SelectorOutcome {
    int16_t result = 0;
    int64_t data = 0;
    RPC::ReturnRecord changes;
};

class HostSession {
public:
    HostSession(SessionOptions options, HostDocument document);
    ~HostSession(); // ends a slave still running, removes the channel
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Writes M2S_Init and starts the slave; then waits for S2M_Inited.
    // Without launch() the session serves a slave running in this process.
    void launch();
    void handshake();

    // One selector command (M2S_Parameters ... M2S_Finish): serves the
    // slave's callbacks until its S2M_Return.
    SelectorOutcome selector(int32_t command);
    // M2S_About, answered by the 24-byte S2M_Return.
    SelectorOutcome about();
    // Sends a command whose answer the slave never sends (M2S_Stop,
    // M2S_AlienCall, or the answer to the last S2M_Return).
    void post(int32_t code);
    // Serves callbacks until the slave answers with one of the codes given.
    int32_t serveUntil(std::initializer_list<int32_t> codes);
    // Waits for the slave to end and returns its exit code (-1000 - signal
    // number when a signal ended it); raises when the time runs out.
    int waitExit(std::chrono::milliseconds timeout);
    bool slaveRunning();
    pid_t slavePid() const { return pid_; }

    // The whole run of a filter application: [parameters,] prepare, start,
    // continue while the filter asks for rectangles, finish, and the final
    // answer; returns the start selector's result.
    int16_t runFilter(bool withParameters);

    // Host state.
    const HostDocument& source() const { return source_; }
    const HostDocument& result() const { return result_; }
    std::string parameterText;               // the host's stored parameter tree
    uint64_t parameterHandle = 0;
    uint64_t descriptorHandle = 0;
    bool abortRequested = false;             // what TestAbort answers
    std::map<int32_t, int> callbackCounts;   // slave messages served, by code
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::map<uint64_t, std::vector<unsigned char>> handles;

    // A test's hook: runs for every callback before the emulation; returns
    // true when it has answered the message itself.
    std::function<bool(HostSession&, int32_t code)> intercept;

    MasterChannel& channel() { return channel_; }
    const SessionOptions& options() const { return options_; }
    std::string channelLogPath() const { return options_.workDirectory + "/channel.log"; }
    std::string mainLogPath() const { return options_.workDirectory + "/PELOR.log"; }
    std::string stderrPath() const { return options_.workDirectory + "/slave-stderr.log"; }

    // Waits for one slave message (the slave's death or silence raise).
    int32_t waitMessage();
    // Answers the callback now in the channel as the host does.
    void serveCallback(int32_t code);
    // Fills the selector record of a command from the host state.
    RPC::SelectorRecord selectorRecord() const;

private:
    void applyChanges(const RPC::ReturnRecord& changes);
    uint64_t newHandle(size_t size);
    // Serves S2M_GetRectData and S2M_SetRectData's stream of `size` bytes,
    // converting between the document's planes and the channel's rows.
    void sendRect(const RPC::RectRecord& rect);
    void receiveRect(const RPC::RectRecord& rect, uint64_t size);

    // The callbacks by family, each true when it served the code: the
    // host's own (abort, progress, rectangles, parameters, properties,
    // resources, colour services, suites), the handles, the action
    // descriptors and references, and the other action procedures.
    bool serveHostCallback(int32_t code);
    bool serveHandleCallback(int32_t code);
    bool serveDescriptorCallback(int32_t code);
    bool serveActionCallback(int32_t code);
    // S2M_SetRectData: the rectangle's bytes taken into the result.
    void receiveRectData(const RPC::RectRecord& rect);
    // S2M_ReadParameters: the stored tree's length, then the tree once the
    // slave is ready for it. S2M_WriteParameters: the tree stored.
    void sendParameters();
    void receiveParameters(const RPC::TreeLengthRecord& request);
    // S2M_GetProperty: the document's title; no other property is defined.
    void answerProperty(const RPC::PropertyRequestRecord& request);
    // A descriptor's key set to a number or an enumeration, or to a string
    // the slave sends; a key's number or string length, or its string.
    void putDescriptorValue(int32_t code, const RPC::DescriptorValueRecord& request);
    void putDescriptorString(const RPC::DescriptorValueRecord& request);
    void getDescriptorValue(int32_t code, const RPC::ObjectKeyRecord& request);
    void getDescriptorString(const RPC::DescriptorValueRecord& request);
    // S2M_ActionControlProcs_StringIDToTypeID: a hash of the string sent.
    void answerTypeId(const RPC::Int32Record& request);

    // Whether a wait goes on: the slave runs (or runs in this process).
    std::function<bool()> slaveAlive()
    {
        return [this] { return pid_ <= 0 || slaveRunning(); };
    }
    // The wait for one slave message now.
    std::chrono::milliseconds timeout() const { return untimed_ ? kNoTimeLimit : options_.answerTimeout; }

    SessionOptions options_;
    bool untimed_ = false;
    HostDocument source_;
    HostDocument result_;
    MasterChannel channel_;
    pid_t pid_ = -1;
    std::optional<int> exitStatus_;
    RPC::WireRect32 inRect_, outRect_, maskRect_;
    int16_t inLo_ = 0, inHi_ = 0, outLo_ = 0, outHi_ = 0;
    uint64_t nextObject_ = 0x10000;
    uint64_t iccHandle_ = 0;
    std::map<uint64_t, std::map<uint32_t, std::string>> descriptors_;
};

} // namespace Pelor::HostEmu
