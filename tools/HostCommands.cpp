/*
 * Carries out one command line of the plug-in test host and turns its outcome into an exit code.
 * runCommandLine first parses the options of all commands into one Options, then hands it to the
 * runner of the command, which loads the plug-in, sets it up, does its measurement and reports it.
 * Results go to `out` as lines built from Fields by emit, writeReport and reportLine, errors go to
 * `err` as plain text, and parseReportLine turns a result line back into fields. The runners
 * depend on their order of calls: bus layout, then saved state, then assignments, then
 * preparation, with the state saved last.
 */
#include "tools/HostCommands.h"
#include "tools/EditorSession.h"
#include "tools/VelkoHost.h"
#include "tools/Vst3Factory.h"
#include <juce_gui_basics/juce_gui_basics.h>

namespace velko::host
{

namespace
{
    constexpr int exitOk = 0;
    constexpr int exitFailed = 1;
    // For a command line that cannot be understood, an editor script with an unknown step
    // included. What goes wrong after that, from loading the plug-in on, gives exitFailed.
    constexpr int exitUsage = 2;

    constexpr int editorShownMs = 1000;
    // How long runInfo lets the prepared plug-in run before it reads the latency it reports. The
    // help text quotes this figure, so the two have to change together.
    constexpr double settleSeconds = 0.25;
    // The playing time runAlloc asks countProcessHeapUse for; the help text states it in words as
    // well.
    constexpr double allocSeconds = 1.0;

    // Holds the options of all commands side by side. An option that belongs to another command is
    // still checked by parseOptions, then simply not read by the runner. A repeated option
    // overwrites its earlier value, except for --set, whose values pile up in order.
    struct Options
    {
        // The words that are neither options nor option values, without the command itself: the
        // bundle, and for a render the input and output files after it. Each runner checks how
        // many there are.
        juce::StringArray positional;
        // The raw "Name=value" texts in the order given. They are applied in that order, so the
        // later of two assignments to one parameter has the last word.
        juce::StringArray assignments;
        juce::String loadStatePath;
        juce::String saveStatePath;
        double sampleRate = 0.0; // 0: the input file's rate (render) or 48 kHz (info)
        int blockSize = 512;
        bool offline = true;            // render: the VST3 process mode, offline as in a host's export
        RenderPacing pacing;            // render: pauses between blocks
        juce::String steps;             // editor: the script of steps
        juce::String shotPath;          // editor: where screenshots go
        float displayScale = 1.0f;      // editor: the display scale handed to the view
        juce::String layout = "stereo"; // alloc: the buses' layout
        bool automate = false;          // alloc: automation of the parameters --set leaves free
        bool keepOpeningSize = false;   // editor: the host window never gets smaller than it opened
        int hostBarHeight = 0;          // editor: a bar of the host's above the plug-in's view
        double idleSeconds = 5.0;       // idle: how long each instance is left alone
        int rounds = 1;                 // idle: instances loaded, left alone and unloaded in turn
        bool idleSilence = false;       // idle: blocks of silence processed meanwhile, as a stopped transport
        juce::Point<int> windowAt;      // editor: where the host's window opens
    };

    // The largest --pause in milliseconds. The check and its error message both take it from here,
    // while the help text spells the number out.
    constexpr int longestPauseMs = 10000;

    // Tabs separate the fields of a report line and line ends separate the records, so either of
    // them inside a name or a value would break the line apart. Each such character becomes one
    // blank, which keeps the text's length but cannot be undone when the line is read back.
    juce::String flat (const juce::String& value)
    {
        return value.replaceCharacters ("\t\r\n", "   ");
    }

    // Nine significant digits are enough to tell any two float values apart, and trailing zeros
    // are dropped: 48000.0 becomes "48000", and the float nearest to 0.1 becomes "0.100000001".
    juce::String number (double value)
    {
        return juce::String::formatted ("%.9g", value);
    }

    juce::String flag (bool value)
    {
        return value ? "1" : "0";
    }

    /** Builds the ordered fields of one report line. */
    struct Fields
    {
        // Returns the object itself so that calls can be chained on a temporary, which lives until
        // the end of the full expression and so long enough for emit to read it. A key added twice
        // keeps its first place and takes the later value.
        Fields& add (const juce::String& key, const juce::String& value)
        {
            pairs.set (key, value);
            return *this;
        }

        // The false makes the keys case-sensitive; with JUCE's default, two keys that differ only
        // in case would share one entry. The entries stay in the order they were added, which is
        // the order of the fields in the report.
        juce::StringPairArray pairs { false };
    };

    void emit (juce::OutputStream& out, const juce::String& record, const Fields& fields)
    {
        writeReport (out, record, fields.pairs);
    }

