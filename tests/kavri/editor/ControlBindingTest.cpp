// The framework's controls bound to the product's own parameters: what they show of the
// names, choices and units the product gives them.
#include "kavri/KavriProcessor.h"
#include "support/gui/GuiTestSupport.h"
#include "velko_gui/controls/Knob.h"
#include "velko_gui/Wheel.h"
#include "velko_gui/onyx/GlassDropdown.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProductBindings, TheThresholdKnobNamesItsBandAndShowsItsValue)
{
    // Locals are destroyed in reverse order, so the processor, declared first, outlives the knob
    // bound to its parameter.
    kavri::KavriProcessor processor;
    velko::Knob knob (*processor.bandParams[0].threshold, &processor.undoManager, "Threshold");
    knob.setSize (60, 86);

    const auto menu = knob.createMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    // The header carries the parameter's own name with its band, not the "Threshold" caption
    // passed to the knob.
    EXPECT_EQ ("Low Threshold", it.getItem().text);
    EXPECT_EQ ("-20.0 dB", knob.displayText());
}

TEST (ProductBindings, ThePhaseAndSlopeDropdownsShowTheProductsChoices)
{
    kavri::KavriProcessor processor;
    velko::onyx::GlassDropdown phase, slope;
    velko::onyx::ChoiceAttachment phaseAttachment (phase, *processor.phaseModeParam, &processor.undoManager, {});
    velko::onyx::ChoiceAttachment slopeAttachment (slope, *processor.slopeParam, &processor.undoManager, {});

    // Nothing has set either parameter, so the dropdowns show the defaults of a new processor.
    EXPECT_EQ (juce::String ("Dynamic"), phase.getText());
    EXPECT_EQ (juce::String ("Phase Mode"), phase.getTitle());
    EXPECT_EQ (3, phase.getCount());
    // The slope's text holds number and unit together, so each part is compared after the split.
    const auto split = velko::onyx::splitValueAndUnit (slope.getText());
    EXPECT_EQ (juce::String ("12"), split.value);
    EXPECT_EQ (juce::String ("dB"), split.unit);
}

TEST (ProductBindings, TheWheelStepsTheRatioListAndLeavesCrossoversToTheirControl)
{
    kavri::KavriProcessor processor;
    const auto ratio = velko::wheel::defaultFor (*processor.bandParams[0].ratio);
    // The step function is called next, so an empty one must end the test here.
    ASSERT_TRUE (ratio);
    // One step up from 4 gives 6, the next ratio, not 5.
    EXPECT_FLOAT_EQ (6.0f, ratio (4.0f, 1, false));
    // An empty result means there is no default step for a crossover.
    EXPECT_FALSE (velko::wheel::defaultFor (*processor.crossoverParams[1]));
}

} // namespace
