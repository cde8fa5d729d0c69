#pragma once

// Rows of GoogleTest parameter tables carry a readable `name`: it names the
// test case, and a failing case prints it instead of the row's bytes.
//
//   INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, testing::Values(Row{"name", ...}), testing_support::RowName{});
//
// GoogleTest finds PrintTo by argument-dependent lookup, so a file whose rows
// live in its own namespace brings it in with `using testing_support::PrintTo;`
// inside that namespace.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testing_support {

struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return info.param.name;
    }
};

template <typename Row>
    requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

} // namespace testing_support
