#pragma once

// The master's end of the channel, as the host's plug-in module holds it:
// creates the channel file and the two named semaphores, writes messages for
// the slave and waits for its answers, and moves data streams in blocks.

#include "RPC/RpcProtocol.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace boost::interprocess {
class named_semaphore;
}

namespace Pelor::HostEmu {

// The slave broke the protocol, went silent or ended; the text says how.
class ChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The wait for a slave message that only the slave's death ends.
inline constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();

struct ChannelOptions {
    std::string directory;                          // where the channel file goes; empty: the runtime folder
    uint32_t maxDataSize = RPC::RpcMsgPad::MaxDataSize; // data area in bytes
    bool counterMode = false;                       // counters in the header instead of semaphores
    uint32_t masterPid = 0;                         // 0: this process
    int32_t byteOrder = RPC::RpcNativeByteOrder;
};

class MasterChannel {
public:
    explicit MasterChannel(const ChannelOptions& options = {});
    ~MasterChannel(); // removes the file and the semaphores
    // Removes the file and the semaphores now, once the slave has ended (the
    // destructor then has nothing left to do); the channel is unusable after.
    void remove();
    MasterChannel(const MasterChannel&) = delete;
    MasterChannel& operator=(const MasterChannel&) = delete;

    const std::string& path() const { return path_; }
    RPC::PadView pad() const { return RPC::PadView(base_); }
    uint32_t maxDataSize() const { return pad().maxDataSize(); }
    size_t fileLength() const { return length_; }
    bool counterMode() const { return !slave_; }
    // Whether the semaphores of this channel still exist in the system.
    bool semaphoresExist() const;
    // Swapping the byte order of 16- and 32-bit samples is the master's job
    // when it announces another byte order.
    bool byteOrderDiffers() const { return pad().byteOrder() != RPC::RpcNativeByteOrder; }

    // Writes a message (payload, size, block number, code) and wakes the slave.
    void post(int32_t code, const void* data = nullptr, uint32_t size = 0, uint32_t blockNumber = 0);
    // Writes a header whose size field claims `claimedSize` bytes without
    // writing a payload or checking anything: a broken master, for tests.
    void postRaw(int32_t code, uint32_t claimedSize, uint32_t blockNumber = 0);
    template <class Record>
    void postRecord(int32_t code, const Record& record)
    {
        post(code, &record, record.size);
    }

    // Waits for the slave's signal and returns the code in the file; checks
    // `alive` every slice and raises when the slave is gone, when the time is
    // up (never with kNoTimeLimit), or when the code is not a slave code (the
    // slave disconnected).
    int32_t wait(std::chrono::milliseconds timeout, const std::function<bool()>& alive);
    // Takes the slave's signal if it is there now.
    bool tryTake();

    int32_t code() const { return pad().messageCode(); }
    uint32_t dataSize() const { return pad().dataSize(); }
    const unsigned char* data() const { return pad().data(); }

    // The payload as a fixed record; raises when its size does not match.
    template <class Record>
    Record load() const
    {
        Record record;
        if (dataSize() < sizeof(uint32_t) || dataSize() < record.size)
            throw ChannelError("slave record too short for message " + std::to_string(code()));
        uint32_t size = 0;
        std::memcpy(&size, data(), sizeof size);
        if (size != record.size)
            throw ChannelError("slave record of message " + std::to_string(code()) + " has size " +
                               std::to_string(size));
        std::memcpy(&record, data(), record.size);
        return record;
    }

    // The master's side of the two stream directions. sendStream posts the
    // first block as the answer to the slave's request, then one block for
    // each S2M_ClearToSend. receiveStream reads S2M_DataStream blocks,
    // answering all but the last with M2S_ClearToSend; the caller answers
    // the last. Both wait with the given timeout per turn.
    void sendStream(const unsigned char* bytes, uint64_t size, std::chrono::milliseconds timeout,
                    const std::function<bool()>& alive);
    std::vector<unsigned char> receiveStream(uint64_t size, std::chrono::milliseconds timeout,
                                             const std::function<bool()>& alive);

    // The same two directions with the blocks made or read in place in the
    // data area: `fill` writes stream bytes [offset, offset + n) to `out`,
    // `take` reads them from `in`. The blocks come in stream order.
    using BlockFill = std::function<void(unsigned char* out, uint64_t offset, uint32_t n)>;
    using BlockTake = std::function<void(const unsigned char* in, uint64_t offset, uint32_t n)>;
    void sendStream(uint64_t size, const BlockFill& fill, std::chrono::milliseconds timeout,
                    const std::function<bool()>& alive);
    void receiveStream(uint64_t size, const BlockTake& take, std::chrono::milliseconds timeout,
                       const std::function<bool()>& alive);

    // The largest block a stream may use here.
    uint32_t blockLimit() const;

private:
    // Posts a message whose payload is already in the data area.
    void postInPlace(int32_t code, uint32_t size, uint32_t blockNumber);
    void signalSlave();
    bool takeMaster(std::chrono::milliseconds slice);

    std::string path_;
    std::string masterName_, slaveName_;
    int fd_ = -1;
    unsigned char* base_ = nullptr;
    size_t length_ = 0;
    std::unique_ptr<boost::interprocess::named_semaphore> master_;
    std::unique_ptr<boost::interprocess::named_semaphore> slave_;
};

} // namespace Pelor::HostEmu
