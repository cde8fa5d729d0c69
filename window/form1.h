#pragma once

#include "maps/pixel_pass.h"
#include "platform/numeric.h"

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {
class FormWindow;
class PictureBox;
class RandomSource;
class Runtime;
class RuntimeError;
} // namespace platform

// The program's only window. The handlers and the two public members live
// here, outside the widgets, so that unloading the window (Restart) discards
// every control and everything drawn while param and param2 keep their values.
class Form1 {
public:
    struct Services {
        // Tells the user about a run-time error (a message box by default).
        std::function<void(const platform::RuntimeError&)> report;
        // The hyperincursion run's generator (the clock-seeded one by default).
        platform::RandomSource* random = nullptr;
    };

    explicit Form1(platform::Runtime& runtime);
    Form1(platform::Runtime& runtime, Services services);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    platform::Variant param; // the logistic map's a, for a whole run
    float param2 = 0;        // the run flag

    void cmdGo_Click();
    void cmdGo1_Click();
    void cmdGo2_Click();
    void cmdQuit_Click();
    void Restart_Click();

    // Controls. Reaching one while the window is unloaded loads it again
    // from its design, hidden.
    platform::PictureBox& PicFrom(int index);
    platform::PictureBox& PicTo(int index);
    QLabel& Label1();
    QLabel& Label2(int index);
    QLineEdit& txtBrightness();
    QPushButton& cmdGo();
    QPushButton& cmdGo1();
    QPushButton& cmdGo2();
    QPushButton& cmdQuit();
    QPushButton& Restart();

    platform::FormWindow& window();
    bool isLoaded() const { return window_ != nullptr; }
    void Show();
    void Unload();
    void setMousePointer(std::int16_t code);
    std::int16_t mousePointer();

private:
    void load();
    void prepareTarget(platform::PictureBox& target);
    float parameterFromText();
    // A pass whose rows go at the runtime's pace.
    void runPass(const maps::BoxLookup& source, const maps::BoxLookup& target, maps::RowMapper& mapper);
    void pumpEvents();
    void reportError(const platform::RuntimeError& error);

    platform::Runtime& runtime_;
    Services services_;
    std::unique_ptr<platform::RandomSource> ownRandom_;
    std::unique_ptr<platform::FormWindow> window_;
};
