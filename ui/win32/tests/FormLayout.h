// What ui/main.ui says of each control, read by the tests on their own so that
// the window's reading of the form is checked against the file itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumaris::test {

struct DesignedControl {
    std::string ClassName;  // the form's class: QLineEdit, QPushButton, ...
    std::string Name;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::string Text;     // the caption (UTF-8), "" when the form gives none
    std::string Anchors;  // e.g. "akRight,akBottom"
    bool Anchored(const std::string& edge) const { return Anchors.find(edge) != std::string::npos; }
};

struct DesignedForm {
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::vector<DesignedControl> Controls;  // in the file's order
    std::vector<std::string> TabStops;      // in tab order
};

// The path of main.ui, as the build gives it.
std::filesystem::path MainUiPath();
DesignedForm ReadDesignedForm(const std::filesystem::path& uiFile);

}  // namespace lumaris::test
