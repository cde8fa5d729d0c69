/*
 * Starts a private Xvfb server for end-to-end tests, runs command-line X tools against it and
 * turns their output into data and images. run() forks a short command and collects its stdout.
 * Process owns a long-lived child in its own process group and signals the whole group when
 * destroyed. XServer uses Process to claim a free display and exposes the environment that clients
 * need. Desktop drives xdotool, xwd and import through run() with its stored environment, and
 * decodeXwd converts xwd dumps into QImages that carry the window's screen origin.
 */
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// argv and envp for execvpe, built before fork so the child only execs.
struct ExecArgs {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;

    // Inherited entries whose name matches an override are dropped, then the overrides are
    // appended, so an override of DISPLAY=:205 replaces any inherited DISPLAY. argv and envp point
    // into the strings in args and env, so those vectors must not change after construction and
    // the object must outlive the exec.
    ExecArgs(const std::vector<std::string>& arguments, const Environment& overrides)
        : args(arguments)
    {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            // An override without '=' is compared as a whole name, because find returns npos and
            // substr keeps the full string.
            for (const std::string& o : overrides)
                replaced = replaced || o.substr(0, o.find('=')) == name;
            if (!replaced)
                env.push_back(entry);
        }
        env.insert(env.end(), overrides.begin(), overrides.end());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// Runs only in the forked child. A new process group lets the parent's kill(-pid) reach any
// grandchildren too. A negative descriptor sends that stream to /dev/null. _exit skips the
// parent's atexit handlers and destructors if execvpe fails.
[[noreturn]] void execChild(ExecArgs& exec, int stdoutFd, int stderrFd, bool ownGroup)
{
    if (ownGroup)
        setpgid(0, 0);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(stdoutFd >= 0 ? stdoutFd : devNull, STDOUT_FILENO);
    dup2(stderrFd >= 0 ? stderrFd : devNull, STDERR_FILENO);
    execvpe(exec.argv[0], exec.argv.data(), exec.envp.data());
    _exit(127);
}

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

bool CommandResult::ok() const
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CommandResult run(const std::vector<std::string>& argv, const Environment& environment)
{
    ExecArgs exec(argv, environment);
    int out[2];
    // O_CLOEXEC keeps the pipe out of other children. dup2 clears the flag on the copy, so the
    // command still gets its stdout.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error(errnoText("pipe"));
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(errnoText("fork"));
    if (pid == 0)
        execChild(exec, out[1], STDERR_FILENO, true);
    // The parent must close its write end, or read would never see end of file.
    close(out[1]);

    CommandResult result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error other than EINTR also ends collection, and the output stays partial.
        if (n <= 0)
            break; // end of output: the command is ending
        result.out.append(buffer, std::size_t(n));
    }
    close(out[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// Has no timeout and loops forever if done never becomes true. report is called at most once every
// ten seconds.
void waitUntil(const std::function<bool()>& done, milliseconds pause, const std::function<void()>& report)
{
    constexpr milliseconds kReportEvery(10000);
    auto nextReport = Clock::now() + kReportEvery;
    while (!done()) {
        if (report && Clock::now() >= nextReport) {
            report();
            nextReport = Clock::now() + kReportEvery;
        }
        std::this_thread::sleep_for(pause);
    }
}

// ---- Process

Process::Process(const std::vector<std::string>& argv, const Environment& environment, const std::string& logFile,
                 int terminateSignal)
    : terminateSignal_(terminateSignal)
{
    ExecArgs exec(argv, environment);
    // If the log cannot be opened, open gives -1 and execChild sends both streams to /dev/null.
    const int log = logFile.empty() ? -1 : open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error(errnoText("fork"));
    if (pid_ == 0)
        execChild(exec, log, log, true);
    if (log >= 0)
        close(log);
}

Process::~Process()
{
    // Nothing is signalled once the child has been reaped, because its pid may already belong to
    // another process.
    if (reaped_ || pid_ <= 0)
        return;
    // The asked-for signal first (Xvfb removes its lock file on SIGTERM),
    // then no more asking.
    kill(-pid_, terminateSignal_);
    // Allows three seconds for a clean exit, then sends SIGKILL and waits without a limit.
    if (!reap(milliseconds(3000))) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
}

// Blocks until exit. Because the status is cached in status_, later calls return it straight away.
int Process::waitForExit()
{
    while (!reaped_) {
        if (waitpid(pid_, &status_, 0) == pid_)
            reaped_ = true;
        else if (errno != EINTR)
            throw std::runtime_error(errnoText("waitpid"));
    }
    return status_;
}

// Polls with WNOHANG every 2 ms until the deadline. A zero timeout makes a single check. Once the
// child is reaped, every later call returns the cached status.
std::optional<int> Process::reap(milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!reaped_) {
        const pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            break;
        }
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return status_;
}

// Checking also reaps the child when it has exited, so waitForExit then returns at once.
bool Process::running()
{
    return !reap(milliseconds(0));
}

// ---- XServer

namespace {

// fs::exists with an error_code returns false on errors, so an unreadable path counts as free.
bool displayInUse(int n)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    return fs::exists("/tmp/.X" + std::to_string(n) + "-lock", ec)
        || fs::exists("/tmp/.X11-unix/X" + std::to_string(n), ec);
}

// Succeeds only while a server is listening on the display's Unix socket; a stale socket file
// fails to connect.
bool acceptsConnections(int n)
{
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", n);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

} // namespace

XServer::XServer()
{
    char dir[] = "/tmp/corvane-e2e-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error(errnoText("mkdtemp"));
    runtimeDir_ = dir;
    // mkdtemp already creates the directory as 0700; the chmod only restates that mode.
    chmod(dir, 0700);

    // Display numbers are tried from a place that depends on the process, so
    // that scenarios run side by side rarely want the same one; Xvfb's own
    // lock file settles any remaining race (the loser exits, and the next
    // number is tried).
    const int start = 200 + int(getpid() % 600);
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int n = start + attempt;
        if (displayInUse(n))
            continue;
        auto server = std::make_unique<Process>(
            std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-noreset",
                                     "-nolisten", "tcp"},
            Environment{}, "", SIGTERM);
        // Stops waiting when Xvfb either exits, because it lost the display, or accepts a
        // connection; there is no separate timeout.
        waitUntil([&] { return !server->running() || acceptsConnections(n); }, milliseconds(10));
        // When the server has exited, the unique_ptr is dropped here and the destructor finds it
        // already reaped.
        if (server->running()) {
            display_ = ":" + std::to_string(n);
            server_ = std::move(server);
            return;
        }
    }
    throw std::runtime_error("no Xvfb could be started on a free display");
}