    // Reads the words from index `first` on. A word that starts with "--" is an option and takes
    // exactly one value, the next word; there are no options without a value, which is why the
    // switches are written as on or off. Stops at the first error with the reason in `error`, and
    // `options` then holds whatever was read before it, so the caller must not use it.
    bool parseOptions (const juce::StringArray& args, int first, Options& options, juce::String& error)
    {
        for (int i = first; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // A single dash does not make an option: a word such as "-x" ends up among the
            // positional words and is caught there by the runner's count.
            if (! arg.startsWith ("--"))
            {
                options.positional.add (arg);
                continue;
            }

            // Tested before the option's name is looked at, so an unknown option at the very end
            // is reported as missing its value. It also keeps the step to the next word within the
            // list.
            if (i + 1 >= args.size())
            {
                error = "missing value after " + arg;
                return false;
            }

            // Advances the loop past the value. The value is taken as it stands, even if it starts
            // with a dash, which a negative window position such as "-20,0" needs.
            const auto value = args[++i];

            if (arg == "--set")
            {
                options.assignments.add (value);
            }
            else if (arg == "--load-state")
            {
                options.loadStatePath = value;
            }
            else if (arg == "--save-state")
            {
                options.saveStatePath = value;
            }
            else if (arg == "--block")
            {
                options.blockSize = value.getIntValue();

                // getIntValue stops quietly at the first character that is no digit and would read
                // "512x" as 512, so the characters are checked separately. That also rules out a
                // sign.
                if (! value.containsOnly ("0123456789") || options.blockSize < 1 || options.blockSize > 65536)
                {
                    error = "block size must be 1 to 65536: " + value;
                    return false;
                }
            }
            else if (arg == "--process")
            {
                if (value != "offline" && value != "realtime")
                {
                    error = "process mode must be offline or realtime: " + value;
                    return false;
                }

                // The check above has left just two possible words, so a comparison with one of
                // them settles the mode.
                options.offline = value == "offline";
            }
            else if (arg == "--pause")
            {
                options.pacing.pauseMs = value.getIntValue();

                // At most five digits always fit an int, so the comparison with the limit never
                // works on an overflowed number: "99999" reaches it and is refused there, "100000"
                // is refused by its length.
                if (! value.containsOnly ("0123456789") || value.length() > 5 || options.pacing.pauseMs > longestPauseMs)
                {
                    error = "pause must be 0 to " + juce::String (longestPauseMs) + " ms: " + value;
                    return false;
                }
            }
            else if (arg == "--pause-every")
            {
                options.pacing.pauseEveryBlocks = value.getIntValue();

                // The upper limit lies in the length alone: seven digits reach 9999999 at most.
                // Only the lower limit needs the parsed value, since an interval of 0 blocks makes
                // no sense.
                if (! value.containsOnly ("0123456789") || value.length() > 7 || options.pacing.pauseEveryBlocks < 1)
                {
                    error = "pause interval must be 1 to 9999999 blocks: " + value;
                    return false;
                }
            }
            else if (arg == "--layout")
            {
                // applyLayout tests only for "mono" and "sidechain" and treats any other name as
                // stereo. This check is what keeps a misspelt layout from being measured as
                // stereo.
                if (value != "mono" && value != "stereo" && value != "sidechain")
                {
                    error = "layout must be mono, stereo or sidechain: " + value;
                    return false;
                }

                options.layout = value;
            }
            else if (arg == "--automate")
            {
                if (value != "on" && value != "off")
                {
                    error = "automation must be on or off: " + value;
                    return false;
                }

                options.automate = value == "on";
            }
            else if (arg == "--steps")
            {
                // Only stored here. runEditor has the script parsed, so a mistake in it is not
                // noticed when another command is run with it.
                options.steps = value;
            }
            else if (arg == "--shots")
            {
                options.shotPath = value;
            }
            else if (arg == "--scale")
            {
                options.displayScale = value.getFloatValue();

                // Only digits and points are let through, so signs and exponents are refused
                // before the range is considered: "1.5" passes, "1e0" does not, and ".5" fails the
                // range.
                if (! value.containsOnly ("0123456789.") || options.displayScale < 1.0f || options.displayScale > 4.0f)
                {
                    error = "display scale must be 1 to 4: " + value;
                    return false;
                }
            }
            else if (arg == "--window")
            {
                if (value != "follow" && value != "keep-opening-size")
                {
                    error = "window must be follow or keep-opening-size: " + value;
                    return false;
                }

                options.keepOpeningSize = value == "keep-opening-size";
            }
            else if (arg == "--host-bar")
            {
                options.hostBarHeight = value.getIntValue();

                // Since 0 is a valid height, the lower end cannot catch a value without digits,
                // which would be read as 0; it has to be refused by a test of its own.
                if (! value.containsOnly ("0123456789") || value.isEmpty() || options.hostBarHeight > 2000)
                {
                    error = "host bar must be 0 to 2000 pixels: " + value;
                    return false;
                }
            }
            else if (arg == "--seconds")
            {
                options.idleSeconds = value.getDoubleValue();

                // The lower limit also matters to runIdle, which divides by the time measured
                // around this wait and needs it to be well above zero.
                if (! value.containsOnly ("0123456789.") || options.idleSeconds < 0.1 || options.idleSeconds > 600.0)
                {
                    error = "seconds must be 0.1 to 600: " + value;
                    return false;
                }
            }
            else if (arg == "--rounds")
            {
                options.rounds = value.getIntValue();

                // Four digits bound the number at 9999, and the parsed value only has to be at
                // least 1, so that the loop in runIdle runs and prints something.
                if (! value.containsOnly ("0123456789") || value.length() > 4 || options.rounds < 1)
                {
                    error = "rounds must be 1 to 9999: " + value;
                    return false;
                }
            }
            else if (arg == "--audio")
            {
                if (value != "none" && value != "silence")
                {
                    error = "audio must be none or silence: " + value;
                    return false;
                }

                options.idleSilence = value == "silence";
            }
            else if (arg == "--window-at")
            {
                // Splits at the first comma: "-20,30" gives "-20" and "30". Without a comma the
                // second part is empty, and with two of them it still contains one; both cases
                // fail the check below.
                const auto x = value.upToFirstOccurrenceOf (",", false, false);
                const auto y = value.fromFirstOccurrenceOf (",", false, false);
                // Accepts one to five digits with at most one minus sign before them. The
                // difference in length is the number of signs taken off: for "-1200" it is 1 and
                // the text passes, for "--5" it is 2 and it does not. That limits each coordinate
                // to -99999 to 99999, well within an int.
                const auto isPlace = [] (const juce::String& text) {
                    const auto digits = text.trimCharactersAtStart ("-");
                    return digits.isNotEmpty() && digits.length() <= 5 && digits.containsOnly ("0123456789")
                           && text.length() - digits.length() <= 1;
                };

                if (! isPlace (x) || ! isPlace (y))
                {
                    error = "window place must be <x>,<y> in pixels: " + value;
                    return false;
                }

                options.windowAt = { x.getIntValue(), y.getIntValue() };
            }
            else if (arg == "--rate")
            {
                options.sampleRate = value.getDoubleValue();

                // Because the range starts at 8000, no command line can set the rate to 0, and 0
                // in Options keeps its one meaning: no rate was given.
                if (! value.containsOnly ("0123456789.") || options.sampleRate < 8000.0 || options.sampleRate > 768000.0)
                {
                    error = "sample rate must be 8000 to 768000: " + value;
                    return false;
                }
            }
            else
            {
                // Names the option only. Its value has already been stepped over, which does not
                // matter as parsing ends here.
                error = "unknown option " + arg;
                return false;
            }
        }

        return true;
    }

