#include "RPC/RpcSlaveBroker.h"

#include "RPC/RpcErrors.h"
#include "RPC/RpcLog.h"
#include "RPC/platform/RpcPlatform.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/sync/named_semaphore.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Pelor::RPC {

namespace {

constexpr const char* Source = "RPC/RpcSlaveBroker";

std::string format(const char* fmt, long a, long b = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

} // namespace

using boost::interprocess::named_semaphore;

std::string semaphoreName(const std::string& channelPath, const char* suffix)
{
    std::string name = channelPath;
    if (auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (auto backslash = name.rfind('\\'); backslash != std::string::npos)
        name.erase(0, backslash + 1);
    if (name.empty() || name[0] != '/')
        name.insert(0, "/");
    return name + suffix;
}

void loadSimpleMessage(void* record, uint32_t expected, const unsigned char* source, uint32_t total)
{
    uint32_t found = 0;
    if (total >= sizeof found)
        std::memcpy(&found, source, sizeof found);
    if (found != expected || total != found)
        rpc_trace("SimpleMsgBase::load()  : expected %08X, size in buffer %08X, total %d\n", expected, found,
                  int(total));
    if (total < found || total < sizeof found)
        throw channel_error("SimpleMsgBase::load failed -- small buffer");
    if (found != expected)
        throw channel_error("SimpleMsgBase::load failed -- invalid size");
    std::memcpy(record, source, found);
}

RpcSlaveBroker& RpcSlaveBroker::instance()
{
    static RpcSlaveBroker broker;
    return broker;
}

RpcSlaveBroker::~RpcSlaveBroker()
{
    doneBroker();
}

bool RpcSlaveBroker::initBroker(const char* name)
{
    rpc_trace("RpcSlaveBroker::initBroker(), byte order = %d\n", RpcNativeByteOrder);
    RPC_CHECK(name, Source, "name");
    if (initialised())
        return true;

    rpc_trace("[MappedFileImpl] name=%s\n", name);
    channelPath_ = name;
    fd_ = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd_ < 0)
        throw channel_error("slave open failed");
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || st.st_size < off_t(RpcMsgPad::HeaderSize)) {
        unmap();
        throw channel_error("slave mmap failed");
    }
    length_ = size_t(st.st_size);
    // A host that only sized the file leaves it sparse: on a full disk the
    // first store into the mapping would fault. Its blocks are allocated
    // first, so that a full disk is an error with words.
    if (const int error = ::posix_fallocate(fd_, 0, off_t(length_)); error != 0) {
        unmap();
        throw channel_error(std::string("slave cannot allocate the channel file: ") + std::strerror(error));
    }
    fileDevice_ = uint64_t(st.st_dev);
    fileInode_ = uint64_t(st.st_ino);
    rpc_trace("[MappedFileImpl] before mmap\n");
    void* mapping = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapping == MAP_FAILED) {
        unmap();
        throw channel_error("slave mmap failed");
    }
    base_ = static_cast<unsigned char*>(mapping);
    rpc_trace("[MappedFileImpl] slave file created\n");
    rpc_trace("RpcSlaveBroker::initBroker(), file mapped\n");

    try {
        if (pad().brokenSystem() == 0) {
            master_ = std::make_unique<named_semaphore>(boost::interprocess::open_only,
                                                        semaphoreName(name, "_m").c_str());
            slave_ = std::make_unique<named_semaphore>(boost::interprocess::open_only,
                                                       semaphoreName(name, "_s").c_str());
        }
    } catch (...) {
        doneBroker();
        throw;
    }
    rpc_trace("RpcSlaveBroker::initBroker(), semaphores ready, master [%p], slave [%p], broken_system = %d\n",
              static_cast<void*>(master_.get()), static_cast<void*>(slave_.get()), int(pad().brokenSystem()));

    rpc_trace("RpcSlaveBroker::InitBroker: master pid = %d\n", int(pad().masterPid()));
    if (hostId_ == 0) {
        hostId_ = pad().masterPid();
        rpc_trace("RpcSlaveBroker::InitBroker: set host_id to pid = %d\n", int(hostId_));
    }

    if (pad().dataVersion() != RpcDataVersion) {
        std::string text = format("Incompatible RpcDataVersion %d [expected:%d]", pad().dataVersion(), RpcDataVersion);
        doneBroker();
        throw channel_error(text);
    }
    // The data area must exist as far as the header claims, and hold at
    // least one selector record.
    if (pad().maxDataSize() < MinDataSize) {
        std::string text = format("RpcSlaveBroker: data area of %ld bytes is below the minimum of %ld bytes",
                                  long(pad().maxDataSize()), long(MinDataSize));
        doneBroker();
        throw channel_error(text);
    }
    uint64_t claimed = uint64_t(RpcMsgPad::HeaderSize) + pad().maxDataSize();
    if (claimed > length_) {
        std::string text = format("RpcSlaveBroker: data area of %ld bytes does not fit a channel file of %ld bytes",
                                  long(pad().maxDataSize()), long(length_));
        doneBroker();
        throw channel_error(text);
    }
    return true;
}

