#pragma once

// The slave's state machine: its outer state owns the connection to the
// master (the channel opens and the handshake runs on entry; the channel is
// released on exit), and the slave loop brackets every master command with a
// call event and Ev_Return, so that commands must come in an order the host
// interface allows. About, finish and alien calls end the machine.

#include <boost/statechart/event.hpp>

namespace Pelor::Glue {

struct Ev_About : boost::statechart::event<Ev_About> {};
struct Ev_Parameters : boost::statechart::event<Ev_Parameters> {};
struct Ev_Prepare : boost::statechart::event<Ev_Prepare> {};
struct Ev_Start : boost::statechart::event<Ev_Start> {};
struct Ev_Continue : boost::statechart::event<Ev_Continue> {};
struct Ev_Finish : boost::statechart::event<Ev_Finish> {};
struct Ev_AlienCall : boost::statechart::event<Ev_AlienCall> {};
struct Ev_Return : boost::statechart::event<Ev_Return> {};

// Creates and starts the machine on the channel at `channelPath`; true when
// it runs afterwards. Exceptions of the outer state's entry (the channel's
// errors, "Error connecting to master") pass to the caller.
bool startGlueMachine(const char* channelPath);

// Traces the event and has the current machine process it at once. An event
// that no active state consumes raises "Unconsumed event".
void postGlueEvent(const Ev_About&);
void postGlueEvent(const Ev_Parameters&);
void postGlueEvent(const Ev_Prepare&);
void postGlueEvent(const Ev_Start&);
void postGlueEvent(const Ev_Continue&);
void postGlueEvent(const Ev_Finish&);
void postGlueEvent(const Ev_AlienCall&);
void postGlueEvent(const Ev_Return&);

// Terminates the current machine with the full exit of its states, deletes
// it and forgets it.
void stopGlueMachine();

// True when there is no current machine or it has no active state.
bool isGlueMachineTerminated();

// The name of the innermost active state ("State_Idle", "State_Start", ...),
// or "" when the machine is terminated.
const char* activeGlueState();

} // namespace Pelor::Glue
