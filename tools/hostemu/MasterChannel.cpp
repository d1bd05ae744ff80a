/*
 * Creates a file mapped as shared memory and exchanges messages over it in turns: one side fills
 * the data area and header, then signals the other. The signals go through two named semaphores
 * or, in counter mode, two flags in the header; whether the semaphore pointers are set decides
 * which. Streams pass through the one data area in numbered blocks, each reusing the same bytes
 * once the other side has answered. A wrong turn, silence or a dead slave ends in a ChannelError.
 */
#include "tools/hostemu/MasterChannel.h"

#include "RPC/RpcSlaveBroker.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Pelor::HostEmu {

using boost::interprocess::named_semaphore;
using namespace Pelor::RPC;

namespace {

std::string channelDirectory(const std::string& wanted)
{
    if (!wanted.empty())
        return wanted;
    // An empty variable counts as unset; used as it is, it would put the file in the root folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    return "/tmp";
}

// The process number keeps programs apart, the atomic counter the channels of one program, also
// across threads: process 4711 gets canvora-chan-4711-0, then canvora-chan-4711-1.
std::string uniqueStem()
{
    static std::atomic<int> counter{0};
    return "canvora-chan-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

} // namespace

MasterChannel::MasterChannel(const ChannelOptions& options)
{
    const std::string stem = uniqueStem();
    path_ = channelDirectory(options.directory) + "/" + stem;
    length_ = RpcMsgPad::HeaderSize + size_t(options.maxDataSize);

    // O_EXCL makes an existing file of that name an error instead of sharing it, and O_CLOEXEC
    // keeps the descriptor out of programs started by exec.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw ChannelError("cannot create channel file " + path_ + ": " + std::strerror(errno));
    // The file's blocks are allocated before it is mapped: a mapping of a
    // sparse file on a full disk faults (SIGBUS) at the first store instead of
    // failing here with words.
    if (const int error = ::posix_fallocate(fd_, 0, off_t(length_)); error != 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
        throw ChannelError("cannot allocate channel file " + path_ + " of " + std::to_string(length_) +
                           " bytes: " + std::strerror(error));
    }
    void* mapping = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapping == MAP_FAILED) {
        ::close(fd_);
        ::unlink(path_.c_str());
        throw ChannelError("cannot map channel file " + path_);
    }
    base_ = static_cast<unsigned char*>(mapping);
    // Has to come before any use of maxDataSize(), which reads the value back from this header.
    pad().initHeader(options.maxDataSize, options.masterPid ? options.masterPid : uint32_t(::getpid()),
                     options.byteOrder, options.counterMode);

    if (!options.counterMode) {
        masterName_ = semaphoreName(path_, "_m");
        slaveName_ = semaphoreName(path_, "_s");
        // Named semaphores can outlive the process that made them, and create_only throws on an
        // existing name, so leftovers go first. The counts start at 0: a wait blocks until the
        // other side posts.
        named_semaphore::remove(masterName_.c_str());
        named_semaphore::remove(slaveName_.c_str());
        master_ = std::make_unique<named_semaphore>(boost::interprocess::create_only, masterName_.c_str(), 0);
        slave_ = std::make_unique<named_semaphore>(boost::interprocess::create_only, slaveName_.c_str(), 0);
    }
}

MasterChannel::~MasterChannel()
{
    remove();
}

