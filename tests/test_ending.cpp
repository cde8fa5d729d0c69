// The program's real end, seen from outside: each scenario runs in a child
// process with the real terminate path.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct Outcome {
    int exitStatus = -1;
    std::string output;
};

// Left to run as long as it takes: a scenario that never ends is stopped by
// ctest's TIMEOUT.
Outcome runScenario(const std::string& arguments)
{
    const std::string command = "QT_QPA_PLATFORM=offscreen " CORVANE_SCENARIOS " " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return outcome;
    std::array<char, 4096> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        outcome.output += buffer.data();
    const int status = pclose(pipe);
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::map<std::string, long> figures(const std::string& output)
{
    std::map<std::string, long> values;
    std::istringstream lines(output);
    std::string key;
    long value;
    while (lines >> key) {
        if (lines >> value)
            values[key] = value;
        else
            lines.clear();
    }
    return values;
}

class EndingTest : public testing::TestWithParam<const char*> {};

TEST_P(EndingTest, EndsAtOnceWithStatusZero)
{
    const Outcome outcome = runScenario(GetParam());
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("error:"), std::string::npos) << outcome.output;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EndingTest,
                         testing::Values("quit-idle", "close-idle", "quit-in-run", "close-in-run",
                                         "quit-in-restart-loop", "close-in-restart-loop",
                                         "quit-above-suspended-runs"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

TEST(Stress, RestartsThenDeepNestingThenQuit)
{
    constexpr int kRestarts = CORVANE_STRESS_RESTARTS;
    const Outcome outcome = runScenario("stress " + std::to_string(kRestarts));
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("error:"), std::string::npos) << outcome.output;
    const auto values = figures(outcome.output);
    ASSERT_TRUE(values.count("rss-after-first-restart-kb") && values.count("rss-after-all-restarts-kb"))
        << outcome.output;
    const long growth = values.at("rss-after-all-restarts-kb") - values.at("rss-after-first-restart-kb");
    std::printf("resident memory: %ld kB after the first Restart, %ld kB after %d\n",
                values.at("rss-after-first-restart-kb"), values.at("rss-after-all-restarts-kb"), kRestarts);
    // AddressSanitizer keeps freed memory in quarantine on purpose, so
    // resident memory says nothing about growth there; LeakSanitizer checks
    // that build instead.
    if (!kAddressSanitizer) {
        EXPECT_LT(growth, 10 * 1024);
    }
    // The Restart loop holds the first level and the Go runs nest on it up to
    // the limit; the presses beyond it are refused.
    ASSERT_TRUE(values.count("nesting-limit") && values.count("go-presses")) << outcome.output;
    const long limit = values.at("nesting-limit");
    ASSERT_GT(values.at("go-presses"), limit);
    EXPECT_EQ(values.at("deepest"), limit);
    EXPECT_EQ(values.at("refused"), values.at("go-presses") - (limit - 1));
}

} // namespace
