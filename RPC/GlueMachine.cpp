#include "RPC/GlueMachine.h"

#include "RPC/GlueMain.h"
#include "RPC/RpcLog.h"
#include "RPC/RpcSlaveBroker.h"

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/null_exception_translator.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state_machine.hpp>
#include <boost/statechart/termination.hpp>
#include <boost/statechart/transition.hpp>

#include <memory>
#include <stdexcept>
#include <string>

namespace Pelor::Glue {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;

struct State_Active;
struct State_Idle;
struct State_Entrypoint;
struct State_About;
struct State_Parameters;
struct State_Prepare;
struct State_Start;
struct State_Continue;
struct State_Finish;
struct State_AlienCall;

struct GlueMachine
    : sc::state_machine<GlueMachine, State_Active, std::allocator<sc::none>, sc::null_exception_translator> {
    // An event that no state consumes is a command out of order.
    void unconsumed_event(const sc::event_base&) { throw std::runtime_error("Unconsumed event"); }
};

namespace {

std::unique_ptr<GlueMachine>& currentMachine()
{
    static std::unique_ptr<GlueMachine> machine;
    return machine;
}

// The channel path, kept only while the machine starts.
std::string& startingChannelPath()
{
    static std::string path;
    return path;
}

} // namespace

struct State_Active : sc::simple_state<State_Active, GlueMachine, State_Idle> {
    State_Active()
    {
        RPC::rpc_trace("Slave: State_Active - 1\n");
        RPC::RpcSlaveBroker::instance().initBroker(startingChannelPath().c_str());
        if (!connectToMaster())
            throw std::runtime_error("Error connecting to master");
        RPC::rpc_trace("Slave: State_Active - 2\n");
    }
    ~State_Active()
    {
        RPC::rpc_trace("Slave: ~State_Active - 1\n");
        disconnectFromMaster();
        RPC::rpc_trace("Slave: ~State_Active - 2\n");
        RPC::RpcSlaveBroker::instance().doneBroker();
    }
};

struct State_Idle : sc::simple_state<State_Idle, State_Active> {
    using reactions = mpl::list<sc::transition<Ev_About, State_About>, sc::transition<Ev_Parameters, State_Parameters>,
                                sc::transition<Ev_Prepare, State_Prepare>, sc::transition<Ev_Start, State_Start>,
                                sc::transition<Ev_Continue, State_Continue>,
                                sc::transition<Ev_Finish, State_Finish>,
                                sc::transition<Ev_AlienCall, State_AlienCall>>;
};

struct State_Entrypoint : sc::simple_state<State_Entrypoint, State_Active, State_Start> {};

struct State_About : sc::simple_state<State_About, State_Entrypoint> {
    using reactions = sc::termination<Ev_Return>;
};
struct State_Parameters : sc::simple_state<State_Parameters, State_Entrypoint> {
    using reactions = sc::transition<Ev_Return, State_Idle>;
};
struct State_Prepare : sc::simple_state<State_Prepare, State_Entrypoint> {
    using reactions = sc::transition<Ev_Return, State_Idle>;
};
struct State_Start : sc::simple_state<State_Start, State_Entrypoint> {
    using reactions = sc::transition<Ev_Return, State_Idle>;
};
struct State_Continue : sc::simple_state<State_Continue, State_Entrypoint> {
    using reactions = sc::transition<Ev_Return, State_Idle>;
};
struct State_Finish : sc::simple_state<State_Finish, State_Entrypoint> {
    using reactions = sc::termination<Ev_Return>;
};
struct State_AlienCall : sc::simple_state<State_AlienCall, State_Entrypoint> {
    using reactions = sc::termination<Ev_Return>;
};

bool startGlueMachine(const char* channelPath)
{
    startingChannelPath() = channelPath ? channelPath : "";
    auto machine = std::make_unique<GlueMachine>();
    currentMachine() = nullptr;
    struct Forget {
        ~Forget() { startingChannelPath().clear(); }
    } forget;
    machine->initiate();
    currentMachine() = std::move(machine);
    return !currentMachine()->terminated();
}

namespace {

template <class Event>
void post(const Event& event, const char* trace)
{
    RPC::rpc_trace("%s", trace);
    if (!currentMachine())
        throw std::runtime_error("Unconsumed event");
    currentMachine()->process_event(event);
}

} // namespace

void postGlueEvent(const Ev_About& e) { post(e, "Slave: Ev_About\n"); }
void postGlueEvent(const Ev_Parameters& e) { post(e, "Slave: Ev_Parameters\n"); }
void postGlueEvent(const Ev_Prepare& e) { post(e, "Slave: Ev_Prepare\n"); }
void postGlueEvent(const Ev_Start& e) { post(e, "Slave: Ev_Start\n"); }
void postGlueEvent(const Ev_Continue& e) { post(e, "Slave: Ev_Continue\n"); }
void postGlueEvent(const Ev_Finish& e) { post(e, "Slave: Ev_Finish\n"); }
void postGlueEvent(const Ev_AlienCall& e) { post(e, "Slave: Ev_AlienCall\n"); }
void postGlueEvent(const Ev_Return& e) { post(e, "Slave: Ev_Return\n"); }

void stopGlueMachine()
{
    if (auto& machine = currentMachine()) {
        machine->terminate();
        machine.reset();
    }
}

bool isGlueMachineTerminated()
{
    return !currentMachine() || currentMachine()->terminated();
}

const char* activeGlueState()
{
    const auto& machine = currentMachine();
    if (!machine || machine->terminated())
        return "";
    if (machine->state_downcast<const State_About*>())
        return "State_About";
    if (machine->state_downcast<const State_Parameters*>())
        return "State_Parameters";
    if (machine->state_downcast<const State_Prepare*>())
        return "State_Prepare";
    if (machine->state_downcast<const State_Start*>())
        return "State_Start";
    if (machine->state_downcast<const State_Continue*>())
        return "State_Continue";
    if (machine->state_downcast<const State_Finish*>())
        return "State_Finish";
    if (machine->state_downcast<const State_AlienCall*>())
        return "State_AlienCall";
    if (machine->state_downcast<const State_Idle*>())
        return "State_Idle";
    return "State_Active";
}

} // namespace Pelor::Glue
