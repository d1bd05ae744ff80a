#pragma once

// The kinds of failure a guarded place may meet, each with the words the
// user is to read of it: a want of memory (an allocation of the programs'
// operator new with its size, any other std::bad_alloc, a thread that could
// not be started), a standard exception with its message, an exception of
// no standard type, and the format library's error. The tests that inject
// every kind into each guard (the format entry points, the post-processing
// steps, the plug-in's start) share this one table.

#include "app/MemoryFailure.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatError.h"

#include <QString>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace Pelor::Test {

struct FailureKind {
    const char* name;
    std::exception_ptr failure;
    bool outOfMemory;
    // What the failure is told by (describeCurrentFailure's words).
    std::string words;

    [[noreturn]] void raise() const { std::rethrow_exception(failure); }
    QString text() const { return QString::fromStdString(words); }
};

inline const std::vector<FailureKind>& failureKinds()
{
    static const std::vector<FailureKind> kinds = {
        {"sized allocation", std::make_exception_ptr(Pelor::OutOfMemory(1677721600)), true,
         "not enough memory (1,677,721,600 bytes asked for)"},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), true, "not enough memory"},
        // What std::thread throws when the system has no resources for one.
        {"thread that cannot start",
         std::make_exception_ptr(
             std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread")),
         true, "not enough memory"},
        {"standard exception with a message", std::make_exception_ptr(std::runtime_error("disk full")), false,
         "disk full"},
        {"exception of no standard type", std::make_exception_ptr(42), false, "an exception of type int"},
        {"format error",
         std::make_exception_ptr(Pelor::Document::FileFormat::FileFormatError(QStringLiteral("Read error!"))),
         false, "Read error!"},
    };
    return kinds;
}

// A progress record whose counted steps raise a failure: it reaches the
// work that counts them where the work runs, as a failed allocation or
// thread start inside it would.
class FailingProgress : public Pelor::DataStorage::ProgressData {
public:
    explicit FailingProgress(std::exception_ptr failure) : failure_(std::move(failure)) {}
    void step() override { std::rethrow_exception(failure_); }
    void stepBy(int) override { std::rethrow_exception(failure_); }

private:
    std::exception_ptr failure_;
};

} // namespace Pelor::Test
