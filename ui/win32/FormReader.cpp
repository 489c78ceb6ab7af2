/*
 * Turns the XML text of a form description into plain data for the window and its controls, and
 * scales its measures to a screen's DPI. ReadForm lets XmlReader parse the whole text into a tree
 * of XmlElement, then takes the form's properties, its direct child widgets and the tab order from
 * that tree. Elements and properties it does not know are passed over, while malformed XML or a
 * missing or unreadable value ends the reading with EReadError, raised through Invalid.
 */
#include "FormReader.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include "Errors.h"

namespace {

// The part of XML a form file uses: elements with attributes, text with the
// predefined and numeric entities, comments and the declaration.
struct XmlElement {
    std::string Name;
    // Kept in the order of the text; if a name occurs twice, Attribute finds the first.
    std::vector<std::pair<std::string, std::string>> Attributes;
    // Each element owns its children, so the whole tree goes when the root does.
    std::vector<std::unique_ptr<XmlElement>> Children;
    // The pieces of text around the children joined together, blanks included: <a>x<b/>y</a> gives
    // "xy".
    std::string Text;

    // The view points into this element and is valid only as long as it lives. An absent attribute
    // and an empty one both give an empty view.
    std::string_view Attribute(std::string_view name) const {
        for (const auto& [key, value] : Attributes) {
            if (key == name) return value;
        }
        return {};
    }
    // Looks at direct children only and gives the first of that name, or null. The element keeps
    // ownership.
    const XmlElement* Child(std::string_view name) const {
        for (const auto& child : Children) {
            if (child->Name == name) return child.get();
        }
        return nullptr;
    }
};

// As this never returns, callers can use a pointer right after checking it, and a function may end
// with this call instead of a return.
[[noreturn]] void Invalid(const std::string& what) {
    throw lumaris::EReadError("Invalid form description: " + what);
}

// Appends one code point as one to four bytes: the first carries the length mark and the high
// bits, each further one 0x80 and six bits. U+00E9 takes two: 0xC0 | 3 is C3, and 0x80 | 0x29 is
// A9.
void AppendUtf8(std::string& text, std::uint32_t code) {
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | code >> 6);
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | code >> 12);
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        text += char(0xF0 | code >> 18);
        text += char(0x80 | (code >> 12 & 0x3F));
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else {
        Invalid("character reference out of range");
    }
}

// A recursive descent reader with a single cursor, pos_, which only moves forward and never passes
// the end of the text. The text is viewed, not copied, so it must outlive the reader; the finished
// tree holds its own strings and does not need it.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : text_(text) {}

    std::unique_ptr<XmlElement> ReadDocument() {
        SkipMisc();
        if (!At("<")) Invalid("no root element");
        auto root = ReadElement();
        SkipMisc();
        if (pos_ != text_.size()) Invalid("text after the root element");
        return root;
    }

