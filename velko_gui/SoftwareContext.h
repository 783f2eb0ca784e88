#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velko::detail
{

// JUCE 7's graphics context keeps its saved states (the transform to device space, the
// clip) to itself. Our windows and images are all drawn by the software renderer; its
// saved-state stack is a protected member, reached here through a pointer to member
// formed in a derived class (the one lawful way to name it from outside).
using SoftwareContext = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<juce::RenderingHelpers::SoftwareRendererSavedState>;

struct SoftwareContextAccess : SoftwareContext
{
    static auto stackMember() { return &SoftwareContextAccess::stack; }
};

/** The current saved state of `g`'s software renderer, or nullptr for another context. */
inline juce::RenderingHelpers::SoftwareRendererSavedState* softwareState (juce::Graphics& g)
{
    auto* context = dynamic_cast<SoftwareContext*> (&g.getInternalContext());
    return context != nullptr ? &*((*context).*SoftwareContextAccess::stackMember()) : nullptr;
}

} // namespace velko::detail
