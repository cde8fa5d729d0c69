// The real program measured from outside, in a running X server: it is
// started as a person starts it, watched through the X server's own pixels,
// clicked with xdotool, and read from /proc.
//
//   corvane_watch PROGRAM PICTURES_DIR [RESTARTS]
//
//  - start → window shown with its pictures: from fork() to the first time the
//    screen shows every picture box's picture at its place;
//  - runs started by real clicks, at the program's pace: CPU (utime+stime)
//    during a logistic run, a hyperincursion run and a logistic run that has
//    settled; logistic iterations per second, counted from the screen; how
//    often each box's mean brightness swings between dark and bright;
//  - CPU over 5 s of idle after a Restart press (utime+stime, and the
//    scheduler's nanosecond run time of every thread);
//  - resident memory after start and every 100 of RESTARTS Restart presses;
//  - Quit ends it with status 0.

#include "forms/twips.h"
#include "tests/resident_memory.h"
#include "xdotool.h"

#include <QImage>
#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The design's picture boxes: outer placement in twips, the picture they
// show from the top-left corner of the inner area (inside a 2-pixel border).
struct Box {
    const char* name;
    int leftTwips, topTwips, widthTwips, heightTwips;
    const char* picture;
};
constexpr Box kBoxes[] = {
    {"PicFrom(0)", 360, 360, 4812, 3612, "source-400x308.bmp"},
    {"PicTo(0)", 5280, 360, 4812, 3612, "source-400x308.bmp"},
    {"PicTo(1)", 120, 5760, 3372, 3612, "incursion-219x289.bmp"},
    {"PicTo(2)", 5280, 4560, 4812, 3972, "hyperincursion-384x331.bmp"},
    {"PicTo(3)", 10200, 5280, 3252, 3852, "reconstruction-261x313.bmp"},
};
constexpr int kBorder = 2;

// Controls clicked, by the centre of their design rectangle.
struct Spot {
    int leftTwips, topTwips, widthTwips, heightTwips;
    int x() const { return forms::twipsToPixels(leftTwips) + forms::twipsToPixels(widthTwips) / 2; }
    int y() const { return forms::twipsToPixels(topTwips) + forms::twipsToPixels(heightTwips) / 2; }
};
constexpr Spot kRestart{13440, 3480, 1332, 612};
constexpr Spot kParameter{13440, 1560, 612, 444};
constexpr Spot kGo{3360, 4080, 1452, 612};
constexpr Spot kGo2{8640, 8760, 1332, 612};
constexpr Spot kQuit{13440, 4080, 1332, 612};

struct Sample {
    int x, y; // in the window's client area
    unsigned long rgb;
};

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

class XScreen {
public:
    XScreen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreXErrors); }
    ~XScreen()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    // The program's main window, if it is mapped: large, viewable, named Corvane.
    std::optional<Window> mainWindow()
    {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &children, &count))
            return std::nullopt;
        std::optional<Window> found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || a.width < 200)
                continue;
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                if (std::strcmp(name, "Corvane") == 0)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    // Whether the screen shows every sample, read from the root window so a
    // window partly off the screen cannot fail the read.
    bool shows(Window window, const std::vector<Sample>& samples)
    {
        int ox = 0, oy = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child))
            return false;
        for (const Sample& s : samples) {
            XImage* image = XGetImage(display_, DefaultRootWindow(display_), ox + s.x, oy + s.y, 1, 1, AllPlanes, ZPixmap);
            if (!image)
                return false;
            const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
            XDestroyImage(image);
            if (pixel != s.rgb)
                return false;
        }
        return true;
    }

    // The colours of a rectangle of the screen, in the window's coordinates.
    std::vector<unsigned long> grab(Window window, int x, int y, int width, int height)
    {
        int ox = 0, oy = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child))
            return {};
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), ox + x, oy + y, width, height, AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<unsigned long> pixels;
        pixels.reserve(std::size_t(width) * std::size_t(height));
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                pixels.push_back(XGetPixel(image, i, j) & 0xffffff);
        XDestroyImage(image);
        return pixels;
    }

    // A hash of one line of the screen, in the window's coordinates.
    std::size_t lineHash(Window window, int x, int y, int width)
    {
        int ox = 0, oy = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &ox, &oy, &child))
            return 0;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), ox + x, oy + y, width, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        std::size_t hash = 1469598103934665603ull;
        for (int i = 0; i < width; ++i)
            hash = (hash ^ (XGetPixel(image, i, 0) & 0xffffff)) * 1099511628211ull;
        XDestroyImage(image);
        return hash;
    }

private:
    Display* display_;
};