private:
    // At the end of the text substr gives an empty view, so this is simply false there and callers
    // need no bounds check of their own.
    bool At(std::string_view what) const { return text_.substr(pos_, what.size()) == what; }

    void SkipTo(std::string_view end) {
        const std::size_t found = text_.find(end, pos_);
        if (found == std::string_view::npos) Invalid("unterminated \"" + std::string(end) + "\"");
        pos_ = found + end.size();
    }

    void SkipSpace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                       text_[pos_] == '\n')) {
            ++pos_;
        }
    }

    // Blanks, comments and the XML declaration between elements.
    void SkipMisc() {
        // Loops because blanks, comments and declarations may follow each other in any order and
        // number. The declaration's content is not looked at, so an encoding named there has no
        // effect.
        for (;;) {
            SkipSpace();
            if (At("<?")) {
                SkipTo("?>");
            } else if (At("<!--")) {
                SkipTo("-->");
            } else {
                return;
            }
        }
    }

    std::string ReadName() {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=' || c == '>' || c == '/' || c == '<') break;
            ++pos_;
        }
        // An empty name is an error, so a successful call has always moved the cursor on.
        if (pos_ == start) Invalid("a name expected at offset " + std::to_string(start));
        return std::string(text_.substr(start, pos_ - start));
    }

    // Text up to the given end with its entities replaced.
    std::string ReadText(char end) {
        // Stops on the end character without consuming it, or at the end of the text. The caller
        // has to tell the two apart.
        std::string text;
        while (pos_ < text_.size() && text_[pos_] != end) {
            if (text_[pos_] != '&') {
                text += text_[pos_++];
                continue;
            }
            const std::size_t semicolon = text_.find(';', pos_);
            if (semicolon == std::string_view::npos) Invalid("unterminated entity");
            const std::string_view entity = text_.substr(pos_ + 1, semicolon - pos_ - 1);
            if (entity == "amp") text += '&';
            else if (entity == "lt") text += '<';
            else if (entity == "gt") text += '>';
            else if (entity == "quot") text += '"';
            else if (entity == "apos") text += '\'';
            else if (entity.size() > 1 && entity[0] == '#') {
                // For &#x41; the entity is "#x41", the digits are "41" and the code is 65, the
                // letter A. Only a small x marks hexadecimal.
                const bool hex = entity[1] == 'x';
                const std::string_view digits = entity.substr(hex ? 2 : 1);
                std::uint32_t code = 0;
                const auto [end_, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code,
                                                           hex ? 16 : 10);
                // Both checks are needed: the error covers missing digits and overflow, the end
                // pointer covers trailing characters as in "12z".
                if (error != std::errc() || end_ != digits.data() + digits.size()) Invalid("bad character reference");
                AppendUtf8(text, code);
            } else {
                Invalid("unknown entity &" + std::string(entity) + ";");
            }
            pos_ = semicolon + 1;
        }
        return text;
    }

    // Expects the cursor on the element's '<' and leaves it just behind its end. The root has
    // depth 0 and each child one more, so depth 64 is still read and 65 is refused.
    std::unique_ptr<XmlElement> ReadElement(int depth = 0) {
        // A form is a few levels deep; a deeper text is no form, and must not
        // exhaust the stack.
        if (depth > MaxDepth) Invalid("elements nested more than " + std::to_string(MaxDepth) + " deep");
        ++pos_;  // '<'
        auto element = std::make_unique<XmlElement>();
        element->Name = ReadName();
        for (;;) {
            SkipSpace();
            if (At("/>")) {
                pos_ += 2;
                return element;
            }
            if (At(">")) {
                ++pos_;
                break;
            }
            std::string key = ReadName();
            SkipSpace();
            if (!At("=")) Invalid("attribute " + key + " without a value");
            ++pos_;
            SkipSpace();
            if (!At("\"") && !At("'")) Invalid("attribute " + key + " without quotes");
            // The opening quote is also the one that ends the value, so the other kind may stand
            // inside it.
            const char quote = text_[pos_++];
            std::string value = ReadText(quote);
            // ReadText also stops at the end of the text; without this check the step over the
            // closing quote would move the cursor past it.
            if (pos_ >= text_.size()) Invalid("unterminated attribute " + key);
            ++pos_;
            element->Attributes.emplace_back(std::move(key), std::move(value));
        }
        for (;;) {
            if (pos_ >= text_.size()) Invalid("element " + element->Name + " not closed");
            // Comments and closing tags also begin with '<', so they must be tested before the
            // child element.
            if (At("<!--")) {
                SkipTo("-->");
            } else if (At("</")) {
                pos_ += 2;
                if (ReadName() != element->Name) Invalid("element " + element->Name + " closed by another name");
                SkipSpace();
                if (!At(">")) Invalid("bad closing tag of " + element->Name);
                ++pos_;
                return element;
            } else if (At("<")) {
                element->Children.push_back(ReadElement(depth + 1));
            } else {
                // Runs up to the next '<' or the end of the text, both of which the next round
                // handles.
                element->Text += ReadText('<');
            }
        }
    }

    static constexpr int MaxDepth = 64;
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Accepts null so that callers can pass the result of Child directly. The whole text must be one
// decimal number that fits an int: "-4" is read, while "", " 4" and "4px" are refused.
int Number(const XmlElement* element, std::string_view what) {
    if (element == nullptr) Invalid(std::string(what) + " missing");
    const std::string& text = element->Text;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) Invalid(std::string(what) + " is not a number");
    return value;
}

TFormRect ReadRect(const XmlElement& property) {
    const XmlElement* rect = property.Child("rect");
    if (rect == nullptr) Invalid("geometry without rect");
    return {Number(rect->Child("x"), "x"), Number(rect->Child("y"), "y"), Number(rect->Child("width"), "width"),
            Number(rect->Child("height"), "height")};
}

TFormColor ReadColor(const XmlElement& color) {
    return {Number(color.Child("red"), "red"), Number(color.Child("green"), "green"),
            Number(color.Child("blue"), "blue")};
}

std::string StringOf(const XmlElement& property) {
    const XmlElement* string = property.Child("string");
    // Only a missing string element is an error; an empty one is a valid empty text.
    if (string == nullptr) Invalid("property " + std::string(property.Attribute("name")) + " is no string");
    return string->Text;
}

bool BoolOf(const XmlElement& property) {
    const XmlElement* value = property.Child("bool");
    if (value == nullptr) Invalid("property " + std::string(property.Attribute("name")) + " is no bool");
    return value->Text == "true";
}

// The Base colour of the palette's active group: the edit's background.
std::optional<TFormColor> PaletteBase(const XmlElement& property) {
    const XmlElement* palette = property.Child("palette");
    const XmlElement* active = palette != nullptr ? palette->Child("active") : nullptr;
    if (active == nullptr) return std::nullopt;
    for (const auto& role : active->Children) {
        if (role->Name != "colorrole" || role->Attribute("role") != "Base") continue;
        const XmlElement* brush = role->Child("brush");
        const XmlElement* color = brush != nullptr ? brush->Child("color") : nullptr;
        // A Base role without a brush colour does not end the search; a later one may still supply
        // it.
        if (color != nullptr) return ReadColor(*color);
    }
    return std::nullopt;
}

