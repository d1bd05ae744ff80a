#pragma once

// A host emulator session serving a slave that runs in the test's own thread:
// the test calls the emulated host procedures directly while a master thread
// answers them, until the test ends the exchange.

#include "tests/RPC/ChannelTestSupport.h"

#include "RPC/GlueAPI.h"
#include "tools/hostemu/HostSession.h"

#include <thread>

namespace Pelor::Test {

class InProcessHost : public ::testing::Test {
protected:
    // Opens the channel of a session over the document and starts serving.
    void serve(HostEmu::HostDocument document, HostEmu::ChannelOptions channel = {},
               const std::function<void(HostEmu::SessionOptions&)>& configure = {})
    {
        RPC::RpcSlaveBroker::instance().doneBroker();
        dir_ = makeTempDir("host");
        logPath_ = dir_ / "channel.log";
        RPC::set_log_files(logPath_.c_str());
        HostEmu::SessionOptions options;
        options.workDirectory = dir_.string();
        options.answerTimeout = std::chrono::seconds(20);
        options.channel = channel;
        if (configure)
            configure(options);
        session_ = std::make_unique<HostEmu::HostSession>(options, std::move(document));
        ASSERT_TRUE(RPC::RpcSlaveBroker::instance().initBroker(session_->channel().path().c_str()));
    }
    void startMaster()
    {
        master_ = std::thread([this] {
            try {
                session_->serveUntil({RPC::S2M_Return});
                session_->post(RPC::M2S_Void);
            } catch (const std::exception& e) {
                masterError_ = e.what();
            }
        });
    }
    // Ends the exchange and waits for the master thread. When the end cannot
    // be sent (the channel failed, the master thread is gone) the master is
    // woken with the end message written straight into the file, so that it
    // is joined either way and the failure reaches the test, not
    // std::terminate.
    void finish()
    {
        if (!master_.joinable())
            return;
        RPC::ReturnRecord end;
        try {
            RPC::RpcSlaveBroker::instance().send_message(RPC::S2M_Return, &end, RPC::ReturnRecord::AboutSize);
        } catch (...) {
            RPC::PadView pad = session_->channel().pad();
            pad.setDataSize(0);
            pad.setMessageCode(RPC::S2M_Return);
            if (session_->channel().counterMode())
                RPC::counterPost(pad.flagMaster());
            else
                RPC::RpcSlaveBroker::instance().post_master();
            master_.join();
            throw;
        }
        master_.join();
        EXPECT_EQ(masterError_, "");
    }
    void TearDown() override
    {
        try {
            finish();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the exchange did not end: " << e.what();
        }
        RPC::RpcSlaveBroker::instance().doneBroker();
        Glue::releaseDescriptorState();
        // The glue's rectangle caches belong to this case's host.
        Glue::discardRectCaches();
        Glue::filterRecord = nullptr;
    }
    // A selector record for the session's document, as the host sends it.
    void initRecord(const std::function<void(RPC::SelectorRecord&)>& edit = {})
    {
        RPC::SelectorRecord r = session_->selectorRecord();
        if (edit)
            edit(r);
        Glue::initFilterRecord(r);
    }
    int count(int32_t code) { return session_->callbackCounts[code]; }
    std::string log() const { return readText(logPath_); }

    std::filesystem::path dir_, logPath_;
    std::unique_ptr<HostEmu::HostSession> session_;
    std::thread master_;
    std::string masterError_;
};

inline std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace Pelor::Test
