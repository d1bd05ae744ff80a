#pragma once

// In-process channel tests: the test thread plays the slave through the real
// broker while a second thread plays the master through the host emulator's
// channel.

#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"
#include "tests/common/TestSupport.h"
#include "tools/hostemu/MasterChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace Pelor::Test {


// A master thread that runs one script against the channel and keeps the
// first exception it meets, so that the test thread can report it.
class MasterThread {
public:
    MasterThread(HostEmu::MasterChannel& channel, std::function<void(HostEmu::MasterChannel&)> script)
        : thread_([this, &channel, script] {
              try {
                  script(channel);
              } catch (const std::exception& e) {
                  error_ = e.what();
              }
          })
    {
    }
    ~MasterThread() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    std::thread thread_;
};

inline constexpr std::chrono::milliseconds MasterTimeout{20000};

// A channel with the slave's broker already connected to it.
class ChannelFixture : public ::testing::Test {
protected:
    void open(const HostEmu::ChannelOptions& options = {})
    {
        logDir_ = makeTempDir("rpclog");
        logPath_ = logDir_ / "channel.log";
        RPC::set_log_files(logPath_.c_str());
        master_ = std::make_unique<HostEmu::MasterChannel>(options);
        RPC::RpcSlaveBroker::instance().setAnswerTimeout(120);
        ASSERT_TRUE(RPC::RpcSlaveBroker::instance().initBroker(master_->path().c_str()));
    }
    void TearDown() override
    {
        RPC::RpcSlaveBroker::instance().doneBroker();
        RPC::RpcSlaveBroker::instance().setAnswerTimeout(120);
        master_.reset();
    }
    RPC::RpcSlaveBroker& broker() { return RPC::RpcSlaveBroker::instance(); }
    std::string log() const { return readText(logPath_); }

    std::filesystem::path logDir_;
    std::filesystem::path logPath_;
    std::unique_ptr<HostEmu::MasterChannel> master_;
};

} // namespace Pelor::Test
