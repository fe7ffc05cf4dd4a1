// The software extended backend against GNU MPFR, an independent reference
// that needs no x87 unit (tests/support/mpfr_reference.hpp): every row of
// the table of working-value operations on its generated cases, a quarter
// as many per operation as the x87 suite, from seeds of their own. Built
// only where MPFR is installed.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/extended_cases.hpp"
#include "tests/support/mpfr_reference.hpp"
#include "tests/support/operation_checks.hpp"
#include "tests/support/working_operations.hpp"

namespace {

using namespace extended_cases;

class ExtendedMpfr : public ::testing::TestWithParam<std::size_t> {
    MpfrRange range_;
};

TEST_P(ExtendedMpfr, MatchesMpfr) {
    const std::size_t r = GetParam();
    check_operation(r, mpfr_column, std::string("mpfr ") + operations[r].name, 100 + operations[r].seed,
                    cases_per_operation() / 4);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtendedMpfr, ::testing::Range(std::size_t{0}, operation_count), row_name);

}  // namespace