XServer::~XServer()
{
    // Xvfb is stopped before its runtime directory is removed.
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(runtimeDir_, ec);
}

Environment XServer::clientEnvironment() const
{
    // XDG_RUNTIME_DIR points at the private 0700 directory, and QT_QPA_PLATFORM makes Qt clients
    // use this X server.
    return {"DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + runtimeDir_, "QT_QPA_PLATFORM=xcb"};
}

// ---- Desktop

CommandResult Desktop::xdotool(const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env_);
}

// Takes one decimal window id per output line and skips blank lines. std::stoul throws if a line
// is not a number.
std::vector<unsigned long> Desktop::visibleWindows(const std::string& titlePattern) const
{
    std::vector<unsigned long> windows;
    const auto r = xdotool({"search", "--onlyvisible", "--name", titlePattern});
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        const std::size_t end = r.out.find('\n', pos);
        const std::string line = r.out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty())
            windows.push_back(std::stoul(line));
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return windows;
}

std::optional<WindowGeometry> Desktop::geometry(unsigned long window) const
{
    const auto r = xdotool({"getwindowgeometry", "--shell", std::to_string(window)});
    if (!r.ok())
        return std::nullopt;
    auto value = [&](const std::string& name) -> std::optional<int> {
        // The first "NAME=" occurrence is used, and atoi reads the digits after the '=' up to the
        // end of the line.
        const std::size_t at = r.out.find(name + "=");
        if (at == std::string::npos)
            return std::nullopt;
        return std::atoi(r.out.c_str() + at + name.size() + 1);
    };
    const auto x = value("X"), y = value("Y"), w = value("WIDTH"), h = value("HEIGHT");
    if (!x || !y || !w || !h)
        return std::nullopt;
    return WindowGeometry{window, QRect(*x, *y, *w, *h)};
}