void MasterChannel::remove()
{
    // Each step resets what it released, so a second call, such as the destructor's, does nothing.
    // Dropping the handles leaves the semaphores' names in the system, so those are removed
    // separately.
    master_.reset();
    slave_.reset();
    if (!masterName_.empty()) {
        named_semaphore::remove(masterName_.c_str());
        named_semaphore::remove(slaveName_.c_str());
        masterName_.clear();
        slaveName_.clear();
    }
    if (base_)
        ::munmap(base_, length_);
    base_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

bool MasterChannel::semaphoresExist() const
{
    if (masterName_.empty())
        return false;
    try {
        named_semaphore m(boost::interprocess::open_only, masterName_.c_str());
        named_semaphore s(boost::interprocess::open_only, slaveName_.c_str());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

uint32_t MasterChannel::blockLimit() const
{
    return std::min(RpcMsgPad::MaxDataSize, maxDataSize());
}

void MasterChannel::signalSlave()
{
    if (slave_)
        slave_->post();
    else
        counterPost(pad().flagSlave());
}

bool MasterChannel::takeMaster(std::chrono::milliseconds slice)
{
    if (master_) {
        auto deadline = boost::posix_time::microsec_clock::universal_time() +
                        boost::posix_time::milliseconds(slice.count());
        return master_->timed_wait(deadline);
    }
    auto deadline = std::chrono::steady_clock::now() + slice;
    // Tries once even when the slice is zero; the sleep keeps the polling from occupying a
    // processor core.
    do {
        if (counterTryTake(pad().flagMaster()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool MasterChannel::tryTake()
{
    return master_ ? master_->try_wait() : counterTryTake(pad().flagMaster());
}

void MasterChannel::post(int32_t code, const void* data, uint32_t size, uint32_t blockNumber)
{
    if (size > maxDataSize())
        throw ChannelError("message larger than the data area");
    // A message without payload comes with null data by default, which memcpy must not be given
    // even for zero bytes.
    if (size > 0)
        std::memcpy(pad().data(), data, size);
    postInPlace(code, size, blockNumber);
}

void MasterChannel::postInPlace(int32_t code, uint32_t size, uint32_t blockNumber)
{
    // The signal goes last: the slave may read the header as soon as it wakes, so all three fields
    // must be in place.
    pad().setDataSize(size);
    pad().setBlockNumber(blockNumber);
    pad().setMessageCode(code);
    signalSlave();
}

void MasterChannel::postRaw(int32_t code, uint32_t claimedSize, uint32_t blockNumber)
{
    pad().setDataSize(claimedSize);
    pad().setBlockNumber(blockNumber);
    pad().setMessageCode(code);
    signalSlave();
}

int32_t MasterChannel::wait(std::chrono::milliseconds timeout, const std::function<bool()>& alive)
{
    const bool untimed = timeout == kNoTimeLimit;
    // Adding kNoTimeLimit to the clock would overflow, so an untimed wait adds zero and never
    // looks at the deadline.
    const auto deadline = std::chrono::steady_clock::now() + (untimed ? std::chrono::milliseconds(0) : timeout);
    for (;;) {
        // Taken before the checks below, so an answer already signalled counts even if the slave
        // has ended since. The time is checked between slices: a limit of 25 ms ends after about
        // 30.
        if (takeMaster(std::chrono::milliseconds(10))) {
            int32_t code = pad().messageCode();
            if (!isSlaveCode(code))
                throw ChannelError("slave disconnected (code in file: " + std::to_string(code) + ")");
            return code;
        }
        if (alive && !alive())
            throw ChannelError("slave process ended");
        if (!untimed && std::chrono::steady_clock::now() > deadline)
            throw ChannelError("slave did not answer in time");
    }
}

void MasterChannel::sendStream(const unsigned char* bytes, uint64_t size, std::chrono::milliseconds timeout,
                               const std::function<bool()>& alive)
{
    sendStream(
        size, [bytes](unsigned char* out, uint64_t offset, uint32_t n) { std::memcpy(out, bytes + offset, n); },
        timeout, alive);
}

std::vector<unsigned char> MasterChannel::receiveStream(uint64_t size, std::chrono::milliseconds timeout,
                                                        const std::function<bool()>& alive)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    receiveStream(
        size, [&bytes](const unsigned char* in, uint64_t offset, uint32_t n) { std::memcpy(&bytes[offset], in, n); },
        timeout, alive);
    return bytes;
}

void MasterChannel::sendStream(uint64_t size, const BlockFill& fill, std::chrono::milliseconds timeout,
                               const std::function<bool()>& alive)
{
    if (size == 0)
        throw ChannelError("a data stream carries at least one byte");
    const uint64_t limit = blockLimit();
    uint64_t offset = 0;
    for (uint32_t block = 0; offset < size; ++block) {
        // The next block overwrites the last one, so the slave has to clear it first. With a limit
        // of 1000, 2500 bytes go as blocks 0, 1 and 2 of 1000, 1000 and 500 bytes, with two waits.
        if (block > 0) {
            int32_t code = wait(timeout, alive);
            if (code != S2M_ClearToSend)
                throw ChannelError("expected S2M_ClearToSend in a data stream, got " + std::to_string(code));
        }
        uint32_t n = uint32_t(std::min(limit, size - offset));
        fill(pad().data(), offset, n);
        postInPlace(M2S_DataStream, n, block);
        offset += n;
    }
}

void MasterChannel::receiveStream(uint64_t size, const BlockTake& take, std::chrono::milliseconds timeout,
                                  const std::function<bool()>& alive)
{
    uint64_t offset = 0;
    for (uint32_t block = 0; offset < size; ++block) {
        // Sent only once `take` has returned for the block before, as the slave may overwrite the
        // data area from here on.
        if (block > 0)
            post(M2S_ClearToSend);
        int32_t code = wait(timeout, alive);
        if (code != S2M_DataStream)
            throw ChannelError("expected S2M_DataStream, got " + std::to_string(code));
        if (pad().blockNumber() != block)
            throw ChannelError("data stream block " + std::to_string(pad().blockNumber()) + " where " +
                               std::to_string(block) + " was due");
        // Read once, so the size checked is the size used even if the shared header changes. Zero
        // would never advance the stream, and more than size - offset would run past its end: with
        // 500 bytes due, 501 is refused.
        uint32_t n = dataSize();
        if (n == 0 || n > size - offset || n > maxDataSize())
            throw ChannelError("data stream block of " + std::to_string(n) + " bytes");
        take(data(), offset, n);
        offset += n;
    }
}

} // namespace Pelor::HostEmu
