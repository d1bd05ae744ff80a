#pragma once

// The slave end of the channel to the host's plug-in module: the mapped
// channel file, the two wake-up signals, the strict alternation of turns, and
// block-wise data streams. One process-wide instance; one thread at a time
// may use it, and an exchange (a message and its answer, or a whole stream)
// is never interleaved with another.

#include "RPC/RpcProtocol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace boost::interprocess {
class named_semaphore;
}

namespace Pelor::RPC {

// Copies a fixed record out of a payload: `expected` is the record's own size
// field, `total` the payload length. A payload longer than the record is
// accepted; a shorter one or a different size field raises.
void loadSimpleMessage(void* record, uint32_t expected, const unsigned char* source, uint32_t total);

class RpcSlaveBroker {
public:
    static RpcSlaveBroker& instance();

    ~RpcSlaveBroker();

    // Maps the channel file at `name`, opens the semaphores (unless the
    // header selects counter mode), learns the master's process id and checks
    // the layout version and the file's length. Failures raise.
    bool initBroker(const char* name);
    // Closes the semaphores and unmaps the file; removes nothing.
    void doneBroker();
    // Once the master process is gone nobody else will remove the channel:
    // unlinks its two named semaphores and the channel file named when the
    // broker was set up (the file only while that path still names the file
    // that was mapped). Nothing while the master lives or before its process
    // id is known.
    void removeChannelIfMasterGone();
    bool initialised() const { return base_ != nullptr; }

    // How long send_message waits for the master's answer.
    enum class AnswerWait { Timed, Untimed };

    // Sends one message and returns once the master's answer is in the file.
    bool send_message(int32_t code, const void* data, uint32_t length, AnswerWait wait = AnswerWait::Timed);
    template <class Record>
    bool send_record(int32_t code, const Record& record, AnswerWait wait = AnswerWait::Timed)
    {
        return send_message(code, &record, record.size, wait);
    }

    int32_t message_code() const { return pad().messageCode(); }
    uint32_t data_size() const { return pad().dataSize(); }
    uint32_t block_number() const { return pad().blockNumber(); }
    uint32_t get_max_data_size() const { return pad().maxDataSize(); }
    const unsigned char* data() const { return pad().data(); }

    // Copies the payload now in the file into a record whose size field is set.
    template <class Record>
    void load_message(Record& record) const
    {
        loadSimpleMessage(&record, record.size, data(), data_size());
    }

    // Header fields for the handshake's trace.
    int broken_system() const { return pad().brokenSystem(); }
    int flag_master() const { return pad().flagMaster().load(); }
    int flag_slave() const { return pad().flagSlave().load(); }

    bool byte_order_differs() const { return pad().byteOrder() != RpcNativeByteOrder; }

    // Waits at most `ms` milliseconds for the slave signal.
    bool slave_wait(int ms);
    // Posts the master semaphore; nothing in counter mode.
    void post_master();
    bool is_host_alive() const;
    uint32_t host_id() const { return hostId_; }
    // Ends the process for a master that is no longer running: reports it,
    // removes the channel the dead master cannot remove and exits with 1.
    [[noreturn]] void endForDeadHost();

    // The two directions of a data stream. Receiving: the first block is
    // already in the file as the answer to the request that started it.
    // Sending: the master's answer to that request must be its go-ahead
    // (M2S_ClearToSend, or M2S_Void where the exchange says so), and its
    // answer to every later block M2S_ClearToSend.
    bool receive_data_block(void* destination, uint64_t size);
    bool send_data_block(const void* source, uint64_t size, int32_t goAhead = M2S_ClearToSend);

    // The longest wait for an answer, in whole seconds (120). Tests shorten it.
    void setAnswerTimeout(int seconds) { answerTimeout_ = seconds; }

private:
    RpcSlaveBroker() = default;
    PadView pad() const { return PadView(base_); }

    bool timedWaitSlave(int ms);
    bool tryTakeSlave();
    void postSlave();
    void postFlagMaster();
    bool tryFlagSlave(bool trace);
    bool timedFlagSlave(int ms);
    void unmap();

    unsigned char* base_ = nullptr;
    size_t length_ = 0;
    int fd_ = -1;
    std::string channelPath_;
    uint64_t fileDevice_ = 0;
    uint64_t fileInode_ = 0;
    std::unique_ptr<boost::interprocess::named_semaphore> master_;
    std::unique_ptr<boost::interprocess::named_semaphore> slave_;
    uint32_t hostId_ = 0;
    int answerTimeout_ = 120;
    // Why the channel broke (a timeout, a lost synchronisation, the host's
    // error flag); empty while it works. A broken channel is in no known
    // state: later messages fail at once instead of waiting on it again.
    std::string failure_;
};

// The process-wide broker.
inline RpcSlaveBroker& broker()
{
    return RpcSlaveBroker::instance();
}

// The semaphore names of a channel path: its last component (after the last
// "/" and then the last backslash) with "/" in front and "_m" or "_s" after.
std::string semaphoreName(const std::string& channelPath, const char* suffix);

} // namespace Pelor::RPC
