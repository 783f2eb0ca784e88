/*
 * Builds the factory presets that the constructor passes to the plugin base. Small lambdas make
 * lists of id and value pairs for a band or a global setting, and each preset joins such lists
 * into one flat list. Values are in the parameter's own unit (dB, ratio, ms, percent), not scaled
 * to 0..1. Each preset sets all four bands, but none sets the crossovers, phase mode, slope,
 * detection, solo or bypass. Where a description names 120 Hz or 1 kHz, it counts on the default
 * crossovers.
 */
#include "kavri/KavriProcessor.h"

namespace kavri
{

std::vector<velko::FactoryPreset> KavriProcessor::createPresets()
{
    using Values = std::vector<std::pair<juce::String, float>>;

    // One band's five pairs, in the order every preset lists them.
    auto band = [] (int index, float thresholdDb, float ratio, float attackMs, float releaseMs, float gainDb) {
        return Values { { ids::band (index, "threshold"), thresholdDb },
                        { ids::band (index, "ratio"), ratio },
                        { ids::band (index, "attack"), attackMs },
                        { ids::band (index, "release"), releaseMs },
                        { ids::band (index, "gain"), gainDb } };
    };

    // A band that is listed but never compresses.
    auto neutral = [&band] (int index) { return band (index, 0.0f, 1.0f, 10.0f, 100.0f, 0.0f); };

    // Joins the parts in the order given, without looking for duplicates, so an id should appear
    // in one part only.
    auto preset = [] (const char* name, const char* category, std::initializer_list<Values> parts, const char* description) {
        velko::FactoryPreset result { name, category, {}, description };
        for (const auto& part : parts)
            result.values.insert (result.values.end(), part.begin(), part.end());
        return result;
    };

    auto output = [] (float db) { return Values { { ids::output, db } }; };

    std::vector<velko::FactoryPreset> presets;

    // A ratio of 1.8 gives a slope of 1 - 1/1.8 = 0.44, so a low band at -9 dB, 9 dB over its
    // threshold, is pulled down by 4 dB.
    presets.push_back (preset ("Gentle Master Glue", "Mastering",
                               { band (0, -18.0f, 1.8f, 40.0f, 250.0f, 0.0f), band (1, -20.0f, 1.6f, 25.0f, 180.0f, 0.0f),
                                 band (2, -22.0f, 1.6f, 15.0f, 150.0f, 0.0f), band (3, -24.0f, 1.8f, 10.0f, 120.0f, 0.0f),
                                 output (0.5f) },
                               ""));

    presets.push_back (preset ("Guitar Bus Glue", "Guitar",
                               { band (0, -24.0f, 2.0f, 30.0f, 200.0f, 0.0f), band (1, -22.0f, 2.0f, 20.0f, 150.0f, 0.0f),
                                 band (2, -22.0f, 2.0f, 10.0f, 120.0f, 0.0f), band (3, -26.0f, 2.0f, 6.0f, 100.0f, 0.0f),
                                 output (1.5f) },
                               "Light, even compression on a guitar bus: lows are held back a little, mids and highs glued together with medium attacks."));

    // At 10 dB over the threshold, the 2.5:1 bands are reduced by 6 dB and the 2:1 bands by 5 dB.
    presets.push_back (preset ("Acoustic Guitar Control", "Guitar",
                               { band (0, -26.0f, 2.5f, 25.0f, 180.0f, 0.0f), band (1, -24.0f, 2.0f, 15.0f, 140.0f, 0.0f),
                                 band (2, -24.0f, 2.5f, 8.0f, 100.0f, 0.0f), band (3, -28.0f, 2.0f, 5.0f, 80.0f, 0.0f),
                                 output (2.5f) },
                               "Calms boomy low strings and bright picking separately, so the guitar sits evenly in a mix. Gentle ratios of 2:1 to 2.5:1."));

    // The release also sets how long the peak detector holds: 60 ms in the high band gives a tenth
    // of that, 6 ms, well above the 0.3 ms minimum.
    presets.push_back (preset ("Vocal Control", "Vocals",
                               { band (0, -30.0f, 3.0f, 15.0f, 120.0f, 0.0f), band (1, -22.0f, 2.0f, 10.0f, 120.0f, 0.0f),
                                 band (2, -26.0f, 3.0f, 3.0f, 80.0f, 0.0f), band (3, -28.0f, 3.0f, 2.0f, 60.0f, 0.0f),
                                 output (3.0f) },
                               ""));

    // The level is made up per band here, so there is no output entry. The 30 ms attack lets the
    // start of a low hit through before the reduction builds up.
    presets.push_back (preset ("Drum Bus Punch", "Drums",
                               { band (0, -20.0f, 3.0f, 30.0f, 120.0f, 1.5f), band (1, -24.0f, 2.5f, 20.0f, 100.0f, 0.0f),
                                 band (2, -20.0f, 2.0f, 10.0f, 80.0f, 1.0f), band (3, -24.0f, 2.0f, 5.0f, 80.0f, 1.5f) },
                               ""));

    // The upper bands are listed at 1:1, which gives a slope of 0, so no level in them can cause a
    // reduction.
    presets.push_back (preset ("Bass Low-Mid Control", "Bass",
                               { band (0, -26.0f, 4.0f, 30.0f, 200.0f, 0.0f), band (1, -22.0f, 3.0f, 15.0f, 150.0f, 0.0f),
                                 neutral (2), neutral (3), output (2.0f) },
                               ""));

    // At 4:1 the slope is 0.75: lows at -12 dB are 12 dB over the threshold and lose 9 dB.
    presets.push_back (preset ("Tame The Lows", "Mix",
                               { band (0, -24.0f, 4.0f, 20.0f, 150.0f, 0.0f), neutral (1), neutral (2), neutral (3) },
                               ""));

    presets.push_back (preset ("Harshness Taming", "Mix",
                               { neutral (0), neutral (1),
                                 band (2, -28.0f, 3.5f, 2.0f, 70.0f, 0.0f), band (3, -26.0f, 2.5f, 2.0f, 70.0f, 0.0f),
                                 output (1.0f) },
                               ""));

    // The soft knee reaches 3 dB to each side of the threshold, so reduction begins at -19 dB and
    // follows the full 2:1 line above -13 dB. Lows at -10 dB lose 3 dB.
    presets.push_back (preset ("Master Low-End Control", "Mastering",
                               { band (0, -16.0f, 2.0f, 30.0f, 250.0f, 0.0f), neutral (1), neutral (2), neutral (3),
                                 output (0.5f) },
                               "Gently holds the lows (under 120 Hz) of a finished mix: only the loudest bass notes and kick hits are pulled back (2:1), the rest of the spectrum is not touched."));

    // The range treated is whatever lies between crossovers 1 and 2, so moving either one moves
    // what this preset compresses.
    presets.push_back (preset ("Vocal Mud Control", "Vocals",
                               { neutral (0), band (1, -28.0f, 3.0f, 15.0f, 140.0f, 0.0f), neutral (2), neutral (3),
                                 output (1.0f) },
                               "Compresses the 120 Hz to 1 kHz body of a voice, where boxy, muddy buildup lives, and leaves the lows and presence alone."));

    // With both bands at -8 dB, the low band is 12 dB over and loses 8 dB, while the low mids are
    // 10 dB over and lose 5 dB.
    presets.push_back (preset ("Bass Even Sub", "Bass",
                               { band (0, -20.0f, 3.0f, 35.0f, 260.0f, 0.0f), band (1, -18.0f, 2.0f, 20.0f, 160.0f, 0.0f),
                                 neutral (2), neutral (3), output (3.0f) },
                               "Evens out loud and quiet notes of a bass: firm control of the sub region (3:1), gentler on the low mids (2:1). Output adds 3 dB to make up for the reduction."));

    // Both upper bands share threshold and ratio; only their attack and release times differ.
    presets.push_back (preset ("Overhead Harshness", "Drums",
                               { neutral (0), neutral (1),
                                 band (2, -30.0f, 3.0f, 3.0f, 90.0f, 0.0f), band (3, -30.0f, 3.0f, 2.0f, 70.0f, 0.0f) },
                               "Fast compression above 1 kHz that calms harsh cymbals and spiky hi-hats on overheads. Kick and snare body stay as they are."));

    // The 12 dB of band gain acts on the compressed side of the mix only. A band at -15 dB is 15
    // dB over, loses 12 dB at a slope of 0.8, and the gain brings it back to where it was; quieter
    // sound ends up louder than it came in.
    presets.push_back (preset ("Parallel Squash", "Creative",
                               { band (0, -30.0f, 5.0f, 10.0f, 120.0f, 12.0f), band (1, -30.0f, 5.0f, 5.0f, 100.0f, 12.0f),
                                 band (2, -30.0f, 5.0f, 3.0f, 80.0f, 12.0f), band (3, -30.0f, 5.0f, 2.0f, 60.0f, 12.0f),
                                 Values { { ids::mix, 50.0f }, { ids::output, 0.0f } } },
                               "All four bands squashed hard (5:1) and lifted 12 dB, then blended with the untouched signal 50/50: the density of heavy compression with the original punch kept."));

    // The value 1 switches the external sidechain on, and the detectors then ignore the track
    // itself. The key is split into bands too, so only its lows drive band 1: at -16 dB they are
    // 18 dB over and duck the track's lows by 15 dB. With no key the detector level rests at the
    // -120 dB floor, far below the threshold.
    presets.push_back (preset ("Kick Ducks Low End", "Creative",
                               { band (0, -34.0f, 6.0f, 2.0f, 160.0f, 0.0f), neutral (1), neutral (2), neutral (3),
                                 Values { { ids::externalSc, 1.0f } } },
                               "Only the lows (under 120 Hz) of this track duck when the kick hits, the mids and highs stay. Needs a key signal: route the kick to this plugin's sidechain input in your DAW. Without a key signal nothing is compressed."));

    return presets;
}

} // namespace kavri
