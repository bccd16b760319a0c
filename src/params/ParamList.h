#pragma once

#include "params/Parameter.h"

#include <memory>
#include <vector>

namespace orv
{
// A fixed number of owned parameters addressed by index. Index access never yields a missing
// parameter: outside the list (or in a slot not filled yet) it returns nullParameter.
class ParamList
{
public:
    explicit ParamList(int capacity);
    virtual ~ParamList();

    ParamList(const ParamList&) = delete;
    ParamList& operator=(const ParamList&) = delete;

    // Takes ownership for 0 <= index < count (deleting the previous occupant); for any other
    // index nothing happens and the parameter stays the caller's.
    virtual void setParameter(int index, Parameter* parameter);

    Parameter& getParameter(int index) const;
    int getNumParameters() const { return count; }

    // One child element per saved parameter, named by its id, holding its text without unit.
    void writeToXml(juce::XmlElement& root) const;

    bool saveToFile(const juce::String& fileName) const;
    void loadFromFile(const juce::String& fileName);

    static constexpr const char* kRootTag = "Orvanel";

private:
    std::vector<std::unique_ptr<Parameter>> parameters;
    int count = 0;
};
} // namespace orv
