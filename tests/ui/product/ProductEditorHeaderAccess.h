#pragma once

// Reads the frame's header controls, which the frame keeps to itself, from outside: the window's
// tests check which of them Smart Operations mode locks and select presets through the box.
#include "ui/frame/OrvanelEditor.h"

#include <vector>

namespace orvtest
{
struct HeaderAccess : orv::OrvanelEditor
{
    static orv::PresetComboBox& presetBoxOf(orv::OrvanelEditor& e) { return e.*(&HeaderAccess::presetBox); }

    // The controls that would change the state behind the smart operations panel's back.
    static std::vector<juce::Component*> stateControlsOf(orv::OrvanelEditor& e)
    {
        return { &(e.*(&HeaderAccess::undoButton)),       &(e.*(&HeaderAccess::redoButton)),
                 &(e.*(&HeaderAccess::presetBox)),        &(e.*(&HeaderAccess::presetUpButton)),
                 &(e.*(&HeaderAccess::presetDownButton)), &(e.*(&HeaderAccess::copyAToBButton)),
                 &(e.*(&HeaderAccess::copyBToAButton)),   &(e.*(&HeaderAccess::stateAButton)),
                 &(e.*(&HeaderAccess::stateBButton)) };
    }
};
} // namespace orvtest
