#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace orv
{
// Extra key/value texts that travel with a state besides the parameter values.
using ExtrasMap = std::map<juce::String, juce::String>;

// The values of one preset slot, A/B state or captured state: plain (not normalised) values by
// parameter index, which of them the record holds, the defaults a load gives the parameters,
// a name and the extra texts.
class PresetRecord
{
public:
    explicit PresetRecord(int n = 0);
    // A copy is the source whole, whatever sizes meet: a record that kept its own size would
    // keep less than it was given (an empty snapshot record took none of an A/B state's values)
    // and hand zeros back without a word. Every reader checks `count` before it indexes.
    PresetRecord(const PresetRecord&) = default;
    PresetRecord& operator=(const PresetRecord&) = default;
    PresetRecord(PresetRecord&&) = default;
    PresetRecord& operator=(PresetRecord&&) = default;

    // Same values, marks, defaults, extras, name and flags (whether it changed since it was last
    // compared aside).
    bool holdsTheSameAs(const PresetRecord& other) const;

    double valueAt(int i) const { return i >= 0 && i < count ? values[(size_t) i] : 0.0; }
    double defaultAt(int i) const { return i >= 0 && i < count ? defaults[(size_t) i] : 0.0; }
    bool isSet(int i) const { return i >= 0 && i < count && setMask[(size_t) i]; }

    ExtrasMap extras;
    juce::String name;
    std::vector<double> values;
    std::vector<bool> setMask;
    std::vector<double> defaults;
    int count = 0;
    bool modified = false;
    bool loaded = false;
    bool partial = false;
};

// A restored state (a reopened project, a preset of the host's) as it plays in its slot without
// being the slot's: the values the restore left and which parameters were changed since. Only
// those become the slot's when it is left. `playing` false: the slot's own values play.
struct RestoredState
{
    bool playing = false;
    std::vector<double> values;
    std::vector<bool> changed;
};

// What plays came from a user preset that the settings file no longer holds as this instance
// listed it: another instance or process deleted it, overwrote or renamed it, or saved its own
// under the freed number. What plays stays, unsaved, named as the preset it was; the slot lists
// what the file holds, and nothing done here writes over it until the user picks it.
struct GoneFromFile
{
    bool active = false;
    int slot = -1;
    juce::String name;
    bool deleted = false; // the file holds no preset under the number now
    // What identified the preset in the file (see ParamManager::identityListed): a saved state
    // names it, so reopened it is never taken for whatever the file holds under the number then.
    juce::uint64 identity = 0;
};
} // namespace orv