TFormControl ReadControl(const XmlElement& widget) {
    TFormControl control;
    control.ClassName = widget.Attribute("class");
    control.Name = widget.Attribute("name");
    // Control finds controls by name, so one without a name could not be asked for.
    if (control.Name.empty()) Invalid("a " + control.ClassName + " without a name");
    for (const auto& property : widget.Children) {
        if (property->Name != "property") continue;
        // A property that is absent leaves its field as TFormControl sets it, and one that is
        // repeated takes the last value. Widgets nested inside this one are not read.
        const std::string_view name = property->Attribute("name");
        if (name == "geometry") control.Bounds = ReadRect(*property);
        else if (name == "text") control.Text = StringOf(*property);
        else if (name == "checked") control.Checked = BoolOf(*property);
        else if (name == "readOnly") control.ReadOnly = BoolOf(*property);
        else if (name == "acceptDrops") control.AcceptDrops = BoolOf(*property);
        else if (name == "maximum") control.Maximum = Number(property->Child("number"), "maximum");
        else if (name == "palette") control.BaseColor = PaletteBase(*property);
        else if (name == "Anchors") control.Anchors = StringOf(*property);
        else if (name == "nameFilter") control.NameFilter = StringOf(*property);
        else if (name == "Color") {
            const XmlElement* color = property->Child("color");
            if (color == nullptr) Invalid("Color of " + control.Name + " is no colour");
            control.Color = ReadColor(*color);
        }
    }
    return control;
}

}  // namespace

// Measures are given for 96 DPI. The result is rounded to the nearest pixel, halves away from
// zero: 5 at 144 DPI is 7.5 and gives 8, and -5 gives -8. Negative values are turned round first
// because integer division cuts towards zero, and the 64-bit product cannot overflow.
int ScaleForDpi(int value, int dpi) {
    const std::int64_t product = std::int64_t(value) * dpi;
    const std::int64_t rounded = product >= 0 ? (product + 48) / 96 : -((-product + 48) / 96);
    return int(rounded);
}

// Scales the edges and takes the size from their difference, so that controls which touch still
// touch. At 144 DPI, left 5 and width 5 give the edges 8 and 15, so width 7; scaling the width by
// itself would give 8 and overlap a neighbour starting at 10, which moves to 15.
TFormRect ScaleForDpi(const TFormRect& rect, int dpi) {
    const int left = ScaleForDpi(rect.Left, dpi);
    const int top = ScaleForDpi(rect.Top, dpi);
    return {left, top, ScaleForDpi(rect.Left + rect.Width, dpi) - left, ScaleForDpi(rect.Top + rect.Height, dpi) - top};
}

// The reference points into Controls, so it holds only while that list is alive and unchanged. An
// unknown name raises EReadError instead of giving an empty control.
const TFormControl& TFormDescription::Control(std::string_view name) const {
    for (const TFormControl& control : Controls) {
        if (control.Name == name) return control;
    }
    Invalid("no control named " + std::string(name));
}

TFormDescription ReadForm(std::string_view text) {
    const std::unique_ptr<XmlElement> root = XmlReader(text).ReadDocument();
    if (root->Name != "ui") Invalid("the root element is not ui");
    const XmlElement* form = root->Child("widget");
    if (form == nullptr) Invalid("no form widget");

    TFormDescription description;
    description.ClassName = form->Attribute("name");
    // Only direct children are visited, so Controls has the order of the widgets in the text.
    for (const auto& child : form->Children) {
        if (child->Name == "widget") {
            description.Controls.push_back(ReadControl(*child));
            continue;
        }
        if (child->Name != "property") continue;
        const std::string_view name = child->Attribute("name");
        if (name == "geometry") {
            description.ClientBounds = ReadRect(*child);
        } else if (name == "windowTitle") {
            description.Caption = StringOf(*child);
        } else if (name == "acceptDrops") {
            description.AcceptDrops = BoolOf(*child);
        } else if (name == "font") {
            const XmlElement* font = child->Child("font");
            if (font == nullptr) Invalid("font property without font");
            // Family and size are each optional; one that is missing leaves its field untouched.
            if (const XmlElement* family = font->Child("family")) description.FontFamily = family->Text;
            if (const XmlElement* size = font->Child("pointsize")) description.FontPointSize = Number(size, "pointsize");
        }
    }
    if (const XmlElement* tabStops = root->Child("tabstops")) {
        for (const auto& stop : tabStops->Children) {
            if (stop->Name == "tabstop") description.TabOrder.push_back(stop->Text);
        }
    }
    return description;
}