std::string Desktop::title(unsigned long window) const
{
    const auto r = xdotool({"getwindowname", std::to_string(window)});
    if (!r.ok())
        return {};
    std::string name = r.out;
    // Only trailing newlines are stripped, so a window title that is itself empty yields the same
    // result as a failed command.
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool Desktop::click(QPoint screen) const
{
    // Moves the pointer and clicks button 1 in a single xdotool call, so no other event falls
    // between them.
    return xdotool({"mousemove", std::to_string(screen.x()), std::to_string(screen.y()), "click", "--delay", "0", "1"})
        .ok();
}

bool Desktop::type(const std::string& text) const
{
    // A 20 ms pause separates keystrokes.
    return xdotool({"type", "--delay", "20", text}).ok();
}

bool Desktop::key(const std::string& keys) const
{
    return xdotool({"key", keys}).ok();
}

// Returns the raw xwd bytes, or an empty string when xwd fails; decodeXwd rejects that string as
// too short.
std::string Desktop::dump(unsigned long window) const
{
    const CommandResult r = run({"xwd", "-silent", "-id", std::to_string(window)}, env_);
    return r.ok() ? r.out : std::string();
}

std::optional<QImage> Desktop::capture(const WindowGeometry& window) const
{
    std::string error;
    const auto dumped = decodeXwd(dump(window.window), &error);
    if (!dumped)
        return std::nullopt;
    // xwd leaves out what lies beyond the screen's edges; put the rest back
    // where it belongs in the client area.
    QImage client(window.rect.size(), QImage::Format_RGB32);
    client.fill(kOffScreen);
    // With the dump's origin at (0,0) and the window at (-50,20), offset is (50,-20), so client
    // pixel (x,y) comes from dump pixel (x-50,y+20). The intersection limits the copy to pixels
    // both images have, and the rest keep kOffScreen.
    const QPoint offset = dumped->origin - window.rect.topLeft();
    const QRect placed = QRect(offset, dumped->image.size()) & client.rect();
    for (int y = placed.top(); y <= placed.bottom(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(dumped->image.constScanLine(y - offset.y()));
        auto* to = reinterpret_cast<QRgb*>(client.scanLine(y));
        for (int x = placed.left(); x <= placed.right(); ++x)
            to[x] = from[x - offset.x()];
    }
    return client;
}

std::optional<QImage> Desktop::captureScreen() const
{
    // Not xwd -root: on this server it leaves a message box above the window
    // black, where ImageMagick's import shows what is on the screen.
    const CommandResult r = run({"import", "-silent", "-window", "root", "png:-"}, env_);
    QImage screen;
    if (!r.ok() || !screen.loadFromData(reinterpret_cast<const uchar*>(r.out.data()), int(r.out.size()), "PNG"))
        return std::nullopt;
    return screen.convertToFormat(QImage::Format_RGB32);
}

// ---- xwd's file format (X11 XWDFile.h, version 7): a header of 25 32-bit
// big-endian words, the window's name, the colour map, then the pixels in
// the server's byte order.

std::optional<XwdImage> decodeXwd(const std::string& bytes, std::string* error)
{
    auto fail = [&](const std::string& why) -> std::optional<XwdImage> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // 100 bytes is the 25 header words at 4 bytes each, all of which are read below.
    if (bytes.size() < 100)
        return fail("xwd output too short");
    auto word = [&](int i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    const std::uint32_t headerSize = word(0), version = word(1), format = word(2), width = word(4),
                        height = word(5), byteOrder = word(7), bitsPerPixel = word(11), bytesPerLine = word(12),
                        masks[3] = {word(14), word(15), word(16)}, colours = word(19);
    // The window's position is read as signed, because it can be negative when the window extends
    // past the screen's left or top edge.
    const auto windowX = std::int32_t(word(22)), windowY = std::int32_t(word(23));
    if (version != 7 || format != 2 /* ZPixmap */)
        return fail("unexpected xwd version or format");
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return fail("unexpected bits per pixel: " + std::to_string(bitsPerPixel));
    int shifts[3];
    for (int c = 0; c < 3; ++c) {
        // Each mask must be eight contiguous bits; 0x00ff0000 gives a shift of 16 and leaves 0xff.
        // A zero mask is refused before ctz, whose result is undefined for zero.
        if (masks[c] == 0 || (masks[c] >> __builtin_ctz(masks[c])) != 0xffu)
            return fail("unexpected colour mask");
        shifts[c] = __builtin_ctz(masks[c]);
    }
    // Pixels start after the header and the colour map, whose entries are 12 bytes each.
    const std::size_t data = std::size_t(headerSize) + std::size_t(colours) * 12;
    if (bytes.size() < data + std::size_t(bytesPerLine) * height)
        return fail("xwd output cut short");

    QImage image(int(width), int(height), QImage::Format_RGB32);
    // 24 or 32 bits per pixel give 3 or 4 bytes; rows advance by bytesPerLine, which can include
    // padding.
    const int bytesPerPixel = int(bitsPerPixel / 8);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(bytes.data()) + data + std::size_t(y) * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + std::size_t(x) * bytesPerPixel;
            std::uint32_t v = 0;
            for (int b = 0; b < bytesPerPixel; ++b)
                v |= std::uint32_t(p[b]) << (byteOrder == 0 ? 8 * b : 8 * (bytesPerPixel - 1 - b));
            out[x] = qRgb(int((v >> shifts[0]) & 255), int((v >> shifts[1]) & 255), int((v >> shifts[2]) & 255));
        }
    }
    return XwdImage{image, QPoint(windowX, windowY)};
}

} // namespace e2e