    // Resolves a relative path against the current folder. getChildFile returns an absolute path
    // unchanged, so both kinds can be given on the command line.
    juce::File fileArgument (const juce::String& path)
    {
        return normalisedFile (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    }

    // Restores the state first and applies the assignments on top, so that --set changes single
    // parameters of a loaded state and is not overwritten by it. The first failure is written to
    // `err` and ends the work; the assignments made before it stay in force, and the runners then
    // give up. Called before the instance is prepared.
    bool applyStateAndAssignments (juce::AudioPluginInstance& instance, const Options& options,
                                   juce::OutputStream& out, juce::OutputStream& err)
    {
        juce::String error;

        if (options.loadStatePath.isNotEmpty())
        {
            // The loaded file is reported with its full path, so the report still tells which file
            // it was when the command was given a relative one.
            const auto file = fileArgument (options.loadStatePath);

            if (! loadState (instance, file, error))
            {
                err << "error: " << error << "\n";
                return false;
            }

            emit (out, "state", Fields().add ("loaded", file.getFullPathName()));
        }

        // Each assignment is reported as soon as it is made. If the third of four fails, the
        // output holds the lines of the first two, and the fourth is not tried.
        for (const auto& assignment : options.assignments)
        {
            if (! applyAssignment (instance, assignment, error))
            {
                err << "error: " << error << "\n";
                return false;
            }

            // Takes the name as the text before the first "=", without blanks around it: "Drive =
            // 0.25n" gives "Drive". The pointer is used without a test, on the premise that an
            // assignment which has just succeeded names a parameter that is found here as well. A
            // change to how applyAssignment reads names has to be made here too.
            auto* parameter = findParameter (instance, assignment.upToFirstOccurrenceOf ("=", false, false).trim());
            // Value and text are read back from the parameter and not copied from the command
            // line, so the line shows what the plug-in made of the request. The value is the
            // normalised one, whatever form the assignment had.
            emit (out, "set", Fields().add ("name", parameter->getName (1024)).add ("value", number (parameter->getValue())).add ("text", parameter->getText (parameter->getValue(), 1024)));
        }

        return true;
    }

    // Returns true when no path was given, so a runner can turn the result straight into its exit
    // code without asking whether there was anything to save.
    bool saveStateIfAsked (juce::AudioPluginInstance& instance, const Options& options,
                           juce::OutputStream& out, juce::OutputStream& err)
    {
        if (options.saveStatePath.isEmpty())
            return true;

        const auto file = fileArgument (options.saveStatePath);
        juce::String error;

        if (! saveState (instance, file, error))
        {
            err << "error: " << error << "\n";
            return false;
        }

        emit (out, "state", Fields().add ("saved", file.getFullPathName()));
        return true;
    }

    // Reports the plug-in's description, factory and buses as they are after loading, and only
    // then applies state and assignments, so the programs, parameters, latency and tail that
    // follow show their effect. Every early return comes before the preparation; after it the code
    // runs straight through to releaseResources.
    int runInfo (const Options& options, juce::OutputStream& out, juce::OutputStream& err)
    {
        // A surplus word is a usage error just like a missing bundle, which catches an option
        // typed without its dashes.
        if (options.positional.size() != 1)
        {
            err << "usage: velko_host info <bundle> [options]\n";
            return exitUsage;
        }

        const auto bundle = fileArgument (options.positional[0]);
        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
        juce::String error;

        Vst3FactoryInfo factory;

        // Read before the plug-in is loaded as an instance: a bundle whose factory cannot be read
        // ends the command before any record is printed.
        if (! readFactory (bundle, factory, error))
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        auto loaded = loadPlugin (bundle, sampleRate, options.blockSize, error);

        if (loaded == nullptr)
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        auto& instance = *loaded->instance;
        const auto& description = loaded->description;

        emit (out, "plugin", Fields().add ("name", description.name).add ("vendor", description.manufacturerName).add ("version", description.version).add ("category", description.category).add ("format", description.pluginFormatName).add ("uid", juce::String::toHexString (description.uniqueId)));

        emit (out, "factory", Fields().add ("vendor", factory.vendor).add ("url", factory.url).add ("email", factory.email));

        for (const auto& entry : factory.classes)
            emit (out, "class", Fields().add ("kind", entry.kind).add ("id", entry.classId).add ("name", entry.name).add ("subCategories", entry.subCategories).add ("vendor", entry.vendor).add ("version", entry.version).add ("sdk", entry.sdkVersion));

        for (const auto& bus : describeBuses (instance))
            emit (out, "bus", Fields().add ("direction", bus.isInput ? "input" : "output").add ("index", juce::String (bus.index)).add ("name", bus.name).add ("default", bus.defaultLayout).add ("channels", juce::String (bus.defaultChannels)).add ("enabled", flag (bus.enabled)));

        // The second input bus, index 1, is taken as the sidechain. A plug-in with fewer than two
        // inputs gets no such record at all, which tells a reader "has none" apart from
        // accepted=0. The count also guarantees that getBus has a bus to return.
        if (instance.getBusCount (true) > 1)
            emit (out, "sidechain", Fields().add ("bus", instance.getBus (true, 1)->getName()).add ("accepted", flag (probeSidechain (instance))));

        if (! applyStateAndAssignments (instance, options, out, err))
            return exitFailed;

        const auto programs = readProgramNames (instance);

        for (int i = 0; i < programs.size(); ++i)
            emit (out, "program", Fields().add ("index", juce::String (i)).add ("name", programs[i]));

        // The latency returned here is dropped on purpose. The one reported is read after the
        // plug-in has run for settleSeconds, 12000 samples at 48000 Hz, so that a change it
        // announces only while playing is included.
        prepareAndReadLatency (instance, sampleRate, options.blockSize);
        const auto latency = settleAndReadLatency (instance, options.blockSize, settleSeconds);

        // Comes after the settling, so the values and texts are those of a plug-in that has been
        // prepared and has run, not those it had right after loading.
        for (const auto& parameter : describeParameters (instance))
            emit (out, "parameter", Fields().add ("index", juce::String (parameter.index)).add ("id", parameter.id).add ("name", parameter.name).add ("group", parameter.group).add ("value", number (parameter.value)).add ("text", parameter.text).add ("default", number (parameter.defaultValue)).add ("defaultText", parameter.defaultText).add ("min", parameter.minText).add ("max", parameter.maxText).add ("steps", juce::String (parameter.steps)).add ("label", parameter.label).add ("automatable", flag (parameter.automatable)));

        emit (out, "latency", Fields().add ("samples", juce::String (latency)).add ("rate", number (sampleRate)).add ("block", juce::String (options.blockSize)));

        emit (out, "tail", Fields().add ("seconds", number (instance.getTailLengthSeconds())));

        // The result is kept instead of returned at once, so that releaseResources runs whether or
        // not the state could be saved.
        const bool saved = saveStateIfAsked (instance, options, out, err);
        instance.releaseResources();
        return saved ? exitOk : exitFailed;
    }

    // Sets the first input and the first output to the usual layout for that number of channels,
    // mono for 1 and stereo for 2. False when there is no main input or output, when the number
    // gives no layout (0 channels), or when the plug-in refuses.
    bool matchMainBuses (juce::AudioPluginInstance& instance, int channels)
    {
        const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);

        if (set.isDisabled() || instance.getBusCount (true) == 0 || instance.getBusCount (false) == 0)
            return false;

        // Starts from the present layout and replaces only the main buses, so a sidechain or a
        // further output keeps the layout it has.
        auto layout = instance.getBusesLayout();
        layout.getChannelSet (true, 0) = set;
        layout.getChannelSet (false, 0) = set;

        // A layout already in force counts as accepted without a request to the plug-in.
        return instance.getBusesLayout() == layout || instance.setBusesLayout (layout);
    }