std::vector<Sample> samplesOf(const std::string& picturesDir)
{
    std::vector<Sample> samples;
    for (const Box& box : kBoxes) {
        const QImage picture =
            QImage(QString::fromStdString(picturesDir + "/" + box.picture)).convertToFormat(QImage::Format_RGB32);
        if (picture.isNull()) {
            std::fprintf(stderr, "corvane_watch: cannot read %s/%s\n", picturesDir.c_str(), box.picture);
            std::exit(2);
        }
        const int innerW = std::min(forms::twipsToPixels(box.widthTwips) - 2 * kBorder, picture.width());
        const int innerH = std::min(forms::twipsToPixels(box.heightTwips) - 2 * kBorder, picture.height());
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) {
                const int x = innerW * i / 4, y = innerH * j / 4;
                samples.push_back({forms::twipsToPixels(box.leftTwips) + kBorder + x, forms::twipsToPixels(box.topTwips) + kBorder + y,
                                   picture.pixel(x, y) & 0xffffffu});
            }
    }
    return samples;
}

struct CpuTimes {
    double statSeconds = 0; // utime + stime
    double runSeconds = 0;  // scheduler run time of every thread
};

CpuTimes cpuTimes(pid_t pid)
{
    CpuTimes t;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        std::vector<std::string> v;
        while (fields >> f)
            v.push_back(f);
        // After the name: state is field 3, utime 14 and stime 15.
        if (v.size() > 12)
            t.statSeconds = (std::stod(v[11]) + std::stod(v[12])) / double(sysconf(_SC_CLK_TCK));
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            std::ifstream schedstat(tasks + "/" + e->d_name + "/schedstat");
            double ns = 0;
            if (schedstat >> ns)
                t.runSeconds += ns / 1e9;
        }
        closedir(dir);
    }
    return t;
}


// Waits for a main window other than `previous` that shows the samples.
std::optional<Window> waitForWindow(XScreen& screen, const std::vector<Sample>& samples, std::optional<Window> previous,
                                    double timeoutMs, bool checkPixels = true)
{
    const double deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline) {
        const auto w = screen.mainWindow();
        if (w && w != previous && (!checkPixels || screen.shows(*w, samples)))
            return w;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return std::nullopt;
}

struct Origin {
    int x = 0, y = 0;
};

// The inner area of a box once its "Go" has given it the source box's outer size.
struct Area {
    const char* name;
    int x, y, width, height;
};
Area preparedArea(const Box& box)
{
    const Box& source = kBoxes[0];
    return {box.name, forms::twipsToPixels(box.leftTwips) + kBorder, forms::twipsToPixels(box.topTwips) + kBorder, forms::twipsToPixels(source.widthTwips) - 2 * kBorder,
            forms::twipsToPixels(source.heightTwips) - 2 * kBorder};
}

double cpuPercent(pid_t pid, double seconds)
{
    const CpuTimes before = cpuTimes(pid);
    const double start = nowMs();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const CpuTimes after = cpuTimes(pid);
    return 100.0 * (after.statSeconds - before.statSeconds) / ((nowMs() - start) / 1000.0);
}

// What the screen showed of some boxes, looked at as often as it can be.
struct Looks {
    double seconds = 0;
    std::vector<std::vector<double>> brightness; // per box, per look: the mean of (r + g + b) / 3
    std::vector<std::vector<std::size_t>> hash;  // per box, per look

    // How often the box showed a picture different from the look before, a second.
    double changesPerSecond(std::size_t box) const
    {
        int changes = 0;
        for (std::size_t i = 1; i < hash[box].size(); ++i)
            changes += hash[box][i] != hash[box][i - 1];
        return changes / seconds;
    }

    // Swings of the mean brightness between the darker and the brighter
    // third of its range, a second; a range narrower than 32 of 255 levels
    // is no dark-bright swing at all.
    double swingsPerSecond(std::size_t box, double* low, double* high) const
    {
        const auto [lo, hi] = std::minmax_element(brightness[box].begin(), brightness[box].end());
        *low = *lo;
        *high = *hi;
        if (*hi - *lo < 32)
            return 0;
        const double dark = *lo + (*hi - *lo) / 3, bright = *hi - (*hi - *lo) / 3;
        int state = 0, swings = 0;
        for (double b : brightness[box]) {
            const int now = b <= dark ? -1 : b >= bright ? 1 : state;
            swings += state != 0 && now != state;
            state = now;
        }
        return swings / seconds;
    }
};

