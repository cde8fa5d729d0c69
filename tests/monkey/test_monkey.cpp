// Runs monkey_child, the window driven by a seeded monkey on the offscreen
// platform, and checks that it ended through Quit with exit status 0.
//
//   CORVANE_MONKEY_SEED     the first run's seed: a number, or "random" for
//                           one from the clock (default 20240611)
//   CORVANE_MONKEY_RUNS     how many runs, with seeds counting up (default 4)
//   CORVANE_MONKEY_ACTIONS  how many actions before Quit in each (default 5000)
//
// A child that never ends is stopped by ctest's TIMEOUT; the seed printed
// before it started replays it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::uint64_t kDefaultSeed = 20240611;

std::string environment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::uint64_t seed()
{
    static const std::uint64_t first = [] {
        const std::string text = environment("CORVANE_MONKEY_SEED", std::to_string(kDefaultSeed));
        if (text == "random")
            return std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007u;
        return std::uint64_t(std::strtoull(text.c_str(), nullptr, 0));
    }();
    return first;
}

// The child's wait status, once it has ended.
std::optional<int> runChild(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            variables.emplace_back(*e);
    variables.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
        return std::nullopt;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            ADD_FAILURE() << "cannot wait for " << argv[0] << ": " << std::strerror(errno);
            return std::nullopt;
        }
    return status;
}

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("died of signal ") + std::to_string(WTERMSIG(status)) + " ("
            + strsignal(WTERMSIG(status)) + ")";
    return "ended with wait status " + std::to_string(status);
}

int runs()
{
    return std::max(1, std::atoi(environment("CORVANE_MONKEY_RUNS", "4").c_str()));
}

} // namespace

// Run i plays seed + i, each in a child of its own.
class Monkey : public testing::TestWithParam<int> {};

TEST_P(Monkey, RandomActionsEndThroughQuitWithStatusZero)
{
    const std::uint64_t s = seed() + std::uint64_t(GetParam());
    const std::string actions = environment("CORVANE_MONKEY_ACTIONS", "5000");
    std::printf("monkey seed %llu, %s actions\n", static_cast<unsigned long long>(s), actions.c_str());
    std::fflush(stdout);

    const auto status = runChild({CORVANE_MONKEY_CHILD, "--seed", std::to_string(s), "--actions", actions});
    ASSERT_TRUE(status);
    const bool quitWithStatusZero = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    EXPECT_TRUE(quitWithStatusZero)
        << "the monkey child " << describe(*status) << " with seed " << s << ". Reproduce with\n"
        << "  CORVANE_MONKEY_SEED=" << s << " CORVANE_MONKEY_RUNS=1 CORVANE_MONKEY_ACTIONS=" << actions
        << " ctest -R test_monkey --output-on-failure   (in the build directory)\n"
        << "or, without the parent,\n"
        << "  QT_QPA_PLATFORM=offscreen " << CORVANE_MONKEY_CHILD << " --seed " << s << " --actions " << actions;
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, testing::Range(0, runs()));
