#pragma once

#include <juce_core/juce_core.h>

namespace velko
{

/** JUCE's XML parser recurses once per nesting level, so damaged or hostile text of
    deeply nested elements (a preset file, a host's state block) could exhaust the
    stack. The framework writes trees two or three levels deep; text nested deeper
    than this is treated as unreadable. */
constexpr int maxXmlDepth = 32;

/** True when no element of the XML text is nested deeper than maxXmlDepth
    (comments, CDATA, declarations and quoted attribute values are skipped). */
bool xmlNestingWithinLimit (const juce::String& text);

} // namespace velko
