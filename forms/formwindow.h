#pragma once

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

// A window's design, as data: what loading the window builds. Placements
// are in twips (15 to the pixel), measured from the client area's corner.
enum class ControlKind { PictureBox, CommandButton, TextBox, Label };
enum class FontChoice { Default, A, B };

struct ControlDesign {
    ControlKind kind;
    std::string_view name;
    int index; // member of a control array, or -1 for a single control
    std::string_view caption;
    int left, top, width, height;
    FontChoice font;
    int focus; // keyboard focus order; labels never take the focus
    std::string_view picture; // resource path of a picture box's picture
};

struct FormDesign {
    std::string_view title;
    int left, top;                  // restored position of the client area
    int clientWidth, clientHeight;  // restored client area
    std::span<const ControlDesign> controls; // earlier controls lie above later ones
    std::string_view icon;          // resource path
};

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
