#pragma once

#include <cstdio>
#include <string>

// xdotool reading commands from its standard input runs each line as it
// arrives, so one process serves every click and none waits for a start-up.
class Xdotool {
public:
    Xdotool() : pipe_(popen("xdotool -", "w")) {}
    ~Xdotool()
    {
        if (pipe_)
            pclose(pipe_);
    }
    Xdotool(const Xdotool&) = delete;
    Xdotool& operator=(const Xdotool&) = delete;

    bool ok() const { return pipe_ != nullptr; }
    void send(const std::string& line)
    {
        std::fputs((line + "\n").c_str(), pipe_);
        std::fflush(pipe_);
    }
    void moveTo(int x, int y) { send("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
    void click(int x, int y)
    {
        moveTo(x, y);
        send("mousedown 1");
        send("mouseup 1");
    }

private:
    FILE* pipe_;
};