    // The input file is read before the plug-in is loaded, because its rate and channel count
    // decide how the instance is set up. Buses, state and process mode are all settled before the
    // preparation, which therefore sees the final configuration.
    int runRender (const Options& options, juce::OutputStream& out, juce::OutputStream& err)
    {
        if (options.positional.size() != 3)
        {
            err << "usage: velko_host render <bundle> <in.wav> <out.wav> [options]\n";
            return exitUsage;
        }

        const auto bundle = fileArgument (options.positional[0]);
        const auto inputFile = fileArgument (options.positional[1]);
        const auto outputFile = fileArgument (options.positional[2]);
        juce::String error;

        juce::AudioBuffer<float> input;
        double fileRate = 0.0;

        if (! readWav (inputFile, input, fileRate, error))
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        // A rate from the command line replaces the file's, but nothing here resamples. The 44100
        // samples of a one-second file at 44100 Hz are processed and written as 48000 Hz material
        // with --rate 48000, and then last about 0.92 s.
        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : fileRate;
        auto loaded = loadPlugin (bundle, sampleRate, options.blockSize, error);

        if (loaded == nullptr)
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        auto& instance = *loaded->instance;

        // Input and output get the same channel count. A plug-in that takes, say, mono in only
        // with stereo out is refused here instead of being rendered with channels missing.
        if (! matchMainBuses (instance, input.getNumChannels()))
        {
            err << "error: the plug-in does not accept " << input.getNumChannels() << " channel(s) in and out\n";
            return exitFailed;
        }

        if (! applyStateAndAssignments (instance, options, out, err))
            return exitFailed;

        // A file render is an offline bounce, as a host's export runs it, unless asked to
        // play as in real time. JUCE's VST3 hosting passes the mode on in the processing
        // setup and with every block.
        instance.setNonRealtime (options.offline);
        // The latency at this point is ignored; the record below gives the one read after the
        // render.
        prepareAndReadLatency (instance, sampleRate, options.blockSize);

        juce::AudioBuffer<float> output;
        // With the default pacing the blocks follow each other without a stall. The pacing affects
        // only when blocks are processed, and is meant to show whether a plug-in's output depends
        // on it.
        renderBuffer (instance, input, output, options.blockSize, options.pacing);

        // The latency in force at the end of the file, once any report the plug-in made
        // while processing has arrived.
        pumpMessages (100);
        const auto latency = instance.getLatencySamples();

        // Written before the record, so a "render" line in the output means that the file is
        // there.
        if (! writeWav (outputFile, output, sampleRate, error))
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        emit (out, "render", Fields().add ("in", inputFile.getFullPathName()).add ("out", outputFile.getFullPathName()).add ("samples", juce::String (output.getNumSamples())).add ("channels", juce::String (output.getNumChannels())).add ("rate", number (sampleRate)).add ("block", juce::String (options.blockSize)).add ("process", options.offline ? "offline" : "realtime").add ("latency", juce::String (latency)));

        // Reached only once the audio file is written and reported. A failure to save the state
        // therefore changes the exit code but leaves the file in place.
        const bool saved = saveStateIfAsked (instance, options, out, err);
        instance.releaseResources();
        return saved ? exitOk : exitFailed;
    }

    /** The main buses in mono or stereo, the sidechain (the second input) in stereo or
        off, and any further inputs off; false when the plug-in refuses the layout. */
    bool applyLayout (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // A copy of the present layout. Changes to it reach the plug-in only through
        // setBusesLayout at the end, so a refusal further up leaves the instance as it was.
        auto layout = instance.getBusesLayout();
        const bool sidechain = name == "sidechain";

        // A sidechain asked of a plug-in with one input is refused here. Otherwise the loop below
        // would not run and a plain stereo layout would be measured under the wrong name.
        if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty() || (sidechain && layout.inputBuses.size() < 2))
            return false;

        // The name "sidechain" takes the second branch as well: its main buses are stereo.
        const auto main = name == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        layout.getChannelSet (true, 0) = main;
        layout.getChannelSet (false, 0) = main;

        // With three inputs, "sidechain" gives stereo, stereo, off, and "stereo" gives stereo,
        // off, off. Outputs beyond the first are not touched.
        for (int bus = 1; bus < layout.inputBuses.size(); ++bus)
            layout.getChannelSet (true, bus) = sidechain && bus == 1 ? juce::AudioChannelSet::stereo()
                                                                     : juce::AudioChannelSet::disabled();

        return instance.getBusesLayout() == layout || instance.setBusesLayout (layout);
    }

    /** Every automatable parameter but those the command line sets. */
    juce::Array<juce::AudioProcessorParameter*> freeParameters (juce::AudioPluginInstance& instance, const Options& options)
    {
        juce::Array<juce::AudioProcessorParameter*> held, left;

        // Finds the parameters by the same rule as applyStateAndAssignments, the trimmed text
        // before the first "=", and remembers them as pointers. Comparing pointers keeps two
        // parameters of the same name apart, where a comparison of names would hold both back.
        for (const auto& assignment : options.assignments)
            held.add (findParameter (instance, assignment.upToFirstOccurrenceOf ("=", false, false).trim()));

        for (auto* parameter : instance.getParameters())
            if (parameter->isAutomatable() && ! held.contains (parameter))
                left.add (parameter);

        return left;
    }

