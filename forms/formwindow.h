#pragma once

#include "form_design.h"
#include "twips.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {

class PictureBox;

// Mouse pointer codes of a window.
constexpr std::int16_t kDefaultPointer = 0;
constexpr std::int16_t kHourglassPointer = 11;

// A top-level window built from a FormDesign. It handles none of its own
// events but the close box, which it hands to onCloseRequested.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(const FormDesign& design);

    QWidget* control(std::string_view name, int index = -1) const;
    PictureBox& pictureBox(std::string_view name, int index) const;
    QPushButton& button(std::string_view name) const;
    QLineEdit& textBox(std::string_view name) const;
    QLabel& label(std::string_view name, int index = -1) const;

    void setMousePointer(std::int16_t code);
    std::int16_t mousePointer() const { return pointer_; }

    // Shows the window in its design state: maximised, focus on the first
    // control in focus order that takes it.
    void showAsDesigned();

    std::function<void()> onCloseRequested;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Entry {
        const ControlDesign* design;
        QWidget* widget;
    };
    QWidget* build(const ControlDesign& c);

    std::vector<Entry> controls_;
    std::int16_t pointer_ = kDefaultPointer;
};

} // namespace forms
