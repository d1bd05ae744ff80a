// The one classifier of caught failures: a std::bad_alloc of any kind and a
// thread that could not be started for want of resources are a want of
// memory, told as "not enough memory" (with the size asked for when the
// allocation was the programs' operator new's); anything else is no want of
// memory and keeps its own words, or is named by its type when it has none.

#include "app/MemoryFailure.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

struct FailureCase {
    const char* name;
    std::exception_ptr failure;
    bool outOfMemory;
    const char* words; // null: the exception's own what()
};

// A failure type that says nothing of itself: the base class's what().
struct Silent : std::exception {};
// One whose what() is empty.
struct Empty : std::exception {
    const char* what() const noexcept override { return ""; }
};
struct Foreign {};

TEST(MemoryFailure, EveryKindOfFailureIsClassifiedAndWorded)
{
    const FailureCase cases[] = {
        {"sized allocation", std::make_exception_ptr(Pelor::OutOfMemory(1677721600)), true,
         "not enough memory (1,677,721,600 bytes asked for)"},
        {"small sized allocation", std::make_exception_ptr(Pelor::OutOfMemory(999)), true,
         "not enough memory (999 bytes asked for)"},
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), true, "not enough memory"},
        {"bad_array_new_length", std::make_exception_ptr(std::bad_array_new_length()), true, "not enough memory"},
        // What std::thread throws when the system has no resources for one.
        {"thread that cannot start",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                                   "thread")),
         true, "not enough memory"},
        {"other system error",
         std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::invalid_argument), "thread")),
         false, nullptr},
        {"runtime error", std::make_exception_ptr(std::runtime_error("disk full")), false, "disk full"},
        {"logic error", std::make_exception_ptr(std::logic_error("bad state")), false, "bad state"},
        {"std::exception saying nothing", std::make_exception_ptr(Silent()), false,
         "an exception of type (anonymous namespace)::Silent"},
        {"std::exception with an empty text", std::make_exception_ptr(Empty()), false,
         "an exception of type (anonymous namespace)::Empty"},
        {"C string", std::make_exception_ptr("getFromHost"), false, "getFromHost"},
        {"int", std::make_exception_ptr(42), false, "an exception of type int"},
        {"class of no standard type", std::make_exception_ptr(Foreign()), false,
         "an exception of type (anonymous namespace)::Foreign"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& e) {
            const Pelor::FailureWords words = Pelor::describeFailure(e);
            EXPECT_EQ(words.outOfMemory, c.outOfMemory);
            EXPECT_EQ(words.text, c.words ? std::string(c.words) : std::string(e.what()));
            // Inside the catch, the exception being handled says the same.
            const Pelor::FailureWords current = Pelor::describeCurrentFailure();
            EXPECT_EQ(current.outOfMemory, words.outOfMemory);
            EXPECT_EQ(current.text, words.text);
        } catch (...) {
            const Pelor::FailureWords words = Pelor::describeCurrentFailure();
            EXPECT_EQ(words.outOfMemory, c.outOfMemory);
            EXPECT_EQ(words.text, c.words);
        }
        // A guard that words failures its own way lets a want of memory out,
        // the same exception, and keeps every other.
        bool passedOn = false;
        try {
            try {
                std::rethrow_exception(c.failure);
            } catch (...) {
                Pelor::rethrowIfOutOfMemory();
            }
        } catch (...) {
            passedOn = true;
            EXPECT_TRUE(std::current_exception() == c.failure);
        }
        EXPECT_EQ(passedOn, c.outOfMemory);
    }
}

TEST(MemoryFailure, TypeNamesReadAsTheSourceSpellsThem)
{
    EXPECT_EQ(Pelor::typeName(typeid(std::runtime_error)), "std::runtime_error");
    EXPECT_EQ(Pelor::typeName(typeid(const char*)), "char const*");
    EXPECT_EQ(Pelor::typeName(typeid(Pelor::OutOfMemory)), "Pelor::OutOfMemory");
}

} // namespace
