#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace orv
{
// Behaviour flags of a parameter, fixed at construction.
namespace ParamFlags
{
enum : uint32_t
{
    noRounding = 0x1,
    notAutomatable = 0x4,
    sampleRateDependent = 0x8,
    noUndo = 0x10,
    inverted = 0x20,
    keptOnLoad = 0x100,
    meta = 0x200,
    notSaved = 0x400,
    flatReset = 0x800,
    hostBypass = 0x1000
};
}

// One bit per consumer of a change. Setters raise them; each consumer tests and clears its own.
namespace ChangeFlags
{
enum : uint32_t
{
    engine = 0x1,
    window = 0x2,
    host = 0x4,
    engineAndWindow = 0x3,
    allButEngine = 0xfffe,
    allConsumers = 0xffff,
    range = 0x10000,
    restrictedRange = 0x20000,
    defaultChanged = 0x40000,
    // Raised with the others by the host's own write of a value, so a consumer that must treat
    // the host's changes apart from the user's (the window's shape) can tell them apart. It is
    // no consumer of its own and lies outside allConsumers.
    fromHost = 0x80000
};
}

// One typed value of the plug-in: an equaliser control or a preference.
//
// The value is written on the message thread (or the learn thread) under the controller's lock
// and read by the audio thread, so the value, its normalised twin and the change flags are
// lock-free atomics; everything else is fixed once the parameter lists are built.
class Parameter
{
public:
    using SkewPoint = std::pair<float, float>;

    Parameter(const juce::String& name, const juce::String& displayName, const juce::String& unit, int decimals,
              const juce::String& choiceText, uint32_t flags, double min, double max, double defaultValue);
    virtual ~Parameter() = default;

    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    virtual juce::String getTypeName() const { return typeName; }
    virtual juce::String getId() const { return id; }
    virtual bool hasLegacyId() const { return legacyId.isNotEmpty(); }
    virtual juce::String getLegacyId() const { return legacyId; }
    virtual juce::String getDisplayName() const { return displayName; }
    virtual juce::String getUnit() const { return unit; }
    virtual uint32_t getFlags() const { return flags; }

    virtual float getNormalisedValue() const;
    virtual void setNormalisedValue(float normalised, bool force, uint32_t mask);
    virtual float getNiceNormalisedInterval(bool restricted) const;
    virtual double roundToPrecision(double v) const;
    virtual double roundToDecimals(double v, int numDecimals) const;
    virtual int getNumSteps() const { return 0; }
    virtual void setRange(double newMin, double newMax, double newDefault, int newDecimals, bool keepValue);
    virtual void setRestrictedRange(double newRestrictedMin, double newRestrictedMax, double newDefault,
                                    int newDecimals);
    virtual void setMinMax(double newMin, double newMax);
    virtual void setValue(double v, bool force);
    virtual double getProcessingValue() const;
    virtual int getIntValue() const;
    virtual bool getBoolValue() const;
    virtual double getValue() const;
    virtual bool isAtMin() const;
    virtual bool isAtMax() const;
    virtual bool isValueAtOrBelowMin(double v) const { return v <= min; }
    virtual bool isValueAtOrAboveMin(double v) const { return v >= min; }
    virtual double getMin() const { return min; }
    virtual double getMax() const { return max; }
    virtual double getDefault() const { return defaultValue.load(std::memory_order_relaxed); }
    virtual void setDefaultNormalised(float normalised);
    virtual void setDefault(double v);
    virtual int getIntMin() const;
    virtual int getIntMax() const;
    virtual int getIntDefault() const;

    virtual juce::String getText() const;
    virtual juce::String getTextWithUnit() const;
    virtual bool setFromText(const juce::String& text);
    virtual double normalisedToValue(float normalised) const;
    virtual float valueToNormalised(double v) const;
    virtual juce::String getTextForNormalised(float normalised) const;
    virtual juce::String getTextWithUnitForNormalised(float normalised) const;
    virtual juce::String valueToText(double v) const;
    virtual juce::String valueToTextWithUnit(double v) const;
    virtual bool textToValue(const juce::String& text, double& out) const;
    virtual bool textWithUnitToValue(const juce::String& text, double& out) const;
    virtual bool textToNormalised(const juce::String& text, float& out) const;
    virtual bool textWithUnitToNormalised(const juce::String& text, float& out) const;

    virtual bool hasChangeFlags(uint32_t mask) const;
    virtual bool testAndClearChangeFlags(uint32_t mask);
    virtual void setChangeFlags(uint32_t mask);
    // Clears the bits of the mask and returns those of them that were set, in one atomic step:
    // bits raised together by one write are seen together.
    uint32_t takeChangeFlags(uint32_t mask);

    virtual void setDefaultSnapPoints();
    virtual bool hasLinearSteps() const { return true; }

    // Replaces the snap points from a list ("a,b,c") or range (":lo:hi:step") specification.
    void setSnapSpec(const juce::String& spec);
    const std::vector<double>& getSnapPoints() const { return snapPoints; }

    // Optional warp of the normalised axis through (0,0), the points and (1,1). The points must
    // have increasing x and y inside (0, 1); a list that does not is refused (returns false).
    bool setSkewMap(std::vector<SkewPoint> points);

    // Fields that have no getter of their own in the interface above.
    double getCentre() const { return centre; }
    double getDeclaredDefault() const { return declaredDefault.load(std::memory_order_relaxed); }
    double getRestrictedMin() const { return restrictedMin; }
    double getRestrictedMax() const { return restrictedMax; }
    int getDecimals() const { return decimals; }
    const juce::StringArray& getChoices() const { return choices; }
    const juce::String& getMinText() const { return minText; }
    const juce::String& getMaxText() const { return maxText; }
    const juce::String& getCentreText() const { return centreText; }
    // The stored fields, unclamped (readers normally want getValue / getNormalisedValue).
    double getRawValue() const { return value.load(std::memory_order_relaxed); }
    float getRawNormalisedValue() const { return normalised.load(std::memory_order_relaxed); }
    uint32_t getChangeFlags() const { return changeFlags.load(std::memory_order_acquire); }

    // Set by every write that moves the value, from any hand (the window, the host's controls
    // and automation on its audio thread, an operation, an undo), and cleared by the owner: the
    // manager tells by it what was changed since a state was restored.
    bool hasChangedSinceMark() const { return changedSinceMark.load(std::memory_order_relaxed); }
    void setChangedSinceMark(bool changed) { changedSinceMark.store(changed, std::memory_order_relaxed); }

    // Snap specifications come from a user-editable file: a range form that would make more
    // points than this is refused rather than allocated.
    static constexpr int kMaxSnapPoints = 4096;

protected:
    // Splits at every separator outside double quotes; an empty text gives no entries.
    static juce::StringArray splitOutsideQuotes(const juce::String& text, const char* separator);

    float applySkew(float n) const;
    float applyInverseSkew(float n) const;
    void writeValues(double v, float n);

    juce::String typeName{ "Parameter" };
    juce::String id;
    juce::String legacyId;
    juce::String displayName;
    juce::String unit;
    double min = 0.0;
    double max = 1.0;
    double centre = 0.5;
    // Host threads read the defaults (double-click resets, default queries) while the message
    // thread may move them, so they are atomic like the value itself.
    std::atomic<double> defaultValue{ 0.0 };
    std::atomic<double> declaredDefault{ 0.0 };
    double restrictedMin = 0.0;
    double restrictedMax = 1.0;
    int32_t decimals = 0;
    juce::StringArray choices;
    juce::String minText;
    juce::String maxText;
    juce::String centreText;
    uint32_t flags = 0;
    std::atomic<float> normalised{ 0.0f };
    std::atomic<uint32_t> changeFlags{ 0 };
    std::atomic<bool> changedSinceMark{ false };
    std::vector<double> snapPoints;
    std::vector<SkewPoint> skewMap;
    std::atomic<double> value{ 0.0 };

    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads values lock-free");
    static_assert(std::atomic<float>::is_always_lock_free, "the audio thread reads values lock-free");
};

// Returned by list index access for an index outside the list, so callers never receive a
// missing parameter: "invalid", range 0 to 1, value 0.
extern Parameter nullParameter;
} // namespace orv
