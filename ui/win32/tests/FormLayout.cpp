#include "FormLayout.h"

#include <stdexcept>

#include "TestSupport.h"

namespace lumaris::test {

namespace {

// The text between <tag> and </tag> in text from position from on.
std::string Element(const std::string& text, const std::string& tag, std::size_t from) {
    const std::size_t open = text.find("<" + tag + ">", from);
    const std::size_t close = text.find("</" + tag + ">", open);
    if (open == std::string::npos || close == std::string::npos) throw std::runtime_error("main.ui has no <" + tag + ">");
    return text.substr(open + tag.size() + 2, close - open - tag.size() - 2);
}

std::string Attribute(const std::string& text, const std::string& name, std::size_t from) {
    const std::size_t start = text.find(name + "=\"", from) + name.size() + 2;
    return text.substr(start, text.find('"', start) - start);
}

}  // namespace

std::filesystem::path MainUiPath() {
    std::string path = LUMARIS_MAIN_UI;
    // A build on Linux for Wine names the file by its Unix path: Wine's drive
    // Z: is the Unix root.
    if (!path.empty() && path.front() == '/') path = "Z:" + path;
    return std::filesystem::path(path).make_preferred();
}

DesignedForm ReadDesignedForm(const std::filesystem::path& uiFile) {
    const std::string file = ReadText(uiFile);
    DesignedForm form;
    const std::size_t formStart = file.find("<widget class=\"QWidget\" name=\"TForm1\">");
    if (formStart == std::string::npos) throw std::runtime_error("main.ui holds no TForm1");
    form.ClientWidth = std::stoi(Element(file, "width", formStart));
    form.ClientHeight = std::stoi(Element(file, "height", formStart));

    // The controls lie side by side inside the form, none inside another.
    std::size_t at = file.find("<widget ", formStart + 1);
    while (at != std::string::npos) {
        const std::size_t end = file.find("</widget>", at);
        const std::string widget = file.substr(at, end - at);
        at = file.find("<widget ", end);
        // The picture dialog is a component of the form with no place in it.
        if (widget.find("<rect>") == std::string::npos) continue;
        DesignedControl control;
        control.ClassName = Attribute(widget, "class", 0);
        control.Name = Attribute(widget, "name", 0);
        const std::string rect = Element(widget, "rect", 0);
        control.Left = std::stoi(Element(rect, "x", 0));
        control.Top = std::stoi(Element(rect, "y", 0));
        control.Width = std::stoi(Element(rect, "width", 0));
        control.Height = std::stoi(Element(rect, "height", 0));
        const std::size_t text = widget.find("<property name=\"text\">");
        if (text != std::string::npos) control.Text = Element(widget, "string", text);
        const std::size_t anchors = widget.find("name=\"Anchors\"");
        if (anchors != std::string::npos) {
            const std::size_t value = widget.find('>', widget.find("<string", anchors)) + 1;
            control.Anchors = widget.substr(value, widget.find("</string>", value) - value);
        }
        form.Controls.push_back(control);
    }

    const std::string tabStops = Element(file, "tabstops", 0);
    for (std::size_t stop = tabStops.find("<tabstop>"); stop != std::string::npos;
         stop = tabStops.find("<tabstop>", stop + 1)) {
        form.TabStops.push_back(Element(tabStops, "tabstop", stop));
    }
    return form;
}

}  // namespace lumaris::test
