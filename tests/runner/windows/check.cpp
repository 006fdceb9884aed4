/*
 * Collects the test cases that register before main, runs those the command line selects in turn
 * and turns the result into the exit code. Register objects fill the list during static
 * initialization; main stores the arguments, which selected and intOption then read. The failure
 * counter is reset before a case runs, and fail raises it from wherever a check goes wrong.
 */
#include "check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace check {

namespace {

struct Case {
    const char* name;
    void (*run)();
};

struct Aborted {};

// A static local is built on first use, so Register objects in other source files can add cases
// whatever order the files are initialized in.
std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

int argumentCount = 0;
char** argumentValues = nullptr;
int failuresInCase = 0;

bool selected(const char* name) {
    // "--only a,b" runs the cases whose names begin with a or b.
    for (int index = 1; index + 1 < argumentCount; ++index) {
        if (std::strcmp(argumentValues[index], "--only") != 0) continue;
        std::string list = argumentValues[index + 1];
        size_t start = 0;
        while (start <= list.size()) {
            // For "a,b" the first round takes "a" and moves start to 2; the second finds no comma,
            // takes "b" up to the end and moves start to 4, past the size of 3, which ends the
            // loop.
            const size_t end = std::min(list.find(',', start), list.size());
            const std::string prefix = list.substr(start, end - start);
            // An empty prefix would match every name, so the one after the comma in "a," is
            // skipped.
            if (!prefix.empty() && std::strncmp(name, prefix.c_str(), prefix.size()) == 0) return true;
            start = end + 1;
        }
        return false;
    }
    return true;
}

} // namespace

Register::Register(const char* name, void (*run)()) { cases().push_back({name, run}); }

void fail(const char* file, int line, const std::string& what) {
    ++failuresInCase;
    std::printf("  %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
}

void abortCase(const char* file, int line, const std::string& what) {
    fail(file, line, what);
    throw Aborted{};
}

int intOption(const char* name, int fallback) {
    for (int index = 1; index + 1 < argumentCount; ++index)
        if (std::strcmp(argumentValues[index], name) == 0) return std::atoi(argumentValues[index + 1]);
    return fallback;
}

} // namespace check

int main(int argc, char** argv) {
    using namespace check;
    argumentCount = argc;
    argumentValues = argv;
    int passed = 0;
    int failed = 0;
    for (const Case& testCase : cases()) {
        if (!selected(testCase.name)) continue;
        std::printf("[ RUN    ] %s\n", testCase.name);
        std::fflush(stdout);
        failuresInCase = 0;
        try {
            // Aborted needs no handling, since abortCase has already counted the failure.
            testCase.run();
        } catch (const Aborted&) {
        } catch (const std::exception& error) {
            fail(__FILE__, __LINE__, std::string("exception: ") + error.what());
        }
        std::printf("[ %s ] %s\n", failuresInCase == 0 ? "  OK  " : "FAILED", testCase.name);
        ++(failuresInCase == 0 ? passed : failed);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // A run in which no case was selected also returns 1, so a mistyped "--only" can't pass for
    // success.
    return failed == 0 && passed > 0 ? 0 : 1;
}
