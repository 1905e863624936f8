// The refusals of the tree's programs, as the suites state them: a table of cases, each a wrong
// call and part of the one line the program must give for it, and the check every case shares:
// exit status 2 and exactly that one line on stderr.
#pragma once

#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"

namespace programs {

struct Refusal {
    const char* what;               // the case, in words; also its test name
    std::vector<std::string> args;  // the call
    const char* message;            // part of the one error line
};

inline void PrintTo(const Refusal& r, std::ostream* os) { *os << r.what; }

// The test name of a case that says what it is in words (a `what`, as a Refusal does): the words,
// with every character but letters and digits as '_'.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.what; *p; p++) name += isalnum((unsigned char)*p) ? *p : '_';
    return name;
}

// Exit status 2 and one line on stderr that holds the case's message.
inline void ExpectRefused(const Result& r, const Refusal& refusal) {
    EXPECT_EQ(r.status, 2) << refusal.what;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << refusal.what << ":\n" << r.err;
    EXPECT_NE(r.err.find(refusal.message), std::string::npos) << refusal.what << ":\n" << r.err;
}

}  // namespace programs