Looks look(XScreen& screen, Window window, const std::vector<Area>& areas, double seconds)
{
    Looks looks;
    looks.brightness.resize(areas.size());
    looks.hash.resize(areas.size());
    const double start = nowMs();
    while (nowMs() - start < seconds * 1000) {
        for (std::size_t a = 0; a < areas.size(); ++a) {
            const auto pixels = screen.grab(window, areas[a].x, areas[a].y, areas[a].width, areas[a].height);
            double sum = 0;
            std::size_t hash = 1469598103934665603ull;
            for (unsigned long p : pixels) {
                sum += double((p >> 16) & 0xff) + double((p >> 8) & 0xff) + double(p & 0xff);
                hash = (hash ^ p) * 1099511628211ull;
            }
            looks.brightness[a].push_back(pixels.empty() ? 0 : sum / 3.0 / double(pixels.size()));
            looks.hash[a].push_back(hash);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    looks.seconds = (nowMs() - start) / 1000.0;
    return looks;
}

void printSwings(const Looks& looks, const std::vector<Area>& areas)
{
    for (std::size_t a = 0; a < areas.size(); ++a) {
        double low = 0, high = 0;
        const double swings = looks.swingsPerSecond(a, &low, &high);
        std::printf("  %s: %.2f dark-bright swings a second (goal <= 3; mean brightness %.0f to %.0f of 255)\n",
                    areas[a].name, swings, low, high);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: corvane_watch PROGRAM PICTURES_DIR [RESTARTS]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN); // an xdotool that died must not take the watcher with it
    const std::string program = argv[1];
    const int restarts = argc > 3 ? std::atoi(argv[3]) : 1000;
    const std::vector<Sample> samples = samplesOf(argv[2]);
    XScreen screen;
    if (!screen.ok()) {
        std::fprintf(stderr, "corvane_watch: no X display\n");
        return 2;
    }
    if (screen.mainWindow()) {
        std::fprintf(stderr, "corvane_watch: a Corvane window is already open\n");
        return 2;
    }

    const double t0 = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto first = waitForWindow(screen, samples, std::nullopt, 20000);
    const double shownMs = nowMs() - t0;
    if (!first) {
        std::printf("start -> window shown: NOT within 20 s\n");
        kill(pid, SIGKILL);
        return 1;
    }
    std::printf("== real program (%s)\n", program.c_str());
    std::printf("start -> window shown with its pictures: %.1f ms (goal < 300)\n", shownMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rssStart = testing_support::residentKiB(pid);

    // Where the window's client area lies on the screen, for the clicks.
    Origin origin;
    {
        Display* d = XOpenDisplay(nullptr);
        Window child = 0;
        XTranslateCoordinates(d, *first, DefaultRootWindow(d), 0, 0, &origin.x, &origin.y, &child);
        XCloseDisplay(d);
    }

    // A logistic run as a person starts it: type 3.7, click "Go" (xdotool's
    // click holds the button 12 ms), then leave the mouse alone. Every row
    // drawn should reach the screen; a line of the result box is sampled.
    Xdotool xdotool;
    xdotool.send("mousemove " + std::to_string(origin.x + kParameter.x()) + " " + std::to_string(origin.y + kParameter.y()));
    xdotool.send("click 1");
    xdotool.send("type 3.7");
    xdotool.send("mousemove " + std::to_string(origin.x + kGo.x()) + " " + std::to_string(origin.y + kGo.y()));
    xdotool.send("click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        const Box& target = kBoxes[1];
        std::vector<std::size_t> frames;
        for (int i = 0; i < 50; ++i) {
            frames.push_back(screen.lineHash(*first, forms::twipsToPixels(target.leftTwips) + kBorder, forms::twipsToPixels(target.topTwips) + kBorder + 100, 317));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::sort(frames.begin(), frames.end());
        const auto distinct = std::unique(frames.begin(), frames.end()) - frames.begin();
        std::printf("logistic run after a real click on Go, mouse left alone: %ld different pictures of one line of PicTo(0) in 50 looks over 0.5 s (%s)\n",
                    long(distinct), distinct > 1 ? "the run is shown" : "NOTHING SHOWN");
    }

    // The runs at the program's pace, each started by real clicks in a
    // window that Restart has just brought back.
    std::optional<Window> current = first;
    const auto restart = [&]() -> bool {
        xdotool.click(origin.x + kRestart.x(), origin.y + kRestart.y());
        const auto next = waitForWindow(screen, samples, current, 5000);
        if (!next) {
            std::printf("Restart: no new window within 5 s\n");
            kill(pid, SIGKILL);
            return false;
        }
        current = next;
        return true;
    };
    const auto start = [&](const char* parameter, const Spot& go) {
        xdotool.click(origin.x + kParameter.x(), origin.y + kParameter.y());
        xdotool.send(std::string("type ") + parameter);
        xdotool.click(origin.x + go.x(), origin.y + go.y());
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    const std::vector<Area> logisticBoxes{preparedArea(kBoxes[0]), preparedArea(kBoxes[1])};
    const std::vector<Area> hyperBoxes{preparedArea(kBoxes[3]), preparedArea(kBoxes[4])};
    std::printf("-- runs at the program's pace, started by real clicks (CPU by utime+stime, goal <= 5 %% of a core)\n");
    {
        std::printf("logistic run, a = 3.7: CPU %.2f %% over 5 s\n", cpuPercent(pid, 5));
        const Looks looks = look(screen, *current, logisticBoxes, 10);
        std::printf("  PicFrom(0) showed %.2f new pictures a second: logistic iterations per second (goal 1.5 to 4.5; "
                    "%zu looks in %.1f s)\n",
                    looks.changesPerSecond(0), looks.hash[0].size(), looks.seconds);
        printSwings(looks, logisticBoxes);
    }
    if (!restart())
        return 1;
    start("4", kGo2);
    {
        std::printf("hyperincursion run, a = 4: CPU %.2f %% over 5 s\n", cpuPercent(pid, 5));
        const Looks looks = look(screen, *current, hyperBoxes, 20);
        std::printf("  %zu looks in %.1f s\n", looks.hash[0].size(), looks.seconds);
        printSwings(looks, hyperBoxes);
    }
    if (!restart())
        return 1;
    start("2.5", kGo);
    {
        // Settled once PicFrom(0) shows the same picture at two looks a second apart.
        const Area source = preparedArea(kBoxes[0]);
        const double t = nowMs();
        std::vector<unsigned long> before = screen.grab(*current, source.x, source.y, source.width, source.height);
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto now = screen.grab(*current, source.x, source.y, source.width, source.height);
            if (now == before || nowMs() - t > 30000)
                break;
            before = now;
        }
        const double settledAfter = (nowMs() - t) / 1000.0 + 1;
        std::printf("logistic run, a = 2.5, settled (PicFrom(0) unchanged over a second, %.1f s after the press): "
                    "CPU %.2f %% over 5 s\n",
                    settledAfter, cpuPercent(pid, 5));
    }

    if (!restart())
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const CpuTimes before = cpuTimes(pid);
    const double idleStart = nowMs();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const CpuTimes after = cpuTimes(pid);
    const double idleSeconds = (nowMs() - idleStart) / 1000.0;
    std::printf("CPU over %.1f s idle after Restart: %.3f %% of one core by utime+stime, %.4f %% by scheduler run time (goal < 1)\n",
                idleSeconds, 100.0 * (after.statSeconds - before.statSeconds) / idleSeconds,
                100.0 * (after.runSeconds - before.runSeconds) / idleSeconds);

    std::printf("resident memory (VmRSS, MiB): after start %.1f; after Restart presses:", rssStart / 1024.0);
    std::vector<double> restartMs;
    std::vector<long> rss;
    int missed = 0;
    for (int i = 1; i <= restarts; ++i) {
        const double t = nowMs();
        xdotool.send("mousedown 1");
        xdotool.send("mouseup 1");
        // Every 100th press also waits for the pictures; the others for the new window.
        const auto next = waitForWindow(screen, samples, current, 5000, i % 100 == 0);
        if (!next) {
            ++missed;
            continue;
        }
        restartMs.push_back(nowMs() - t);
        current = next;
        if (i % 100 == 0) {
            rss.push_back(testing_support::residentKiB(pid));
            std::printf(" %d:%.1f", i, rss.back() / 1024.0);
            std::fflush(stdout);
        }
    }
    std::printf("\n");
    if (rss.size() >= 2)
        std::printf("growth from press 100 to press %zu: %+ld KiB; peak %.1f MiB (goal < 80, flat)\n",
                    rss.size() * 100, rss.back() - rss.front(), *std::max_element(rss.begin(), rss.end()) / 1024.0);
    std::sort(restartMs.begin(), restartMs.end());
    if (!restartMs.empty())
        std::printf("Restart press -> new window mapped: median %.1f ms, %d presses missed\n",
                    restartMs[restartMs.size() / 2], missed);

    xdotool.click(origin.x + kQuit.x(), origin.y + kQuit.y());
    int status = 0;
    const double deadline = nowMs() + 5000;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && nowMs() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done != pid) {
        std::printf("Quit: still running after 5 s\n");
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 1;
    }
    std::printf("Quit: exit status %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
