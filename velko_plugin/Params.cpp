#include "velko_plugin/Params.h"

namespace velko
{

namespace format
{
    namespace
    {
        // "Rounded" in the value texts means to the nearest integer with halves
        // to even (the default floating-point rounding mode).
        juce::String rounded (double x)
        {
            if (! std::isfinite (x))
                return juce::String (x, 0);

            return juce::String ((juce::int64) std::nearbyint (juce::jlimit (-1.0e18, 1.0e18, x)));
        }

        juce::String fixed (double x, int decimals) { return juce::String (x, decimals); }

        // kHz and seconds: the quotient in single precision, as the float the text is made
        // of. In double precision a value halfway between two texts (1065 Hz) would round
        // the other way than the band screen's and the analyzer's texts of the same value.
        double thousandths (float x) { return (double) (x / 1000.0f); }
    } // namespace

    juce::String hz (float x)
    {
        if (x >= 10000.0f)
            return fixed (thousandths (x), 1) + " kHz";
        if (x >= 1000.0f)
            return fixed (thousandths (x), 2) + " kHz";
        if (x >= 100.0f)
            return rounded (x) + " Hz";
        if (x >= 10.0f)
            return fixed (x, 1) + " Hz";
        return fixed (x, 2) + " Hz";
    }

    juce::String db (float x, bool plusSign)
    {
        // Tiny values would print as "-0.0" or "+0.0"; they read as plain zero.
        const double value = std::abs (x) < 0.05f ? 0.0 : (double) x;
        const auto number = std::abs (value) < 100.0 ? fixed (value, 1) : juce::String (value, 0);
        return (plusSign && value > 0.0 ? "+" : "") + number + " dB";
    }

    juce::String ms (float x)
    {
        if (x >= 1000.0f)
            return fixed (thousandths (x), 2) + " s";
        if (x >= 100.0f)
            return rounded (x) + " ms";
        if (x >= 10.0f)
            return fixed (x, 1) + " ms";
        return fixed (x, 2) + " ms";
    }

    juce::String percent (float x)
    {
        return rounded (x) + "%";
    }

    juce::String ratio (float x)
    {
        const auto suffix = juce::String (" : 1");

        if (x >= 99.5f)
            return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")) + suffix;

        // Near-integer ratios read as whole numbers ("2 : 1" rather than "2.0 : 1").
        const double nearestInteger = std::round ((double) x);
        if (x >= 10.0f || std::abs ((double) x - nearestInteger) < 0.05)
            return rounded (x) + suffix;

        return fixed (x, 1) + suffix;
    }

    float parseNumber (const juce::String& text)
    {
        const auto number = text.trim()
                                .retainCharacters ("0123456789.,-+eE")
                                .replaceCharacter (',', '.');
        return (float) number.getDoubleValue();
    }

    float parseRatio (const juce::String& text)
    {
        const auto lower = text.trim().toLowerCase();

        if (lower.contains ("inf") || lower.contains (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e"))))
            return 1000000.0f;

        const int colon = lower.indexOfChar (':');
        return parseNumber (colon >= 0 ? lower.substring (0, colon) : lower);
    }

    float parseHz (const juce::String& text)
    {
        const auto lower = text.toLowerCase();
        const auto value = parseNumber (lower);
        return lower.containsChar ('k') ? value * 1000.0f : value;
    }

    float parseMs (const juce::String& text)
    {
        const auto lower = text.toLowerCase().trim();
        const auto value = parseNumber (lower);
        return lower.endsWith ("s") && ! lower.endsWith ("ms") ? value * 1000.0f : value;
    }
} // namespace format

namespace params
{
    juce::NormalisableRange<float> logRange (float start, float end)
    {
        return juce::NormalisableRange<float> (
            start, end,
            [] (float s, float e, float v) { return s * std::pow (e / s, v); },
            [] (float s, float e, float x) { return std::log (juce::jlimit (s, e, x) / s) / std::log (e / s); },
            [] (float s, float e, float x) { return juce::jlimit (s, e, x); });
    }

    namespace
    {
        using ToText = std::function<juce::String (float, int)>;
        using FromText = std::function<float (const juce::String&)>;

        /*  A host shows a parameter's text through its normalised value, so the
            plain value arrives after a float round trip through the range
            (1000 Hz may come back as 999.9999), and a value sitting exactly on
            a text's threshold would flip to the neighbouring text. Rounding to
            six significant digits takes that noise out before the thresholds
            are applied, and keeps every digit a text can show.

            The digits count from the larger of the value and `scale`. A
            logarithmic range errs relative to the value (scale 0); a linear one
            errs by a fraction of its span, so there the digits count from the
            range's largest magnitude, or a value near zero would keep its noise. */
        float roundForText (float value, float scale)
        {
            constexpr int digits = 6;

            const auto reference = std::max (std::abs ((double) value), (double) scale);
            if (reference == 0.0 || ! std::isfinite (value) || ! std::isfinite (reference))
                return value;

            const auto magnitude = (int) std::floor (std::log10 (reference));
            const auto step = std::pow (10.0, magnitude - (digits - 1));
            return (float) (std::round ((double) value / step) * step);
        }

        template <typename Format>
        ToText roundTripSafe (float scale, Format formatValue)
        {
            return [scale, formatValue] (float value, int) { return formatValue (roundForText (value, scale)); };
        }

        float linearScale (float min, float max) { return std::max (std::abs (min), std::abs (max)); }
        constexpr float logarithmicScale = 0.0f;

        FloatParam make (const juce::String& id, const juce::String& name,
                         juce::NormalisableRange<float> range, float defaultValue,
                         ToText toText, FromText fromText)
        {
            auto attributes = juce::AudioParameterFloatAttributes()
                                  .withStringFromValueFunction (std::move (toText))
                                  .withValueFromStringFunction (std::move (fromText));
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                range, defaultValue, attributes);
        }
    } // namespace

    FloatParam decibels (const juce::String& id, const juce::String& name,
                         float min, float max, float defaultValue, float interval)
    {
        return make (id, name, { min, max, interval, 1.0f }, defaultValue,
                     roundTripSafe (linearScale (min, max), [] (float v) { return format::db (v, true); }), format::parseNumber);
    }

    FloatParam ratio (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, logRange (min, max), defaultValue,
                     roundTripSafe (logarithmicScale, [] (float v) { return format::ratio (v); }), format::parseRatio);
    }

    FloatParam timeMs (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, logRange (min, max), defaultValue,
                     roundTripSafe (logarithmicScale, [] (float v) { return format::ms (v); }), format::parseMs);
    }

    FloatParam frequency (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, logRange (min, max), defaultValue,
                     roundTripSafe (logarithmicScale, [] (float v) { return format::hz (v); }), format::parseHz);
    }

    FloatParam percent (const juce::String& id, const juce::String& name, float min, float max, float defaultValue)
    {
        return make (id, name, { min, max, 0.0f, 1.0f }, defaultValue,
                     roundTripSafe (linearScale (min, max), [] (float v) { return format::percent (v); }), format::parseNumber);
    }
} // namespace params

} // namespace velko
