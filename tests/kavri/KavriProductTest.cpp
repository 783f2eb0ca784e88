// The product as hosts and users meet it: its name, vendor and version, and what it
// stores, which projects and presets saved by earlier builds rely on byte for byte.

#include <gtest/gtest.h>
#include "kavri/KavriProcessor.h"

namespace
{
// A fresh instance's state as every build of this version has stored it.
const char* const freshState =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VELKO_STATE stateVersion=\"1\" savedBy=\"1.0.12\">"
    "<PARAM id=\"b1_attack\" value=\"30.0\"/>"
    "<PARAM id=\"b1_bypass\" value=\"0.0\"/>"
    "<PARAM id=\"b1_gain\" value=\"0.0\"/>"
    "<PARAM id=\"b1_ratio\" value=\"2.500000238418579\"/>"
    "<PARAM id=\"b1_release\" value=\"199.9999847412109\"/>"
    "<PARAM id=\"b1_solo\" value=\"0.0\"/>"
    "<PARAM id=\"b1_threshold\" value=\"-20.0\"/>"
    "<PARAM id=\"b2_attack\" value=\"10.0\"/>"
    "<PARAM id=\"b2_bypass\" value=\"0.0\"/>"
    "<PARAM id=\"b2_gain\" value=\"0.0\"/>"
    "<PARAM id=\"b2_ratio\" value=\"2.500000238418579\"/>"
    "<PARAM id=\"b2_release\" value=\"120.0\"/>"
    "<PARAM id=\"b2_solo\" value=\"0.0\"/>"
    "<PARAM id=\"b2_threshold\" value=\"-20.0\"/>"
    "<PARAM id=\"b3_attack\" value=\"10.0\"/>"
    "<PARAM id=\"b3_bypass\" value=\"0.0\"/>"
    "<PARAM id=\"b3_gain\" value=\"0.0\"/>"
    "<PARAM id=\"b3_ratio\" value=\"2.500000238418579\"/>"
    "<PARAM id=\"b3_release\" value=\"120.0\"/>"
    "<PARAM id=\"b3_solo\" value=\"0.0\"/>"
    "<PARAM id=\"b3_threshold\" value=\"-20.0\"/>"
    "<PARAM id=\"b4_attack\" value=\"10.0\"/>"
    "<PARAM id=\"b4_bypass\" value=\"0.0\"/>"
    "<PARAM id=\"b4_gain\" value=\"0.0\"/>"
    "<PARAM id=\"b4_ratio\" value=\"2.500000238418579\"/>"
    "<PARAM id=\"b4_release\" value=\"120.0\"/>"
    "<PARAM id=\"b4_solo\" value=\"0.0\"/>"
    "<PARAM id=\"b4_threshold\" value=\"-20.0\"/>"
    "<PARAM id=\"bypass\" value=\"0.0\"/>"
    "<PARAM id=\"detection\" value=\"0.0\"/>"
    "<PARAM id=\"externalSc\" value=\"0.0\"/>"
    "<PARAM id=\"mix\" value=\"100.0\"/>"
    "<PARAM id=\"output\" value=\"0.0\"/>"
    "<PARAM id=\"phaseMode\" value=\"0.0\"/>"
    "<PARAM id=\"slope\" value=\"0.0\"/>"
    "<PARAM id=\"xover1\" value=\"119.9999923706055\"/>"
    "<PARAM id=\"xover2\" value=\"1000.0\"/>"
    "<PARAM id=\"xover3\" value=\"6000.00048828125\"/>"
    "<AB_COMPARE active=\"0\"/>"
    "</VELKO_STATE>";

// Joins the root's attributes as name=value pairs in document order, so one string comparison
// covers names, values, count and order at once. An element without attributes gives an empty
// string.
juce::String attributesOf (const juce::XmlElement& element)
{
    juce::StringArray attributes;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        attributes.add (element.getAttributeName (i) + "=" + element.getAttributeValue (i));
    return attributes.joinIntoString (" ");
}
} // namespace

TEST (Product, NamesAndParametersAreTheProducts)
{
    kavri::KavriProcessor processor;
    EXPECT_EQ (processor.getName(), "Orvena Multiband Compressor");
    // Unlike the display name above, this short name is the one that goes into stored data: it is
    // the plugin attribute of a saved preset and the last folder of the preset path checked below.
    EXPECT_EQ (processor.presetManager.inspect().pluginName, "Kavri");
    // The same version is spelled out as savedBy in freshState and in the preset test, so a
    // version change has to update all three together.
    EXPECT_EQ (processor.getVersionString(), "1.0.12");
    // Four bands of 7 parameters make 28, and the 10 global ones bring it to 38, matching the
    // PARAM elements in freshState.
    EXPECT_EQ (processor.getParameters().size(), 38);

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (processor.presetManager.getPluginDirectory(), documents.getChildFile ("Morrick Engineering").getChildFile ("Kavri"));
}

// No parameter is touched before saving, so the block holds pure defaults. The comparison is
// textual: reordering elements or printing 2.5 in place of 2.500000238418579 fails it even though
// the settings would sound alike.
TEST (Product, AFreshInstanceStoresTheSameBytesAsEveryEarlierBuild)
{
    kavri::KavriProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // JUCE's binary wrapper: a magic number and the size, then the text and its terminator.
    const juce::String text (freshState);
    // The 9 extra bytes are 4 of magic, 4 of size and 1 terminator. This has to be an ASSERT,
    // because the text is read from offset 8 with a length of the block size minus 9, which a
    // shorter block would make invalid.
    ASSERT_EQ (block.getSize(), (size_t) text.getNumBytesAsUTF8() + 9);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), 4), "VC2!");
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9), text);
}

TEST (Product, UserPresetsNameTheProductAndItsVersion)
{
    kavri::KavriProcessor processor;
    auto& presets = processor.presetManager;
    // This only picks an unused name in the temporary folder and creates nothing. The root must be
    // set before saving, so that the preset is written there and not among the user's own.
    const auto root = juce::File::createTempFile ("presets");
    presets.setUserRoot (root);

    ASSERT_TRUE (presets.saveUserPreset ("Mine", {}));
    const auto xml = juce::parseXML (presets.getUserDirectory().getChildFile ("Mine.velkopreset"));
    // parseXML returns null for a missing or malformed file, and the next line dereferences the
    // result.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (attributesOf (*xml), "plugin=Kavri formatVersion=1 savedBy=1.0.12");
    root.deleteRecursively();
}