    // Checks the counting itself before it loads anything, then sets up layout, state and mode,
    // and leaves the playing and counting to countProcessHeapUse. Heap use found in the process
    // calls is a result, not a failure: the exit code stays 0 and the reader of the record has to
    // judge the numbers.
    int runAlloc (const Options& options, juce::OutputStream& out, juce::OutputStream& err)
    {
        if (options.positional.size() != 1)
        {
            err << "usage: velko_host alloc <bundle> [options]\n";
            return exitUsage;
        }

        // Without the host's allocation functions in force for the plug-in's module, its
        // allocations would go uncounted and the report would say nothing.
        if (! heap::seenByLoadedModules())
        {
            err << "error: this host's allocation functions are not exported; a plug-in's would not be counted\n";
            return exitFailed;
        }

        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
        juce::String error;
        auto loaded = loadPlugin (fileArgument (options.positional[0]), sampleRate, options.blockSize, error);

        if (loaded == nullptr)
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        auto& instance = *loaded->instance;

        // Comes before state and preparation, so the buffers the plug-in allocates when it is
        // prepared already fit the layout under test.
        if (! applyLayout (instance, options.layout))
        {
            err << "error: the plug-in does not accept the layout " << options.layout << "\n";
            return exitFailed;
        }

        if (! applyStateAndAssignments (instance, options, out, err))
            return exitFailed;

        // Chosen after the assignments have succeeded, so each name in them is known to be valid.
        // The pointers belong to the instance, which outlives their use. With --automate off the
        // list is empty and no parameter is moved, and the record then says automated=0.
        const auto automated = options.automate ? freeParameters (instance, options)
                                                : juce::Array<juce::AudioProcessorParameter*>();

        // A host's audio callback, not an export.
        instance.setNonRealtime (false);
        prepareAndReadLatency (instance, sampleRate, options.blockSize);
        const auto use = countProcessHeapUse (instance, options.blockSize, allocSeconds, automated);
        // The counts are already in `use` by now, so what the plug-in frees while it releases its
        // resources does not add to them.
        instance.releaseResources();

        emit (out, "alloc", Fields().add ("calls", juce::String (use.calls)).add ("allocations", juce::String ((juce::int64) use.total.allocations)).add ("frees", juce::String ((juce::int64) use.total.frees)).add ("bytes", juce::String ((juce::int64) use.total.bytes)).add ("operatorNews", juce::String ((juce::int64) use.total.operatorNews)).add ("callsUsingHeap", juce::String (use.callsUsingHeap)).add ("firstCall", juce::String (use.firstCallUsingHeap)).add ("firstAllocations", juce::String ((juce::int64) use.firstCallCounts.allocations)).add ("firstFrees", juce::String ((juce::int64) use.firstCallCounts.frees)).add ("mallocCounted", flag (heap::countsMallocFamily())).add ("layout", options.layout).add ("block", juce::String (options.blockSize)).add ("rate", number (sampleRate)).add ("automated", juce::String (automated.size())));
        return exitOk;
    }

