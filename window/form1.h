#pragma once

#include "maps/pixel_pass.h"
#include "numeric/numeric.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QString;
class QLineEdit;
class QPushButton;

namespace forms {
class FormWindow;
class PictureBox;
class Runtime;
} // namespace forms
namespace numeric {
class RandomSource;
class RuntimeError;
} // namespace numeric

// The program's only window. The handlers and the two public members live
// here, outside the widgets, so that unloading the window (Restart) discards
// every control and everything drawn while param and param2 keep their values.
class Form1 {
public:
    struct Services {
        // Tells the user about a run-time error (a message box by default).
        std::function<void(const numeric::RuntimeError&)> report;
        // The hyperincursion run's generator (the clock-seeded one by default).
        numeric::RandomSource* random = nullptr;
    };

    explicit Form1(forms::Runtime& runtime);
    Form1(forms::Runtime& runtime, Services services);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    numeric::Variant param; // the logistic map's a, for a whole run
    float param2 = 0;        // the run flag

    void cmdGo_Click();
    void cmdGo1_Click();
    void cmdGo2_Click();
    void cmdQuit_Click();
    void Restart_Click();

    // Controls. Reaching one while the window is unloaded loads it again
    // from its design, hidden.
    forms::PictureBox& PicFrom(int index);
    forms::PictureBox& PicTo(int index);
    QLabel& Label1();
    QLabel& Label2(int index);
    QLineEdit& txtBrightness();
    QPushButton& cmdGo();
    QPushButton& cmdGo1();
    QPushButton& cmdGo2();
    QPushButton& cmdQuit();
    QPushButton& Restart();

    forms::FormWindow& window();
    bool isLoaded() const { return window_ != nullptr; }
    void Show();
    void Unload();
    void setMousePointer(std::int16_t code);
    std::int16_t mousePointer();

private:
    void load();
    void prepareTarget(forms::PictureBox& target);
    float parameterFromText();
    static std::string parameterProblem(const numeric::RuntimeError& error, const QString& text);
    // A pass whose rows go at the runtime's pace.
    void runPass(const maps::BoxLookup& source, const maps::BoxLookup& target, maps::RowMapper& mapper);
    void pumpEvents();
    void reportError(const numeric::RuntimeError& error);

    forms::Runtime& runtime_;
    Services services_;
    std::unique_ptr<numeric::RandomSource> ownRandom_;
    std::unique_ptr<forms::FormWindow> window_;
};
