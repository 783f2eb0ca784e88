#include "velko_gui/Wheel.h"

#include <cmath>

namespace velko::wheel
{

namespace
{
    // Grid steps in double precision: a float quotient such as 3.0f / 0.2f lands a
    // hair off 15 and could skip or repeat a grid point.
    double stepOnGrid (double value, double step, int direction)
    {
        constexpr double onGridTolerance = 0.001;

        if (direction > 0)
            return step * (std::floor (value / step + onGridTolerance) + 1.0);

        return step * (std::ceil (value / step - onGridTolerance) - 1.0);
    }

    // The step of the time rule at a magnitude in milliseconds.
    double timeStepMs (double magnitudeMs)
    {
        struct Band
        {
            double below, step;
        };
        static constexpr Band bands[] = { { 0.1, 0.01 }, { 1.0, 0.1 }, { 5.0, 0.5 }, { 20.0, 1.0 }, { 50.0, 2.0 }, { 100.0, 5.0 }, { 200.0, 10.0 }, { 500.0, 20.0 }, { 1000.0, 50.0 }, { 2000.0, 100.0 }, { 5000.0, 200.0 } };

        for (const auto& band : bands)
            if (magnitudeMs < band.below)
                return band.step;

        return 500.0;
    }

    double stepTimeMs (double valueMs, int direction, bool fine)
    {
        // Nudged towards the side we move to, so that on a band boundary
        // (20 ms going down) the finer step of that side is chosen.
        const auto magnitude = valueMs * (direction > 0 ? 1.0001 : 0.9999);
        const auto step = timeStepMs (magnitude) * (fine ? 0.2 : 1.0);
        return stepOnGrid (valueMs, step, direction);
    }
} // namespace

Rule linear (float step)
{
    return [step] (float value, int direction, bool fine) {
        const auto s = (double) step * (fine ? 0.2 : 1.0);

        if (s == 0.0)
            return value;

        return (float) stepOnGrid (value, s, direction);
    };
}

Rule list (std::vector<float> values)
{
    return [values = std::move (values)] (float value, int direction, bool) {
        if (values.empty())
            return value;

        const auto tolerance = 0.001f * std::max (std::abs (value), 1.0f);

        if (direction > 0)
        {
            for (auto v : values)
                if (v > value + tolerance)
                    return v;

            return values.back();
        }

        for (auto it = values.rbegin(); it != values.rend(); ++it)
            if (*it < value - tolerance)
                return *it;

        return values.front();
    };
}

std::vector<float> ratioList (float maximum)
{
    std::vector<float> ratios;

    for (auto r : { 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 16.0f, 18.0f, 20.0f, 22.0f, 24.0f })
        if (r <= maximum + 0.001f)
            ratios.push_back (r);

    if (ratios.empty() || ratios.back() < maximum - 0.001f)
        ratios.push_back (maximum);

    return ratios;
}

Rule time()
{
    return [] (float valueMs, int direction, bool fine) {
        return (float) stepTimeMs (valueMs, direction, fine);
    };
}

Rule timeInSeconds()
{
    return [] (float valueSeconds, int direction, bool fine) {
        return (float) (stepTimeMs ((double) valueSeconds * 1000.0, direction, fine) / 1000.0);
    };
}

Rule defaultFor (juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr
        || dynamic_cast<juce::AudioParameterInt*> (&parameter) != nullptr
        || dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        return linear (1.0f);

    // The unit is read from the text the parameter shows at the middle of its range.
    const auto& range = parameter.getNormalisableRange();
    const auto text = parameter.getText (0.5f, 32).trim();
    const auto span = range.end - range.start;

    if (text.endsWith (" dB"))
        return linear (span < 12.0f ? 0.5f : 1.0f);

    const auto isMs = text.endsWith (" ms");

    if (isMs || text.endsWith (" s"))
    {
        // A parameter that stores seconds while its text shows times reads about
        // a thousand times its middle value.
        const auto middle = range.convertFrom0to1 (0.5f);
        const auto shown = text.retainCharacters ("0123456789.").getFloatValue();
        const auto shownMs = isMs ? shown : shown * 1000.0f;

        if (middle > 0.0f && std::abs (shownMs / middle - 1000.0f) < 50.0f)
            return timeInSeconds();

        return time();
    }

    if (text.endsWith (": 1"))
        return list (ratioList (range.end));

    if (text.endsWith ("%"))
        return linear (span < 50.0f ? 1.0f : 5.0f);

    return {};
}

} // namespace velko::wheel
