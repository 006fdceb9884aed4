/*
 * Declares the macros and functions with which test files define and check cases. CHECK_CASE ties
 * a function body to a static Register object, so linking a test file in is enough to add its
 * cases. The checking macros pass the place and the text of a failed condition to fail or
 * abortCase, and CHECK_EQ adds both values through describe.
 */
#pragma once

#include <sstream>
#include <string>

// A small harness for the Win32 layer's tests, which run under Wine where no test framework is packaged: cases
// register themselves, CHECK records a failure and goes on, REQUIRE ends the case.
namespace check {

struct Register {
    Register(const char* name, void (*run)());
};

void fail(const char* file, int line, const std::string& what);
[[noreturn]] void abortCase(const char* file, int line, const std::string& what);

// The value of a "--name value" option of the test program, or `fallback`.
int intOption(const char* name, int fallback);

// Works for types that can be written to a stream; wide strings can't, so tests compare those with
// CHECK and ==.
template <typename T> std::string describe(const T& value) {
    std::ostringstream text;
    text << value;
    return text.str();
}
// Chosen over the template for std::string. The quotes make an empty text or a trailing space
// visible in the message.
inline std::string describe(const std::string& value) { return '"' + value + '"'; }

} // namespace check

// The function is declared first so that the Register object can take its address; the macro ends
// in an open definition, to which the braces after CHECK_CASE(name) supply the body.
#define CHECK_CASE(name)                                                                                               \
    static void name();                                                                                                \
    static const check::Register name##Registered(#name, name);                                                        \
    static void name()

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition)) check::fail(__FILE__, __LINE__, #condition);                                                 \
    } while (0)

// The references evaluate both arguments once, though a failure uses them again for the message,
// and keep a returned temporary alive until the end of the block.
#define CHECK_EQ(actual, expected)                                                                                     \
    do {                                                                                                               \
        const auto& actualValue = (actual);                                                                            \
        const auto& expectedValue = (expected);                                                                        \
        if (!(actualValue == expectedValue))                                                                           \
            check::fail(__FILE__, __LINE__,                                                                            \
                        std::string(#actual) + " is " + check::describe(actualValue) + ", expected " +                 \
                            check::describe(expectedValue));                                                           \
    } while (0)

// Leaves the case by an exception, so the destructors of local objects still run, and it works
// from helper functions too.
#define REQUIRE(condition)                                                                                             \
    do {                                                                                                               \
        if (!(condition)) check::abortCase(__FILE__, __LINE__, #condition);                                            \
    } while (0)
