// Cases that skip and a case that passes, all running at once: with
// SDX_MEETING_DIR set, each case waits until every case of the program has
// begun, so that run a process a case, every process has named its report
// before any of them writes one. With SDX_LEAVE_NO_REPORT set the passing
// case leaves no report.
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

class AtOnce : public testing::Test
{
  protected:
    void SetUp() override
    {
        const char* dir = std::getenv("SDX_MEETING_DIR");
        if (!dir)
            return;
        const std::filesystem::path meeting(dir);
        const testing::TestInfo* self = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(self->test_suite_name()) + "." + self->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        std::ofstream(meeting / name).put('\n');
        const auto all = static_cast<std::ptrdiff_t>(testing::UnitTest::GetInstance()->total_test_count());
        const auto begun = [&]
        {
            return std::distance(std::filesystem::directory_iterator(meeting),
                                 std::filesystem::directory_iterator()) >= all;
        };
        ASSERT_TRUE(sdxtest::waitUntil(begun, [] {}))
            << "the program's other cases never ran beside " << name;
    }
};

TEST_F(AtOnce, First)
{
    GTEST_SKIP() << "first to skip";
}

TEST_F(AtOnce, Second)
{
    GTEST_SKIP() << "second to skip";
}

TEST_F(AtOnce, Runs)
{
    // With SDX_LEAVE_NO_REPORT set the case ends its process at once and
    // with success: a run that leaves no report, which the listing must fail.
    if (std::getenv("SDX_LEAVE_NO_REPORT"))
        std::_Exit(0);
    EXPECT_EQ(2, 1 + 1);
}

class AtOnceRates : public AtOnce, public testing::WithParamInterface<int>
{
};

TEST_P(AtOnceRates, Skips)
{
    GTEST_SKIP() << "no converter for " << GetParam() << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Odd, AtOnceRates, testing::Values(22050));

} // namespace
