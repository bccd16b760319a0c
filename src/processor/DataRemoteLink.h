#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Carries the data channel's messages to a processor elsewhere. This product never sets one;
// the transport is whatever the implementation chooses.
class DataRemoteLink
{
public:
    virtual ~DataRemoteLink() = default;
    // True when the message was accepted.
    virtual bool send(int code, const juce::var& payload) = 0;
    // True when a message was taken.
    virtual bool receive(int& code, juce::var& payload) = 0;
};
} // namespace orv
