#include "RPC/GlueMain.h"

#include "RPC/GlueAPI.h"
#include "RPC/GlueMachine.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"
#include "RPC/platform/RpcPlatform.h"
#include "app/Logger.h"
#include "app/MemoryFailure.h"
#include "app/platform/PlatformApplication.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unistd.h>

namespace Pelor::Glue {

using namespace Pelor::RPC;

namespace {


int entryPointIndex = 0;
PluginEntry active_entrypoint = nullptr;

// Entry 1 of the table must never run.
void entryPointPlaceholder(int16_t, void*, int64_t*, int16_t*)
{
    rpc_trace("Error at this point: %s, %d", "RPC/GlueEntryPoint2", __LINE__);
    throw std::logic_error("Entry point 1 must not be called");
}

// The action parameters and message of the automation entry.
struct ActionParameters {
    int32_t playInfo = 0;
    int32_t recordInfo = 0;
    int64_t descriptor = 0;
};
struct AutomationMessage {
    uint32_t check = 0x5350436b;
    uint64_t pluginRef = 0;
    uint64_t globals = 0;
    SPBasicSuite* basic = nullptr;
    ActionParameters* parameters = nullptr;
};

// The automation entry of this program: it has nothing to do.
int32_t automationEntry(const char*, const char*, AutomationMessage*)
{
    return 0;
}

} // namespace

PluginEntry entryPoint(int index)
{
    static const PluginEntry table[EntryPointCount] = {slave_ENTRYPOINT, entryPointPlaceholder};
    return index >= 0 && index < EntryPointCount ? table[index] : nullptr;
}

int GlueMain(int argc, char** argv)
{
    // The process entry has answered the diagnostic options, installed the
    // platform application and shown the installation message to a
    // program started without the channel arguments.
    if (argc < 4)
        return -1;
    const std::string channel = argv[1];
    const std::string channelLog = argv[2];
    const std::string mainLog = argv[3];
    set_log_files(channelLog.c_str());
    setLogPath(mainLog.c_str());
    initLogger();
    rpc_trace("System info:\n\t%s\n", platform::systemInfoLine().c_str());
    rpc_trace("[GlueMain] Start\n");
    NSPelorApplication::sharedApplication()->activateIgnoringOtherApps();
    long result = work_as_slave(channel.c_str());
    rpc_trace("[GlueMain] Finish\n");
    return int(result);
}

long work_as_slave(const char* channelPath)
{
    try {
        rpc_trace("work_as_slave, parent pid = %d\n", int(broker().host_id()));
        if (!startGlueMachine(channelPath) || isGlueMachineTerminated())
            throw std::runtime_error("Error initializing FSM");
        bool hostGone = false;
        for (;;) {
            if (isGlueMachineTerminated())
                break;
            if (!broker().is_host_alive()) {
                hostGone = true;
                break;
            }
            const int32_t code = broker().message_code();
            rpc_trace("message_code() = %d\n", code);
            switch (code) {
            case M2S_Stop:
                stopGlueMachine();
                break;
            case M2S_About:
                postGlueEvent(Ev_About());
                glueProcessAbout();
                postGlueEvent(Ev_Return());
                break;
            case M2S_Parameters:
                postGlueEvent(Ev_Parameters());
                glueProcessSelector(filterSelectorParameters);
                postGlueEvent(Ev_Return());
                break;
            case M2S_Prepare:
                postGlueEvent(Ev_Prepare());
                glueProcessSelector(filterSelectorPrepare);
                postGlueEvent(Ev_Return());
                break;
            case M2S_Start:
                postGlueEvent(Ev_Start());
                glueProcessSelector(filterSelectorStart);
                postGlueEvent(Ev_Return());
                break;
            case M2S_Continue:
                postGlueEvent(Ev_Continue());
                glueProcessSelector(filterSelectorContinue);
                postGlueEvent(Ev_Return());
                break;
            case M2S_Finish:
                postGlueEvent(Ev_Finish());
                glueProcessSelector(filterSelectorFinish);
                postGlueEvent(Ev_Return());
                break;
            case M2S_Automation:
                postGlueEvent(Ev_Start());
                glueProcessAutomation();
                postGlueEvent(Ev_Return());
                break;
            case M2S_AlienCall:
                postGlueEvent(Ev_AlienCall());
                postGlueEvent(Ev_Return());
                break;
            default: {
                char text[64];
                std::snprintf(text, sizeof text, "Unexpected message id = %d", code);
                throw std::runtime_error(text);
            }
            }
        }
        if (hostGone) {
            rpc_trace("work_as_slave: host is not running (dead?)\n");
            broker().removeChannelIfMasterGone();
        }
        if (isGlueMachineTerminated())
            rpc_trace("work_as_slave: machine terminated\n");
        stopGlueMachine();
        return 0;
    } catch (...) {
        slave_exception_handler();
    }
}

bool connectToMaster()
{
    auto header = [](const char* format) {
        rpc_trace(format, broker().broken_system(), broker().flag_master(), broker().flag_slave());
    };
    header("connectToMaster()... broken_system: %d flag_master: %d flag_slave: %d\n");
    if (!broker().slave_wait(5000)) {
        header("connectToMaster()... slave_wait() failed, broken_system: %d flag_master: %d flag_slave: %d\n");
        return false;
    }
    rpc_trace("slave_wait() passed\n");
    if (broker().message_code() != M2S_Init) {
        rpc_trace("message_code() == %d, expected %d [M2S_Init]\n", broker().message_code(), int(M2S_Init));
        return false;
    }
    rpc_trace("received M2S_Init [%d], %d bytes\n", broker().message_code(), int(broker().data_size()));
    M2S_InitRecord init;
    broker().load_message(init);
    // The master names the entry by its index in the table.
    if (!entryPoint(init.entryPoint)) {
        rpc_log("M2S_Init : entry point index %d outside the table\n", init.entryPoint);
        char text[80];
        std::snprintf(text, sizeof text, "Entry point index %d out of range", init.entryPoint);
        throw std::runtime_error(text);
    }
    entryPointIndex = init.entryPoint;
    active_entrypoint = entryPoint(init.entryPoint);
    rpc_trace("selected EP # %d\n", entryPointIndex);
    S2M_InitedRecord inited;
    inited.pid = int32_t(::getpid());
    broker().send_record(S2M_Inited, inited);
    rpc_trace("'S2M_Inited' message sent\n");
    rpc_trace("connectToMaster() : OK\n");
    return true;
}

void disconnectFromMaster()
{
    rpc_trace("Glue: disconnectFromMaster()\n");
    if (broker().initialised())
        broker().post_master();
}

void glueProcessSelector(int16_t selector)
{
    rpc_trace("glueProcessSelector( %d )\n", int(selector));
    SelectorRecord record;
    broker().load_message(record);
    initFilterRecord(record);
    if (selector == filterSelectorContinue) {
        rpc_trace("... sync (load) data\n");
        syncRectsLoad();
    }
    rpc_trace("calling active_entrypoint ...\n");
    active_entrypoint(selector, filterRecord, &glueData(), &glueResult());
    rpc_trace("... return from active_entrypoint\n");
    if (selector == filterSelectorStart || selector == filterSelectorContinue) {
        rpc_trace("... sync (save) data\n");
        if (!saveOutRectData(true))
            rpc_error("syncRectSave failed");
    }
    if (selector == filterSelectorStart) {
        if (boost::property_tree::ptree* written = writtenParameters())
            write_parameters_to_host(*written);
        releaseDescriptorState();
    }
    ReturnRecord reply;
    collectRecordChanges(reply);
    reply.data = glueData();
    reply.result = glueResult();
    rpc_trace("glueProcessSelector(%d), reply.result = %d reply.data = %d\n", int(selector), int(reply.result),
              int(reply.data));
    broker().send_record(S2M_Return, reply);
}

void glueProcessAbout()
{
    AboutRecord about;
    initAboutRecord(about);
    M2S_AboutRecord command;
    broker().load_message(command);
    about.plugInRef = uint64_t(command.pluginRef);
    int64_t data = command.data;
    int16_t result = command.result;
    active_entrypoint(filterSelectorAbout, &about, &data, &result);
    ReturnRecord reply;
    reply.size = ReturnRecord::AboutSize;
    reply.data = data;
    reply.result = result;
    broker().send_message(S2M_Return, &reply, ReturnRecord::AboutSize);
}

void glueProcessAutomation()
{
    rpc_trace("glueProcessAutmation\n");
    M2S_AutomationRecord command;
    broker().load_message(command);
    command.caller[sizeof command.caller - 1] = 0;
    command.selector[sizeof command.selector - 1] = 0;
    ActionParameters parameters{command.playInfo, command.recordInfo, command.descriptor};
    AutomationMessage message;
    message.pluginRef = uint64_t(command.pluginRef);
    message.globals = uint64_t(command.globals);
    message.basic = basicSuite();
    message.parameters = command.hasActionParameters ? &parameters : nullptr;
    if (!message.parameters)
        parameters = ActionParameters{};
    rpc_trace("glueProcessAutomation:\n\t self:    %p (0x%lX)\n\t gloabls: %p (0x%lX)\n",
              reinterpret_cast<void*>(uintptr_t(message.pluginRef)), static_cast<unsigned long>(message.pluginRef),
              reinterpret_cast<void*>(uintptr_t(message.globals)), static_cast<unsigned long>(message.globals));
    const int32_t result = automationEntry(command.caller, command.selector, &message);
    S2M_AutomationReturnRecord reply;
    reply.descriptor = parameters.descriptor;
    reply.hasActionParameters = command.hasActionParameters ? 1 : 0;
    reply.recordInfo = parameters.recordInfo;
    reply.result = result;
    broker().send_record(S2M_AutomationReturn, reply);
}

void slave_exception_handler()
{
    try {
        throw;
    } catch (const std::exception& e) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        rpc_error("std::exception %s: %s\n", type ? typeName(*type).c_str() : "std::exception", e.what());
    } catch (const char* text) {
        rpc_error("exception: %s", text);
    } catch (...) {
        rpc_error("Unknown Exception raised");
    }
    rpc_trace("[HostEmu] slave_exception_handler\n");
    disconnectFromMaster();
    broker().removeChannelIfMasterGone();
    broker().doneBroker();
    std::fflush(nullptr);
    std::_Exit(15);
}

} // namespace Pelor::Glue
