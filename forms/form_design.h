#pragma once

#include <span>
#include <string_view>

// A window's design as plain data: what loading the window builds. Nothing
// here needs a widget, so the design of a window reads, and tests, without
// one. Placements are in twips (15 to the pixel), measured from the corner of
// the client area.
namespace forms {

// A font as a design names it. A face this machine lacks is stood in for by
// the form window (see FormWindow).
struct FontDesign {
    std::string_view face;
    double points;
    int weight; // 400 normal, 700 bold
    bool italic;
    bool underline;
    bool strikeOut;
    int charset;
};

enum class ControlKind { PictureBox, CommandButton, TextBox, Label };

struct ControlDesign {
    ControlKind kind;
    std::string_view name;
    int index; // member of a control array, or -1 for a single control
    std::string_view caption;
    int left, top, width, height;
    const FontDesign* font; // none of its own: the window's
    int focus;              // keyboard focus order; labels never take the focus
    std::string_view picture; // resource path of a picture box's picture
};

struct FormDesign {
    std::string_view title;
    int left, top;                 // restored position of the client area
    int clientWidth, clientHeight; // restored client area
    const FontDesign& font;        // for every control without a font of its own
    std::span<const ControlDesign> controls; // earlier controls lie above later ones
    std::string_view icon;         // resource path
};

} // namespace forms
