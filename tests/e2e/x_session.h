#pragma once

// What the end-to-end tests need of the operating system and the X server:
// child processes that are always ended, an Xvfb of their own, and the X
// tools a person's hands and eyes stand in for (xdotool to click and type,
// xwd to look at the screen).
//
// Nothing here gives up waiting: a scenario that waits for ever is ended by
// ctest's TIMEOUT, so a slow or busy machine never fails a working program.

#include <QImage>
#include <QRect>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Environment entries ("NAME=value") that replace or add to the test's own.
using Environment = std::vector<std::string>;

struct CommandResult {
    int status = -1; // waitpid status
    std::string out; // standard output

    bool ok() const;
};

// Runs a command to its end.
CommandResult run(const std::vector<std::string>& argv, const Environment& environment);

// Asks `done` again and again, `pause` apart, until it holds. Every 10 s of
// waiting `report` is called, so that the log of a scenario ended by ctest
// says what it was waiting for.
void waitUntil(const std::function<bool()>& done, milliseconds pause, const std::function<void()>& report = {});

// A child process in a process group of its own. The destructor ends the
// group, whatever state the test left it in.
class Process {
public:
    Process(const std::vector<std::string>& argv, const Environment& environment, const std::string& logFile,
            int terminateSignal);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // The waitpid status, once the process has ended.
    int waitForExit();
    bool running();

private:
    // The waitpid status if the process ends within `timeout`.
    std::optional<int> reap(milliseconds timeout);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    int terminateSignal_;
};

// An Xvfb on a display number nobody else holds, with a private runtime
// directory for the clients.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }
    Environment clientEnvironment() const;

private:
    std::string display_;
    std::string runtimeDir_;
    std::unique_ptr<Process> server_;
};

// A top-level window's place on the screen (no window manager: no frame).
struct WindowGeometry {
    unsigned long window = 0;
    QRect rect;
};

// Screen contents, decoded from xwd's output, in the coordinates of a
// window's client area (or of the screen, for the root window). Parts of the
// window outside the screen read as kOffScreen.
inline constexpr QRgb kOffScreen = 0xff00ff00u;

// The X tools on one display.
class Desktop {
public:
    explicit Desktop(Environment environment) : env_(std::move(environment)) {}

    // Visible top-level windows whose title matches a regular expression.
    std::vector<unsigned long> visibleWindows(const std::string& titlePattern) const;
    std::optional<WindowGeometry> geometry(unsigned long window) const;
    std::string title(unsigned long window) const;

    // Real input events, through the XTEST extension.
    bool click(QPoint screen) const;
    bool type(const std::string& text) const;
    bool key(const std::string& keys) const;

    // What the window shows, in its client area's coordinates.
    std::optional<QImage> capture(const WindowGeometry& window) const;
    // The whole screen, every window on it.
    std::optional<QImage> captureScreen() const;
    // The raw xwd output of a window, for cross-checks.
    std::string dump(unsigned long window) const;

    const Environment& environment() const { return env_; }

private:
    CommandResult xdotool(const std::vector<std::string>& args) const;
    Environment env_;
};

// xwd's output decoded: the dumped area and its top-left corner on the screen.
struct XwdImage {
    QImage image;
    QPoint origin;
};
std::optional<XwdImage> decodeXwd(const std::string& bytes, std::string* error);

} // namespace e2e