void RpcSlaveBroker::unmap()
{
    if (base_)
        ::munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RpcSlaveBroker::doneBroker()
{
    if (!initialised() && fd_ < 0)
        return;
    rpc_trace("RpcSlaveBroker::doneBroker\n");
    master_.reset();
    slave_.reset();
    unmap();
    failure_.clear();
}

void RpcSlaveBroker::removeChannelIfMasterGone()
{
    if (channelPath_.empty() || hostId_ == 0 || is_host_alive())
        return;
    named_semaphore::remove(semaphoreName(channelPath_, "_m").c_str());
    named_semaphore::remove(semaphoreName(channelPath_, "_s").c_str());
    struct stat st {};
    if (fileInode_ != 0 && ::stat(channelPath_.c_str(), &st) == 0 && uint64_t(st.st_dev) == fileDevice_ &&
        uint64_t(st.st_ino) == fileInode_)
        ::unlink(channelPath_.c_str());
    rpc_trace("RpcSlaveBroker: the master is gone, its channel removed\n");
}

bool RpcSlaveBroker::is_host_alive() const
{
    return platform::isProcessAlive(hostId_);
}

void RpcSlaveBroker::post_master()
{
    if (master_)
        master_->post();
}

void RpcSlaveBroker::postFlagMaster()
{
    int32_t value = counterPost(pad().flagMaster());
    rpc_trace("post_flag_master(), %d\n", value);
}

void RpcSlaveBroker::postSlave()
{
    if (slave_) {
        slave_->post();
    } else {
        int32_t value = counterPost(pad().flagSlave());
        rpc_trace("post_flag_slave(), %d\n", value);
    }
}

bool RpcSlaveBroker::tryFlagSlave(bool trace)
{
    bool taken = counterTryTake(pad().flagSlave());
    if (trace)
        rpc_trace(taken ? "try_flag_slave() : ok\n" : "try_flag_slave() : false\n");
    return taken;
}

bool RpcSlaveBroker::timedFlagSlave(int ms)
{
    if (!tryFlagSlave(false)) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (tryFlagSlave(false))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                rpc_trace("timed_flag_slave() : false\n");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    rpc_trace("timed_flag_slave() : ok\n");
    return true;
}

bool RpcSlaveBroker::tryTakeSlave()
{
    return slave_ ? slave_->try_wait() : tryFlagSlave(true);
}

bool RpcSlaveBroker::timedWaitSlave(int ms)
{
    if (!slave_)
        return timedFlagSlave(ms);
    auto deadline = boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(ms);
    return slave_->timed_wait(deadline);
}

bool RpcSlaveBroker::slave_wait(int ms)
{
    return timedWaitSlave(ms);
}

bool RpcSlaveBroker::send_message(int32_t code, const void* data, uint32_t length, AnswerWait wait)
{
    if (!initialised())
        throw channel_error("RpcSlaveBroker: channel is not open");
    if (!failure_.empty())
        throw channel_error(failure_);
    if (message_code() == M2S_Stop)
        throw channel_error("send_message: M2S_Stop encountered");
    RPC_CHECK(isSlaveCode(code), Source, "S2M_First < id && id < S2M_Last");
    RPC_CHECK(data || length == 0, Source, "buff");
    RPC_CHECK(length <= RpcMsgPad::MaxDataSize, Source, "buff_len <= RpcMsgPad::MaxDataSize");
    RPC_CHECK(length <= get_max_data_size(), Source, "buff_len <= pad()->get_max_data_size()");

    pad().setMessageCode(code);
    if (length > 0) {
        rpc_trace("RpcSlaveBroker::send_message( %d [%p size:%d] )\n", code, data, int(length));
        std::memcpy(pad().data(), data, length);
    } else {
        rpc_trace("RpcSlaveBroker::send_message( %d )\n", code);
    }
    pad().setDataSize(length);

    if (slave_)
        master_->post();
    else
        postFlagMaster();

    const std::time_t start = std::time(nullptr);
    bool timeoutNoted = false;
    while (is_host_alive()) {
        if (timedWaitSlave(10)) {
            int32_t answer = message_code();
            if (isSlaveCode(answer)) {
                rpc_trace("___ slave sync: yield ___\n");
                sched_yield();
                if (tryTakeSlave())
                    postSlave();
                answer = message_code();
            }
            rpc_trace("master msg %d [%d]\n", answer, int(data_size()));
            if (isMasterCode(answer))
                return true;
            rpc_trace("M2S_First:%d M2S_Last:%d\n", int(M2S_First), int(M2S_Last));
            rpc_log("master msg %d [%d]\n", answer, int(data_size()));
            failure_ = "RpcSlaveBroker: Synchronization error";
            throw channel_error(failure_);
        }
        if (pad().hostError() != 0) {
            failure_ = "Fatal error in host process\nCan't continue";
            throw channel_error(failure_);
        }
        if (std::time(nullptr) - start > answerTimeout_) {
            if (wait == AnswerWait::Timed) {
                failure_ = "RpcSlaveBroker: Timeout";
                throw channel_error(failure_);
            }
            if (!timeoutNoted)
                rpc_trace("... ignoring timeout ...\n");
            timeoutNoted = true;
        }
    }
    endForDeadHost();
}

void RpcSlaveBroker::endForDeadHost()
{
    rpc_trace("### Slave: host is not running anymore\n");
    rpc_error("Slave: host is not running anymore");
    removeChannelIfMasterGone();
    std::fflush(nullptr);
    std::_Exit(1);
}

bool RpcSlaveBroker::receive_data_block(void* destination, uint64_t size)
{
    if (size == 0 || !destination)
        return false;
    if (size > RpcMsgPad::MaxDataStreamSize)
        throw channel_error("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
    rpc_trace("receiving data stream (size:%d)\n", int(size));
    auto* out = static_cast<unsigned char*>(destination);
    uint64_t remaining = size;
    for (uint32_t i = 0;; ++i) {
        const uint32_t n = data_size();
        const uint32_t b = block_number();
        rpc_trace("data stream, block # %d, block size %d\n", int(b), int(n));
        RPC_CHECK(message_code() == M2S_DataStream, Source, "message_code() == M2S_DataStream");
        RPC_CHECK(n > 0, Source, "block_size > 0");
        RPC_CHECK(n <= RpcMsgPad::MaxDataSize, Source, "block_size <= RpcMsgPad::MaxDataSize");
        RPC_CHECK(n <= get_max_data_size(), Source, "block_size <= pad()->get_max_data_size()");
        RPC_CHECK(b == i, Source, "bnum == block_number");
        RPC_CHECK(n <= remaining, Source, "block_size <= size");
        std::memcpy(out, data(), n);
        out += n;
        remaining -= n;
        if (remaining == 0)
            return true;
        send_message(S2M_ClearToSend, nullptr, 0);
    }
}

bool RpcSlaveBroker::send_data_block(const void* source, uint64_t size, int32_t goAhead)
{
    if (!source)
        return false;
    if (size > RpcMsgPad::MaxDataStreamSize)
        throw channel_error("RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize");
    rpc_trace("sending data stream (size:%d)\n", int(size));
    if (size == 0)
        return true;
    // Blocks are as large as one message may be on this channel.
    const uint64_t blockLimit = std::min<uint64_t>(RpcMsgPad::MaxDataSize, get_max_data_size());
    const auto* in = static_cast<const unsigned char*>(source);
    uint64_t remaining = size;
    // Every block, the first among them, goes only when the master has said
    // it takes one: a master that answered the request that opens the stream
    // with anything else (a refusal, a reply of its own) would otherwise read
    // the blocks as new requests, and the caller would count them as
    // delivered.
    for (uint32_t k = 0; remaining > 0; ++k) {
        const int32_t wanted = k == 0 ? goAhead : int32_t(M2S_ClearToSend);
        if (message_code() != wanted)
            assertionFailed(Source, __LINE__, __func__,
                            wanted == M2S_Void ? "message_code() == M2S_Void" : "message_code() == M2S_ClearToSend");
        const uint32_t n = uint32_t(std::min(remaining, blockLimit));
        pad().setBlockNumber(k);
        send_message(S2M_DataStream, in, n);
        in += n;
        remaining -= n;
    }
    return true;
}

} // namespace Pelor::RPC
