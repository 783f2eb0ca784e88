/*
 * Turns the plug-in's parameters into a tree with one child per parameter, holding its id and
 * plain value, and writes such a tree back. Bypass is left out in both directions. When a tree is
 * applied, a child with an unknown id or an unusable number is skipped and its parameter is not
 * set from it; the others go to the host as change gestures. Release and auto-release are tied
 * together: a release at its minimum stands for auto-release on.
 */
#include "velko_plugin/ParameterSnapshot.h"
#include "velko_plugin/Params.h"
#include <cmath>
#include <limits>

namespace velko
{

const juce::Identifier ParameterSnapshot::snapshotType { "SNAPSHOT" };
const juce::Identifier ParameterSnapshot::paramType { "PARAM" };
const juce::Identifier ParameterSnapshot::idProp { "id" };
const juce::Identifier ParameterSnapshot::valueProp { "value" };
const juce::String ParameterSnapshot::releaseId { "release" };
const juce::String ParameterSnapshot::autoReleaseId { "autoRelease" };

namespace
{

    // A decimal number as this system writes it: sign, digits with an optional
    // point, optional exponent. Anything else ("", "-", "e", "1.5dB") is not a
    // number, rather than being read as its numeric prefix or as 0.
    bool isDecimalNumber (const juce::String& text)
    {
        // A single left-to-right pass: "-1.5e3" counts two digits, then one exponent digit, and
        // ends at the terminator.
        auto p = text.getCharPointer();
        int digits = 0;

        if (*p == '+' || *p == '-')
            ++p;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            ++p;
            ++digits;
        }

        if (*p == '.')
        {
            ++p;
            while (juce::CharacterFunctions::isDigit (*p))
            {
                ++p;
                ++digits;
            }
        }

        // Digits on either side of the point are enough, so "5." and ".5" pass, while "." and "e5"
        // stop here.
        if (digits == 0)
            return false;

        if (*p == 'e' || *p == 'E')
        {
            ++p;
            if (*p == '+' || *p == '-')
                ++p;

            int exponentDigits = 0;
            while (juce::CharacterFunctions::isDigit (*p))
            {
                ++p;
                ++exponentDigits;
            }

            if (exponentDigits == 0)
                return false;
        }

        // Leftover text fails the whole string: "12 Hz" stops at the space.
        return p.isEmpty();
    }
} // namespace

// A stored value is used only when it is a finite number: text that is not a
// number, or NaN and infinities from a damaged file, are skipped rather than
// being read as 0.
bool ParameterSnapshot::readNumber (const juce::var& value, float& result)
{
    double number = 0.0;

    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double) value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        if (! isDecimalNumber (text))
            return false;
        number = text.getDoubleValue();
    }
    else
    {
        return false;
    }

    // Well-formed text with a huge exponent can still come out infinite, so the check covers both
    // branches above.
    if (! std::isfinite (number))
        return false;

    // Far out of any range but finite: kept finite so that the parameter
    // clamps it, instead of overflowing to infinity and being dropped.
    const auto largest = (double) std::numeric_limits<float>::max();
    result = (float) juce::jlimit (-largest, largest, number);
    return true;
}

juce::Array<juce::RangedAudioParameter*> ParameterSnapshot::snapshotParameters (juce::AudioProcessorValueTreeState& apvts)
{
    juce::Array<juce::RangedAudioParameter*> result;

    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = asSnapshotParameter (p))
            result.add (ranged);

    return result;
}

juce::RangedAudioParameter* ParameterSnapshot::asSnapshotParameter (juce::AudioProcessorParameter* parameter)
{
    // The cast gives null for a null pointer or a parameter of another class, so callers need just
    // one null test.
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return ranged != nullptr && ranged->getParameterID() != params::ids::bypass ? ranged : nullptr;
}

bool ParameterSnapshot::releaseAtMinimum (juce::AudioProcessorValueTreeState& apvts)
{
    auto* release = apvts.getParameter (releaseId);
    // getValue() is normalised, so this compares the position within the range, not a time; the
    // small tolerance absorbs rounding.
    return release != nullptr && release->getValue() <= 0.0001f;
}

juce::ValueTree ParameterSnapshot::capture (juce::AudioProcessorValueTreeState& apvts)
{
    juce::ValueTree tree (snapshotType);

    for (auto* p : snapshotParameters (apvts))
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProp, p->getParameterID(), nullptr);
        child.setProperty (valueProp, p->convertFrom0to1 (p->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    if (apvts.getParameter (releaseId) != nullptr && apvts.getParameter (autoReleaseId) != nullptr)
    {
        // The release position decides the stored flag, not the auto-release parameter itself:
        // with release at 0.3 of its range, 0 is stored even if auto-release currently reads 1.
        const auto autoOn = releaseAtMinimum (apvts) ? 1.0f : 0.0f;

        for (auto child : tree)
            if (child[idProp].toString() == autoReleaseId)
                child.setProperty (valueProp, autoOn, nullptr);
    }

    return tree;
}

void ParameterSnapshot::setValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.convertTo0to1 (plainValue));

    // Clamping does not turn NaN into a number, so it has to be caught before it reaches the host.
    if (! std::isfinite (normalised))
        return;

    // An unchanged parameter causes no gesture or host notification, so applying a snapshot
    // touches just what differs.
    if (std::abs (normalised - parameter.getValue()) < 1.0e-7f)
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

void ParameterSnapshot::apply (juce::AudioProcessorValueTreeState& apvts, const juce::ValueTree& tree)
{
    for (const auto& child : tree)
    {
        const auto id = child[idProp].toString();
        if (id.isEmpty() || id == params::ids::bypass)
            continue;

        auto* parameter = apvts.getParameter (id);
        float value = 0.0f;

        if (parameter != nullptr && readNumber (child[valueProp], value))
            setValue (*parameter, value);
    }

    auto* autoRelease = apvts.getParameter (autoReleaseId);
    auto* release = apvts.getParameter (releaseId);

    // Runs after the loop so that the order of the children does not matter. It reads the
    // parameters rather than the tree: with auto-release at 1 and release at 0.4, release is moved
    // to 0, the position that releaseAtMinimum() recognises.
    if (autoRelease != nullptr && release != nullptr
        && autoRelease->getValue() >= 0.5f && release->getValue() > 0.0001f)
        setValue (*release, release->convertFrom0to1 (0.0f));
}

void ParameterSnapshot::resetToDefaults (juce::AudioProcessorValueTreeState& apvts)
{
    // The default is normalised while setValue() takes a plain value, hence the conversion.
    for (auto* p : snapshotParameters (apvts))
        setValue (*p, p->convertFrom0to1 (p->getDefaultValue()));
}

} // namespace velko
