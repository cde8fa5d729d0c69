/*
 * Describes the main window as data: the six Label2 captions, two label fonts and the window's
 * font, four picture resources, a table of 18 controls and the form design that gathers them with
 * the caption "Corvane", size and icon. Controls sharing a name, such as the four PicTo boxes and
 * six Label2 labels, are told apart by the idx column, while a single control has -1 there. Form1
 * finds its controls through that name and index. The focus column gives each of the 18 controls a
 * distinct number from 0 to 17.
 */
#pragma once

#include "forms/form_design.h"

#include <array>
#include <string_view>

// The main window's design: every control, its placement in twips, caption,
// font, focus number and stacking (earlier rows lie above later ones).
namespace window {

// Caption of Label2 index 0; each kLabel2_N constant is the caption of the Label2 row whose idx is
// N.
constexpr std::string_view kLabel2_0 =
    "1 < a < 3: transitions;                  3 < a < 3.57: oscillations;           3.57 < a < 4 chaos";
constexpr std::string_view kLabel2_1 =
    "The receiver observes the representation at the network using incursion.                                               The original signal is reconstructed. ";
constexpr std::string_view kLabel2_2 =
    "Individual observers can give meaning to events using incursion:                                     x(t) = a x(t) [1 - x(t+1)]";
// Caption of Label2 index 3, which sits under the source and logistic-map boxes at the top left.
constexpr std::string_view kLabel2_3 =
    "Using the logistic map:          x(t) = a x(t+1) [1 - x(t+1)]";
constexpr std::string_view kLabel2_4 =
    "Social systems can use hyperincursion for the communication of meaning:       x(t) = a x(t+1) [1 - x(t+1)]    (Two solutions are possible.)";
// States the limits that Form1's handlers enforce. The logistic run lowers any a above 4 to 4. The
// hyperincursive run raises any a below 4 to 4.
constexpr std::string_view kLabel2_5 =
    "If a > 4 then a =4 in the logistic map                                 If a < 4 then a = 4 in the hyperincursive equation";

using forms::ControlDesign;
using forms::ControlKind;
using forms::FontDesign;

// Fonts A and B of the design. The window's own font is the small default
// sans face the design was drawn with: its captions fit their labels at it.
inline constexpr FontDesign kFontA{"MS Sans Serif", 12.52, 400, false, false, false, 0};
// Same face and size as kFontA but with weight 700; only Label1 uses it.
inline constexpr FontDesign kFontB{"MS Sans Serif", 12.52, 700, true, false, false, 0};
// The window's own font, which is passed to kForm1Design.
inline constexpr FontDesign kDefaultFont{"MS Sans Serif", 8.0, 400, false, false, false, 0};

// Both PicFrom(0) and PicTo(0) start with this picture, so before any run the source and the
// logistic map's box show the same image.
inline constexpr std::string_view kSourcePicture = ":/pictures/source-400x308.bmp";
// Starting image of PicTo(1), the box that receives the incursive pass.
inline constexpr std::string_view kIncursionPicture = ":/pictures/incursion-219x289.bmp";
// Starting image of PicTo(2), the box that receives the hyperincursive pass.
inline constexpr std::string_view kHyperincursionPicture = ":/pictures/hyperincursion-384x331.bmp";
// Starting image of PicTo(3), the box that receives the reconstruction of PicTo(2).
inline constexpr std::string_view kReconstructionPicture = ":/pictures/reconstruction-261x313.bmp";

// clang-format off
inline constexpr std::array<ControlDesign, 18> kForm1Controls{{
    // kind                       name             idx caption                    left    top  width height font     focus picture
    {ControlKind::PictureBox,     "PicTo",          3, "",                      10200,  5280,  3252,  3852, nullptr, 13, kReconstructionPicture},
    {ControlKind::CommandButton,  "cmdGo2",        -1, "Go",                     8640,  8760,  1332,   612, nullptr, 12, {}},
    {ControlKind::CommandButton,  "cmdGo",         -1, "Go",                     3360,  4080,  1452,   612, nullptr, 11, {}},
    {ControlKind::CommandButton,  "cmdGo1",        -1, "Go",                      120, 10680,  1572,   612, nullptr, 10, {}},
    {ControlKind::CommandButton,  "Restart",       -1, "Restart",               13440,  3480,  1332,   612, nullptr,  9, {}},
    {ControlKind::PictureBox,     "PicTo",          2, "",                       5280,  4560,  4812,  3972, nullptr,  7, kHyperincursionPicture},
    {ControlKind::PictureBox,     "PicTo",          1, "",                        120,  5760,  3372,  3612, nullptr,  6, kIncursionPicture},
    {ControlKind::CommandButton,  "cmdQuit",       -1, "Quit",                  13440,  4080,  1332,   612, nullptr,  4, {}},
    {ControlKind::TextBox,        "txtBrightness", -1, "",                      13440,  1560,   612,   444, &kFontA,  3, {}},
    {ControlKind::PictureBox,     "PicTo",          0, "",                       5280,   360,  4812,  3612, nullptr,  1, kSourcePicture},
    {ControlKind::PictureBox,     "PicFrom",        0, "",                        360,   360,  4812,  3612, &kFontA,  0, kSourcePicture},
    {ControlKind::Label,          "Label2",         5, kLabel2_5,               10920,  2040,  3612,   612, nullptr, 17, {}},
    {ControlKind::Label,          "Label2",         1, kLabel2_1,               10200,  9240,  4212,  1212, &kFontA, 16, {}},
    {ControlKind::Label,          "Label2",         4, kLabel2_4,                5280,  8640,  3252,  1572, &kFontA, 15, {}},
    {ControlKind::Label,          "Label2",         3, kLabel2_3,                 240,  3960,  3012,   612, &kFontA, 14, {}},
    {ControlKind::Label,          "Label2",         2, kLabel2_2,                 120,  9360,  3252,  1212, &kFontA,  8, {}},
    {ControlKind::Label,          "Label2",         0, kLabel2_0,                 720,  4680,  2052,   612, nullptr,  5, {}},
    {ControlKind::Label,          "Label1",        -1, "bifurcation parameter", 10800,  1560,  2652,   492, &kFontB,  2, {}},
}};
// clang-format on

inline constexpr forms::FormDesign kForm1Design{
    "Corvane",
    -84, 324,       // restored position of the client area
    15264, 11724,   // restored client area
    kDefaultFont,
    kForm1Controls,
    ":/icon/corvane.ico",
};

} // namespace window
