#pragma once

// The emulated host interface inside the slave: the filter record rebuilt
// from each selector record, the procedures it carries (handles, buffers,
// basic suite, progress, abort) and the descriptor, suite, property, resource
// and colour-service procedures, each forwarded to the master over the
// channel or served locally. One selector call runs at a time; worker threads
// reach these only through the host-call wrappers, under one mutex.

#include "RPC/HostInterface.h"
#include "RPC/RpcProtocol.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <cstdint>
#include <string>

namespace Pelor::Glue {

// Handle values that stand for objects the slave keeps itself.
constexpr PIHandle SPD_TextHandle = 0x44000000;
constexpr uint64_t SPD_Token = 0x44444488;
constexpr PIDescriptorHandle SPD_ReadedList = 0x44448888;
constexpr PIDescriptorHandle SPD_WrittenList = 0x44888888;

// The record of the current selector call (null before the first one).
extern FilterRecord* filterRecord;

// The data word and the result of selector calls 1 to 5.
int64_t& glueData();
int16_t& glueResult();

// Rebuilds the filter record from a selector record; sets the data word and
// the result; resets the input and mask rectangle caches.
void initFilterRecord(const RPC::SelectorRecord& record);
// Fills bytes 24 to 391 of the return record with the filter's changes.
void collectRecordChanges(RPC::ReturnRecord& changes);
// Prepares the about record; the caller sets its plug-in reference.
void initAboutRecord(AboutRecord& about);
// The basic suite (always available to the about record).
SPBasicSuite* basicSuite();

// Procedures of the filter record.
bool glueTestAbort();
void glueProgress(int32_t done, int32_t total);

// Handle procedures: handles live in the host; a locked handle is a copy in
// the slave, written back at its last unlock.
PIHandle glueNewPIHandle(int32_t size);
void glueDisposePIHandle(PIHandle h);
void glueDisposeRegularHandlePIHandle(PIHandle h);
int32_t glueGetPIHandleSize(PIHandle h);
OSErr glueSetPIHandleSize(PIHandle h, int32_t newSize);
char* glueLockPIHandle(PIHandle h, bool moveHigh);
void glueUnlockPIHandle(PIHandle h);
// Whether the handle is locked now (in the slave's list).
bool isHandleLocked(PIHandle h);
// The bytes of the slave's copy of a locked handle (what its lock returned
// points to); 0 when the handle is not locked.
int32_t lockedHandleSize(PIHandle h);

// The text behind SPD_TextHandle (created by the read descriptor).
std::string* currentText();

// Tables of the host interface the record carries (for tests).
HandleProcs* handleProcs();
BufferProcs* bufferProcs();
ImageServicesProcs* imageServicesProcs();
ChannelPortProcs* channelPortProcs();
ResourceProcs* resourceProcs();
PropertyProcs* propertyProcs();
ReadDescriptorProcs* readDescriptorProcs();
WriteDescriptorProcs* writeDescriptorProcs();
const void* suiteTable(const char* name, int32_t version);

// Procedures of the descriptor, suite, property, resource and colour
// families (forwarded or local; see the implementation for each).
SPErr glueSPAcquireSuite(const char* name, int32_t version, const void** suite);
SPErr glueSPReleaseSuite(const char* name, int32_t version);
OSErr glueGetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t* simple, PIHandle* complex);
OSErr glueSetProperty(uint32_t signature, uint32_t key, int32_t index, intptr_t simple, PIHandle complex);
OSErr glueColorServices(ColorServicesInfo* info);

// The two parameter-tree transfers with the master (INFO text).
bool read_parameters_from_host(boost::property_tree::ptree& tree);
bool write_parameters_to_host(const boost::property_tree::ptree& tree);

// Descriptor state of one call: installs the descriptor parameters of a
// selector record into the filter record, the host's descriptor handle for
// the return record, the written tree after start, and its release.
void installDescriptorParameters(const RPC::SelectorRecord& record);
PIDescriptorHandle hostDescriptorHandle();
boost::property_tree::ptree* writtenParameters();
void releaseDescriptorState();

// Rectangle transfer (rectangles here are left, top, right, bottom).
OSErr glueAdvanceState();
bool syncRectsLoad();
bool saveOutRectData(bool force);
// While it lives, output requests inside the rectangle (left, top, right,
// bottom) are not fetched from the master: its writer fills every pixel of
// it, 64 x 64 requests walking its tile rows from left to right and top to
// bottom, so that what goes back is all its own (a copy of the host's
// pixels saved).
class OutputFilledWhole {
public:
    OutputFilledWhole(int32_t left, int32_t top, int32_t right, int32_t bottom);
    ~OutputFilledWhole();
    OutputFilledWhole(const OutputFilledWhole&) = delete;
    OutputFilledWhole& operator=(const OutputFilledWhole&) = delete;
    // The writer filled it; without this call the part of it not yet sent
    // is dropped, not sent with bytes never written.
    void filled() { filled_ = true; }

private:
    bool filled_ = false;
};
// Empties the input and mask caches, so that a new call fetches afresh.
void resetInputRectCaches();
// Empties all three caches, dropping output not yet sent: for the end of a
// session with one host before a session with another (a test's next case).
void discardRectCaches();
// The rows of a strip of one plane across the whole image that one fetch of
// a rectangle brings (the widening of a request: as many whole tile rows as
// one channel message holds, at least one tile row), for the image that
// `record` describes. Bands of rows that are a multiple of it cost no fetch
// twice.
int rowsPerStrip(const FilterRecord& record);

} // namespace Pelor::Glue
