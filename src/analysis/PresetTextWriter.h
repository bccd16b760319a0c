#pragma once

// Builds the preset texts the operations produce: an element whose attributes are parameter
// ids with display texts as values, written as name="value" followed by one blank. Numbers are
// printed without the process locale so a decimal comma can never slip in.

#include <string>

namespace orv
{
class PresetTextWriter
{
public:
    explicit PresetTextWriter(const std::string& element) : text("<" + element + " ") {}

    void add(const std::string& name, const std::string& value) { addAttribute(text, name, value); }
    void add(const std::string& name, int index, const std::string& value) { add(name + std::to_string(index), value); }
    // The same with blanks around the equals sign, as the center filter's switch has always
    // been written in these texts.
    void addSpaced(const std::string& name, const std::string& value) { text += name + " = \"" + value + "\" "; }
    void append(const std::string& attributes) { text += attributes; }

    std::string finish() const { return text + "/>"; }

    // Appends one name="value" attribute to a text that is built elsewhere.
    static void addAttribute(std::string& to, const std::string& name, const std::string& value)
    {
        to += name + "=\"" + value + "\" ";
    }

    // value with two decimals ("%.2f").
    static std::string fixed2(double value);

private:
    std::string text;
};
} // namespace orv