    // Unlike the other runners it does not use loadPlugin: runActivatedInstance sets the instance
    // up and calls back into `measure` while it is active. State files and assignments are not
    // applied here, nor is a state saved. A round that fails ends the command, but the records of
    // the rounds before it are already written.
    int runIdle (const Options& options, juce::OutputStream& out, juce::OutputStream& err)
    {
        if (options.positional.size() != 1)
        {
            err << "usage: velko_host idle <bundle> [options]\n";
            return exitUsage;
        }

        const auto bundle = fileArgument (options.positional[0]);
        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;

        for (int round = 1; round <= options.rounds; ++round)
        {
            // Filled in by the callback and read after runActivatedInstance has returned. Declared
            // inside the loop, so no round can report figures left over from the one before.
            double wall = 0.0, process = 0.0;
            juce::String busiest, error;
            WakeUps wakeUps;

            // Takes the counters of threads and process, sleeps, and takes them again; everything
            // reported is a difference between the two readings. The cost of loading and
            // activating the plug-in lies before the first reading and does not enter into it.
            const auto measure = [&] {
                const auto threadsBefore = threadTimes();
                const auto processBefore = processCpuSeconds();
                const auto start = juce::Time::getMillisecondCounterHiRes();

                // The limits of --seconds keep the product between 100 and 600000 ms, which an int
                // holds.
                juce::Thread::sleep (juce::roundToInt (options.idleSeconds * 1000.0));

                // Measured, not taken from the option, because a sleep may last longer than asked
                // on a busy machine, and the percentages would then come out too high.
                wall = (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
                process = processCpuSeconds() - processBefore;
                const auto threadsAfter = threadTimes();
                busiest = busiestThreads (threadsBefore, threadsAfter, wall);
                // This host's thread sleeps throughout, its audio thread wakes once a
                // block: what wakes besides is the plug-in.
                wakeUps = wakeUpsBetween (threadsBefore, threadsAfter, wall, [] (const juce::String&, const ThreadTime& time) {
                    return time.name != hostAudioThreadName;
                });
            };

            // The record can only be written after this call has succeeded, as the figures exist
            // only once the callback has run.
            if (! runActivatedInstance (bundle, sampleRate, options.blockSize, options.idleSilence, measure, error))
            {
                err << "error: " << error << "\n";
                return exitFailed;
            }

            // CPU time as a share of one core: 0.05 s of it over 5 s of wall time gives 1.000.
            // Several busy threads together can exceed 100. This process figure includes the
            // host's audio thread when silence is played, whereas the wake-ups leave it out.
            emit (out, "idle", Fields().add ("round", juce::String (round)).add ("seconds", juce::String (wall, 2)).add ("cpu", juce::String (100.0 * process / wall, 3)).add ("threads", busiest).add ("wakes", juce::String (wakeUps.perSecond, 1)).add ("wakeThreads", wakeUps.busiest).add ("audio", options.idleSilence ? "silence" : "none"));
        }

        return exitOk;
    }

    // Prepares the plug-in, then opens its editor in an EditorSession and runs the script step by
    // step until one fails. Session, instance and message queue have to be wound up in the order
    // below.
    int runEditor (const Options& options, juce::OutputStream& out, juce::OutputStream& err)
    {
        if (options.positional.size() != 1)
        {
            err << "usage: velko_host editor <bundle> [options]\n";
            return exitUsage;
        }

        // Without steps the editor is shown for a second.
        std::vector<EditorStep> steps;
        juce::String error;

        // The default goes through the same parser as a script from the command line, as the text
        // "wait 1000". Parsing comes before loading, so a typing error is reported without
        // starting the plug-in, and as a usage error.
        if (! parseEditorScript (options.steps.isNotEmpty() ? options.steps : "wait " + juce::String (editorShownMs),
                                 steps, error))
        {
            err << "error: " << error << "\n";
            return exitUsage;
        }

        const auto sampleRate = options.sampleRate > 0.0 ? options.sampleRate : 48000.0;
        auto loaded = loadPlugin (fileArgument (options.positional[0]), sampleRate, options.blockSize, error);

        if (loaded == nullptr)
        {
            err << "error: " << error << "\n";
            return exitFailed;
        }

        auto& instance = *loaded->instance;

        if (! applyStateAndAssignments (instance, options, out, err))
            return exitFailed;

        // The editor opens on a prepared instance, as it would in a host that is ready to play.
        prepareAndReadLatency (instance, sampleRate, options.blockSize);
        bool ok = true;

        {
            // The block limits the life of the session: it refers to `loaded` and has to be gone,
            // window and editor included, before the resources are released. Screenshots go to the
            // current folder unless --shots names another.
            const auto shots = options.shotPath.isNotEmpty() ? fileArgument (options.shotPath)
                                                             : juce::File::getCurrentWorkingDirectory();
            EditorSession session (*loaded, sampleRate, options.blockSize, options.displayScale, shots, out, err);
            // These three settings apply to editors opened after the call, so they have to precede
            // open.
            session.keepOpeningSize (options.keepOpeningSize);
            session.setHostBarHeight (options.hostBarHeight);
            session.setWindowPosition (options.windowAt);
            ok = session.open();

            // Stops at the first failed step, since later ones usually build on it; nothing runs
            // at all if the editor did not open. The step has reported its own error by then.
            for (size_t i = 0; ok && i < steps.size(); ++i)
                ok = session.run (steps[i]);
        }

        instance.releaseResources();
        // Gives messages that were queued while the editor closed a chance to run while the
        // instance still exists.
        pumpMessages (20);

        // The condition is the whole of `ok && saveStateIfAsked (...)`. A failed script thus skips
        // the saving and leaves no state file from a half-finished run, while after a good one the
        // file holds what the steps changed in the editor.
        return ok && saveStateIfAsked (instance, options, out, err) ? exitOk : exitFailed;
    }
} // namespace

// Joins the record's name and its fields with tabs: a record "latency" with samples 64 and rate
// 48000 has three tab-separated parts, latency, samples=64 and rate=48000. A value may contain
// "=", because the reader splits at the first one, but a key must not.
juce::String reportLine (const juce::String& record, const juce::StringPairArray& fields)
{
    auto line = flat (record);

    for (const auto& key : fields.getAllKeys())
        line << "\t" << flat (key) << "=" << flat (fields[key]);

    return line;
}

// Flushes after each record, so a program reading through a pipe gets the line at once, and the
// lines written so far are not lost if the plug-in later takes the process down.
void writeReport (juce::OutputStream& out, const juce::String& record, const juce::StringPairArray& fields)
{
    out << reportLine (record, fields) << "\n";
    out.flush();
}

// The counterpart of reportLine: returns the record's name and puts the fields into `fields`,
// where they join or replace entries already there, since nothing is cleared. Returns an empty
// name for an empty line and then leaves `fields` alone. Blanks that flat put in place of tabs or
// line ends stay blanks.
juce::String parseReportLine (const juce::String& line, juce::StringPairArray& fields)
{
    // Takes off the line end, with or without a carriage return. The empty last argument switches
    // off JUCE's handling of quotes, so a quotation mark in a value is an ordinary character and
    // cannot hide a tab.
    auto parts = juce::StringArray::fromTokens (line.trimCharactersAtEnd ("\r\n"), "\t", {});

    if (parts.isEmpty())
        return {};

    // Starts at 1 because the first part is the record's name. "text=a=b" gives the key "text"
    // with the value "a=b"; a part without "=" becomes a key with an empty value.
    for (int i = 1; i < parts.size(); ++i)
        fields.set (parts[i].upToFirstOccurrenceOf ("=", false, false),
                    parts[i].fromFirstOccurrenceOf ("=", false, false));

    return parts[0];
}

// The text is plain literals and takes nothing from the code. Limits, defaults, option names and
// the fields of the records are written out again here, so a change in parseOptions, in the
// defaults of Options or in an emit call needs the same change in this text.
juce::String helpText()
{
    return "velko_host: a command-line VST3 host for testing plug-ins.\n"
           "\n"
           "usage:\n"
           "  velko_host info <bundle> [options]\n"
           "      Loads the bundle and prints what a host sees: the plug-in's description, the\n"
           "      factory's classes (class ids, sub-categories, SDK version), the buses and\n"
           "      whether the plug-in accepts its second input (sidechain) enabled in stereo, the\n"
           "      programs, every parameter, and the latency and tail after preparing and\n"
           "      playing 0.25 s of silence.\n"
           "  velko_host render <bundle> <in.wav> <out.wav> [options]\n"
           "      Processes in.wav through the plug-in (main buses set to the file's channel\n"
           "      count) and writes out.wav as 32-bit float at the same length. The host's\n"
           "      transport plays from sample 0 on. The output is not shifted by the plug-in's\n"
           "      latency; the latency in force at the end is printed.\n"
           "  velko_host alloc <bundle> [options]\n"
           "      Plays a test programme through the plug-in in real-time mode on a processing\n"
           "      thread of its own, in blocks of --block samples, for a second and at least 64\n"
           "      blocks, and counts the heap allocations and frees made on that thread inside\n"
           "      every process call: operator new and delete and, outside sanitizer builds,\n"
           "      malloc and its family. The host exports its own allocation functions, so the\n"
           "      plug-in's calls are counted too. Counting starts with the first call after a\n"
           "      preparation (the host plays one block and prepares the plug-in again first:\n"
           "      JUCE 7.0.5's hosting allocates in its own first call).\n"
           "  velko_host editor <bundle> [options]\n"
           "      Prepares the plug-in, opens its editor in a window at the top left of the\n"
           "      screen (or at --window-at), prints its size, runs the steps of --steps (by\n"
           "      default it waits one second) and closes it. Needs an X display (see\n"
           "      scripts/xvfb-run.sh) and, for pointer steps, xdotool. Steps, separated by\n"
           "      ';' (x and y in the editor's pixels from its top-left corner):\n"
           "        wait <ms>           run the message loop\n"
           "        play on|off         play a test programme (pink noise, a beat, a tone) through\n"
           "                            the plug-in in real time, or silence with the transport\n"
           "                            stopped; blocks keep coming once playing has started\n"
           "        shot <name>         screenshot of the editor to <shots>/<name>.png (name:\n"
           "                            letters, digits, _ and -)\n"
           "        size <w> <h>        resize the editor's view as a host's window edge does\n"
           "        move <x> <y>        move the real pointer there (xdotool)\n"
           "        down | up           press or release the left button (xdotool)\n"
           "        click <x> <y>       move, press and release\n"
           "        key <name>          press and release a key (xdotool's names: Down, Return,\n"
           "                            ctrl+z) in whatever window has the keyboard\n"
           "        param <name>        print the parameter's value as the host reads it\n"
           "        gestures            print the edit gestures the plug-in began and ended\n"
           "        close | open        close the editor's window now (the editor goes once the\n"
           "                            messages its last resizes queued have run), or open it again\n"
           "        cycle <n>           open and close the editor n times; print the resident\n"
           "                            memory after a first opening and after the n\n"
           "        cpu <seconds>       measure the process's CPU time over that time: the\n"
           "                            editor's share (all threads but the audio thread), the\n"
           "                            main thread's and the audio thread's, in % of one core,\n"
           "                            and the heap blocks allocated a second (the whole\n"
           "                            process, in MB, of 1 MiB or more, on the main thread),\n"
           "                            and the main thread's CPU time of the messages that took\n"
           "                            0.5 ms or more of it (a paint, a round of frames)\n"
           "        wakes <seconds>     count how often threads wake (voluntary context switches)\n"
           "                            over that time, a second: the plug-in's threads (those\n"
           "                            that came with it) and the process's, the audio thread\n"
           "                            apart, with the threads that woke most\n"
           "        hide | show         unmap the host's window with the editor open in it, as\n"
           "                            hosts hide a plug-in's window, or map it again\n"
           "        paints <seconds>    count the images all clients put on the display over\n"
           "                            that time (X RECORD), shown or not\n"
           "        automate <n> <name> the host moves the parameter n times a second (1..1000),\n"
           "                            up and down between 20 % and 80 % of its range every\n"
           "                            3 s, from its message thread, as an automation lane;\n"
           "                            automate off stops it and reports what it sent\n"
           "        exitonxerror        from here on an X error on any of the process's display\n"
           "                            connections, the plug-in's too, prints it and exits with\n"
           "                            code 1, as a GTK host's X error handler does\n"
           "        focusrace <n>       n times, tell the plug-in's window through XEmbed that it\n"
           "                            gains and loses the focus, while windows of the host take\n"
           "                            the focus and are destroyed again on another connection;\n"
           "                            print the X errors the server sent any client meanwhile\n"
           "        at <x> <y>          move the host's window there, as a user drags it\n"
           "        where               print where the host's window is on the screen, as the\n"
           "                            X server tells\n"
           "        bar <pixels>        the host's bar above the view (--host-bar) takes that\n"
           "                            height, 0..2000, as a host that docks the view in a larger\n"
           "                            window of its own\n"
           "        noticed             run the message loop until the editor has noticed whether\n"
           "                            its window shows, as the host last hid or showed it, at\n"
           "                            most 30 s (then fail); print what the plug-in's module\n"
           "                            counts of its editors' windows (velkoEditorPlacement)\n"
           "        settled             the same, until the editor has also done placing its\n"
           "                            window: the room the host's window takes around it\n"
           "                            measured (or given up on), no check of the window's\n"
           "                            place on the screen under way\n"
           "        sized <w> <h>       run the message loop until the editor has that size, at\n"
           "                            most 30 s; print the size it has then\n"
           "        drawn <x> <y> <rrggbb> <tolerance>\n"
           "                            run it until the editor's pixel there is within the\n"
           "                            tolerance (0..255) of that colour (hex) in each channel,\n"
           "                            at most 30 s, as a picture its threads render appears;\n"
           "                            print the colour it has then\n"
           "        shared <kB>         run it until the process's resident shared memory (the X\n"
           "                            shared-memory images the windows, the host's and the\n"
           "                            plug-in's, are painted through) is at most that many\n"
           "                            kilobytes, at most 30 s; print how much it is then\n"
           "  velko_host idle <bundle> [options]\n"
           "      Loads the bundle's module as a plain VST3 host does (no hosting library, whose\n"
           "      own timers would hide the plug-in's cost), sets up and activates an instance\n"
           "      (a JUCE plug-in prepares to play there) and leaves it alone for --seconds: no\n"
           "      editor, no audio (or silence, --audio), this host's thread asleep. Prints the\n"
           "      whole process's CPU time over that time and how often its threads woke,\n"
           "      then deactivates and releases the instance and unloads the module; --rounds\n"
           "      repeats all of it.\n"
           "  velko_host --help\n"
           "\n"
           "options:\n"
           "  --set \"Name=value\"   set the parameter of that name (repeatable, applied in order);\n"
           "                       value is a text the plug-in parses (\"-30 dB\", \"Linear\", \"On\")\n"
           "                       or a normalised value 0..1 with the suffix n (\"0.25n\")\n"
           "  --load-state <file>  restore a state saved by --save-state (applied before --set)\n"
           "  --save-state <file>  save the plug-in's state after everything else\n"
           "  --rate <Hz>          sample rate (info, editor, alloc, idle: 48000; render: the file's rate)\n"
           "  --block <samples>    maximum block size, 1..65536 (default 512)\n"
           "  --process <mode>     render: the VST3 process mode, offline (default, as a host's\n"
           "                       export) or realtime\n"
           "  --pause <ms>         render: stall this long between blocks, 0..10000 (default 0),\n"
           "                       as a busy machine pauses a render\n"
           "  --pause-every <n>    render: stall after every n blocks only (default 1)\n"
           "  --layout <layout>    alloc: mono, stereo (default) or sidechain (stereo with the\n"
           "                       second input in stereo)\n"
           "  --automate on|off    alloc: before every other block, one to three of the\n"
           "                       automatable parameters that --set leaves free take random\n"
           "                       values (default off)\n"
           "  --steps \"<steps>\"   editor: the steps to run (see above)\n"
           "  --shots <folder>     editor: where screenshots go (default: the current folder)\n"
           "  --scale <factor>     editor: the display scale handed to the view, 1..4 (default 1;\n"
           "                       2 is a HiDPI display)\n"
           "  --window <mode>      editor: how the host's window takes the sizes the plug-in\n"
           "                       asks for: follow (default), or keep-opening-size: never\n"
           "                       smaller than the size the editor opened at, a smaller size\n"
           "                       answered a moment later with that one (as Ardour 7 answers\n"
           "                       a resizable view)\n"
           "  --host-bar <pixels>  editor: the host's window has a bar of that height above the\n"
           "                       plug-in's view, as a host's toolbar, 0..2000 (default 0)\n"
           "  --window-at <x>,<y>  editor: where the host's window opens, its top-left corner in\n"
           "                       the screen's pixels (default 0,0); past the screen's edge as\n"
           "                       Ardour 7 reopens a plug-in window after a session reload\n"
           "  --seconds <s>        idle: how long each instance is left alone, 0.1..600 (default 5)\n"
           "  --rounds <n>         idle: instances loaded, left alone and unloaded in turn (default 1)\n"
           "  --audio <audio>      idle: none (default), or silence: blocks of silence processed in\n"
           "                       real time on an audio thread of this host's meanwhile, as a\n"
           "                       host does with its transport stopped\n"
           "\n"
           "output: one record per line, the record name, then tab-separated key=value fields:\n"
           "  plugin     name vendor version category format uid\n"
           "  factory    vendor url email\n"
           "  class      kind id name subCategories vendor version sdk\n"
           "  bus        direction index name default channels enabled\n"
           "  sidechain  bus accepted\n"
           "  program    index name\n"
           "  parameter  index id name group value text default defaultText min max steps label automatable\n"
           "             (value and default are normalised; min and max are the texts at 0 and 1;\n"
           "              group is the group path joined by |; steps is 0 for continuous parameters)\n"
           "  latency    samples rate block\n"
           "  tail       seconds\n"
           "  set        name value text\n"
           "  state      loaded | saved\n"
           "  render     in out samples channels rate block process latency\n"
           "  alloc      calls allocations frees bytes operatorNews callsUsingHeap firstCall\n"
           "             firstAllocations firstFrees mallocCounted layout block rate automated\n"
           "             (totals over all process calls; firstCall is the index of the first\n"
           "              call that used the heap, -1 for none, with its allocations and frees)\n"
           "  editor     width height shown\n"
           "  play       playing\n"
           "  shot       name file width height\n"
           "  size       asked got window (sizes as <w>x<h>)\n"
           "  param      name value text\n"
           "  gestures   begins ends open\n"
           "  closed\n"
           "  automate   changes perSecond\n"
           "  cycle      count rssBeforeKb rssAfterKb\n"
           "  cpu        seconds editor mainThread audio threads allocs allocMB largeAllocs mainAllocs\n"
           "             busyMessages messageMsMedian messageMsMax scale size\n"
           "             (threads: the busiest threads as name:percent)\n"
           "  wakes      seconds plugin pluginThreads process threads size\n"
           "             (plugin, process: wake-ups a second of the plug-in's threads and of all\n"
           "              but the audio thread; pluginThreads, threads: those that woke most\n"
           "              as name:perSecond)\n"
           "  hidden | shown\n"
           "  idle       round seconds cpu threads wakes wakeThreads audio\n"
           "             (cpu: the whole process's CPU time over the wall time, in % of one core;\n"
           "              threads: the busiest threads as name:percent; wakes: the wake-ups a\n"
           "              second of all threads but the audio thread; wakeThreads: the threads\n"
           "              that woke most as name:perSecond)\n"
           "  paints     seconds images\n"
           "  exitonxerror\n"
           "  focusrace  rounds stacks errors\n"
           "  where      x y width height screen (the host's window, border included; the\n"
           "             screen as <w>x<h>)\n"
           "  sized      asked got ms (sizes as <w>x<h>; ms: how long it waited)\n"
           "  drawn      x y colour ms (colour as rrggbb)\n"
           "  shared     kb ms (kb: the resident shared memory; ms: how long it waited)\n"
           "  noticed | settled\n"
           "             hidden measuring checking hides shows measured checks moves size ms\n"
           "             (hidden, measuring, checking: the editors that are seen hidden,\n"
           "              measuring the room around them, checking their place; hides, shows:\n"
           "              the times an editor noticed its window hidden and shown again;\n"
           "              measured: rooms measured; checks: checks of a place that ended;\n"
           "              moves: windows they moved; all in the module's life so far;\n"
           "              size: the editor's as <w>x<h>; ms: how long it waited)\n"
           "Errors go to stderr. Exit code: 0 success, 1 failure, 2 usage error.\n";
}

// The entry point for a whole command line, without the program's name: the first word is the
// command. Results and errors go to the two streams passed in, and the exit code is returned, so
// the caller decides what to do with them.
int runCommandLine (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err)
{
    if (args.isEmpty())
    {
        // Called with nothing, the program shows its help as an error, on `err` and with the usage
        // code, so a script that lost its arguments does not take the text for a result. Help that
        // was asked for goes to `out` with code 0.
        err << helpText();
        return exitUsage;
    }

    const auto command = args[0];

    // Recognised only as the first word. After a command, "--help" is treated as an option like
    // the others and refused.
    if (command == "--help" || command == "-h" || command == "help")
    {
        out << helpText();
        return exitOk;
    }

    Options options;
    juce::String error;

    // Starts at 1 to leave out the command. The options are checked before the command's name, so
    // a wrong option is reported first when both are wrong.
    if (! parseOptions (args, 1, options, error))
    {
        err << "error: " << error << "\n";
        return exitUsage;
    }

    if (command == "info")
        return runInfo (options, out, err);
    if (command == "render")
        return runRender (options, out, err);
    if (command == "editor")
        return runEditor (options, out, err);
    if (command == "alloc")
        return runAlloc (options, out, err);
    if (command == "idle")
        return runIdle (options, out, err);

    // Reached when no name above matched; the comparison is exact, so "Info" ends here too.
    err << "error: unknown command " << command << " (see velko_host --help)\n";
    return exitUsage;
}

} // namespace velko::host
