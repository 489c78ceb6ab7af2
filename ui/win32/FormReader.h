// The window's stored form description (main.ui, the same file the Qt window
// is built from) read into plain records: every control's class, name, place,
// caption, colours and anchors, and the tab order. Standard library only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"

// A control class in the form that this window does not know.
class EClassNotFound : public lumaris::EFilerError {
public:
    using lumaris::EFilerError::EFilerError;
    const char* ClassName() const noexcept override { return "EClassNotFound"; }
};

struct TFormRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct TFormColor {
    int Red = 0;
    int Green = 0;
    int Blue = 0;
};

// One control as the form stores it. ClassName is the stored class
// ("QLineEdit", "QPushButton", "QCheckBox", "QProgressBar", "TImage32",
// "TOpenPictureDialog"); properties the form leaves out keep these defaults.
struct TFormControl {
    std::string ClassName;
    std::string Name;
    TFormRect Bounds;
    std::string Text;                       // caption ("text")
    bool Checked = false;
    bool ReadOnly = false;
    std::optional<bool> AcceptDrops;        // absent: the class's default
    int Maximum = 100;                      // a progress bar's range is 0 to Maximum
    std::optional<TFormColor> BaseColor;    // an edit's background ("palette", role Base)
    std::optional<TFormColor> Color;        // the "Color" property (the preview's background)
    std::string Anchors = "akLeft,akTop";   // "akLeft,akTop,akRight,akBottom", any of them
    std::string NameFilter;                 // a file dialog's "GIF Image (*.gif)"
};

struct TFormDescription {
    std::string ClassName;                  // "TForm1"
    TFormRect ClientBounds;
    std::string Caption;
    std::string FontFamily;
    int FontPointSize = 8;
    bool AcceptDrops = false;               // files dropped on the window itself
    std::vector<TFormControl> Controls;     // in the order stored
    std::vector<std::string> TabOrder;      // control names, first to last

    // The control of that name; raises EReadError when the form has none.
    const TFormControl& Control(std::string_view name) const;
};

// The form's pixels at 96 pixels per inch scaled to dpi as the original
// toolkit scales a form: each value through MulDiv (to the nearest integer,
// halves away from zero), a rectangle's width and height as the distance
// between its scaled edges, so that controls that touch at 96 still touch.
int ScaleForDpi(int value, int dpi);
TFormRect ScaleForDpi(const TFormRect& rect, int dpi);

// Reads a form description; raises lumaris::EReadError with what is wrong when
// the text is not one.
TFormDescription ReadForm(std::string_view text);
