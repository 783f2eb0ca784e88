/*
 * Drives one VST3 effect from a command-line style host on Linux: loads it, describes its buses
 * and parameters, sets and stores its state, renders audio through it and measures what its
 * threads and process calls cost. Whatever the plug-in reports asynchronously reaches JUCE only
 * while pumpMessages runs, so most functions pump after acting on the instance or before reading
 * from it. Layout probing comes before preparation; rendering, settling and heap counting need a
 * prepared instance. The thread figures come from two snapshots of threadTimes, which the caller
 * takes and passes back for comparison.
 */
#include "tools/VelkoHost.h"
#include "tools/TestProgramme.h"
#include "tools/Vst3Factory.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <thread>

namespace juce
{
// JUCE's own dispatcher of one round of pending messages (the one its Linux plug-in message
// thread uses as well). JUCE 7 offers no public way to run the loop for a while without
// modal loops, which this build leaves off.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velko::host
{

void pumpMessages (int milliseconds)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // The deadline is checked only between dispatches, so a slow message handler can make the call
    // last longer than asked.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    // The body runs before the time is tested, so even 0 milliseconds gives one dispatch.
    do
    {
        // Sleeps only when nothing was pending: a backlog is worked off without pauses, while an
        // idle loop costs hardly any CPU time.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

double processCpuSeconds()
{
    timespec now {};
    // This clock adds up all threads, so two threads busy for one second give 2.0. A reading of 3
    // s and 250000000 ns comes back as 3.25.
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

std::map<juce::String, ThreadTime> threadTimes()
{
    std::map<juce::String, ThreadTime> times;

    // Linux keeps one directory per thread here, named by the thread's id.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // schedstat's first field is the time the thread has run, in nanoseconds:
        // exact, where stat's times are sampled at the kernel's ticks.
        const auto schedstat = task.getChildFile ("schedstat").loadFileAsString();
        // A thread can end between the listing and this read. Its file then gives no text, and the
        // thread is left out rather than entered with zero times.
        if (schedstat.isEmpty())
            continue;

        ThreadTime time;
        // The kernel ends the name with a newline, which trim removes.
        time.name = task.getChildFile ("comm").loadFileAsString().trim();
        // The text up to the first space is parsed as a 64-bit integer: "1500000000 2000 30" gives
        // 1.5 seconds.
        time.seconds = 1.0e-9 * (double) schedstat.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();

        // Matching from the start of the line matters: status also has a
        // "nonvoluntary_ctxt_switches:" line, which contains the same words but counts
        // preemptions, not sleeps.
        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                time.wakeUps = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        // Keyed by id, since several threads may carry the same name.
        times[task.getFileName()] = time;
    }

    return times;
}

namespace
{
    /** What each thread used between two readings (`amount` of the later reading less the
        earlier's, or all of it for a thread that came meanwhile), for the threads `counted`
        takes, largest first; nothing for a thread that used none. */
    template <typename Amount, typename Counted>
    std::vector<std::pair<double, juce::String>> usedBetween (const std::map<juce::String, ThreadTime>& before,
                                                              const std::map<juce::String, ThreadTime>& after,
                                                              Amount&& amount, Counted&& counted)
    {
        std::vector<std::pair<double, juce::String>> used;

        // Walks the later reading only, so a thread that ended before it does not appear, whatever
        // it used in between.
        for (const auto& [id, time] : after)
        {
            if (! counted (id, time))
                continue;

            const auto earlier = before.find (id);
            // A thread at 1.5 before and 1.8 after counts 0.3; one missing from the earlier
            // reading counts its full 1.8.
            const auto value = amount (time) - (earlier != before.end() ? amount (earlier->second) : 0.0);
            if (value > 0.0)
                used.emplace_back (value, time.name);
        }

        // Descending order is what lets firstFour take the busiest from the front. Threads with
        // equal figures come in no fixed order.
        std::sort (used.begin(), used.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
        return used;
    }

    /** The first four as "name:figure", joined by commas. */
    juce::String firstFour (const std::vector<std::pair<double, juce::String>>& used, double scale, int decimals)
    {
        juce::StringArray parts;
        // Spaces, colons and commas in a name become underscores, because colon and comma separate
        // the fields of the result: "Host audio" at 12.5 becomes "Host_audio:12.50" with two
        // decimals.
        for (size_t i = 0; i < std::min<size_t> (used.size(), 4); ++i)
            parts.add (used[i].second.replaceCharacters (" :,", "___") + ":" + juce::String (scale * used[i].first, decimals));

        return parts.joinIntoString (",");
    }
} // namespace

juce::String busiestThreads (const std::map<juce::String, ThreadTime>& before,
                             const std::map<juce::String, ThreadTime>& after, double wallSeconds)
{
    const auto used = usedBetween (
        before, after, [] (const ThreadTime& time) { return time.seconds; }, [] (const auto&, const auto&) { return true; });
    // The scale turns seconds into percent of one core: 0.5 s of CPU time over 2 s of wall time is
    // 0.5 * 50 = 25.00. wallSeconds must be above zero.
    return firstFour (used, 100.0 / wallSeconds, 2);
}

WakeUps wakeUpsBetween (const std::map<juce::String, ThreadTime>& before,
                        const std::map<juce::String, ThreadTime>& after, double wallSeconds,
                        const std::function<bool (const juce::String& id, const ThreadTime&)>& counted)
{
    const auto woken = usedBetween (
        before, after, [] (const ThreadTime& time) { return (double) time.wakeUps; }, counted);

    WakeUps wakeUps;
    // Sums every counted thread, not just the four named below: 30 and 10 wake-ups over 2 seconds
    // make 20 a second.
    for (const auto& thread : woken)
        wakeUps.perSecond += thread.first / wallSeconds;

    wakeUps.busiest = firstFour (woken, 1.0 / wallSeconds, 1);
    return wakeUps;
}

std::unique_ptr<LoadedPlugin> loadPlugin (const juce::File& bundleToLoad, double sampleRate, int blockSize,
                                          juce::String& error)
{
    const auto bundle = normalisedFile (bundleToLoad);

    // A VST3 bundle is a directory on Linux, so a bare shared library is turned down here with a
    // clear reason.
    if (! bundle.isDirectory())
    {
        error = "not a VST3 bundle: " + bundle.getFullPathName();
        return {};
    }

    // The host's threads are those there before the plug-in comes. Its JUCE's timer thread
    // is started first (a first timer starts it through a message): every thread that
    // comes from here on is the plug-in's.
    {
        // Does nothing but stop itself on its first tick; starting it is what matters. It is a
        // local, so the pumping must happen inside this scope.
        struct Once : juce::Timer
        {
            void timerCallback() override { stopTimer(); }
        } once;
        once.startTimer (1);
        pumpMessages (5);
    }

    // Taken before the format looks into the bundle, since that step can already load the
    // plug-in's library and start its threads.
    std::set<juce::String> threadsBeforeLoading;
    for (const auto& thread : threadTimes())
        threadsBeforeLoading.insert (thread.first);

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in class found in " + bundle.getFullPathName();
        return {};
    }

    auto loaded = std::make_unique<LoadedPlugin>();
    loaded->hostThreads = threadsBeforeLoading;
    // Copied, because the array owns the descriptions and goes away when this function returns.
    // Further classes in the bundle are ignored.
    loaded->description = *types.getFirst();
    loaded->instance = format.createInstanceFromDescription (loaded->description, sampleRate, blockSize, error);

    if (loaded->instance == nullptr)
    {
        // A reason given by the format is kept; the general text only fills in when it gave none.
        if (error.isEmpty())
            error = "the plug-in could not be instantiated";

        return {};
    }

    // Let the controller's initial messages arrive before anyone reads values.
    pumpMessages (20);
    return loaded;
}

std::vector<BusInfo> describeBuses (juce::AudioPluginInstance& instance)
{
    std::vector<BusInfo> buses;

    // Inputs are listed before outputs, and the index starts again at 0 for each direction, so a
    // bus is identified by isInput and index together.
    for (const bool isInput : { true, false })
    {
        for (int i = 0; i < instance.getBusCount (isInput); ++i)
        {
            const auto* bus = instance.getBus (isInput, i);
            BusInfo info;
            info.isInput = isInput;
            info.index = i;
            info.name = bus->getName();
            // The default layout is described, not the current one, so a bus that is switched off
            // still shows the channels it would have; `enabled` tells its present state.
            info.defaultLayout = bus->getDefaultLayout().getDescription();
            info.defaultChannels = bus->getDefaultLayout().size();
            info.enabled = bus->isEnabled();
            buses.push_back (info);
        }
    }

    return buses;
}

bool probeSidechain (juce::AudioPluginInstance& instance)
{
    // Index 1 is the second input bus, so the accesses below need at least two.
    if (instance.getBusCount (true) < 2)
        return false;

    const auto previous = instance.getBusesLayout();
    // A copy is changed, so that `previous` stays as it was for the restore.
    auto request = previous;
    request.getChannelSet (true, 1) = juce::AudioChannelSet::stereo();

    // Acceptance alone is not enough: the layout is read back, so a plug-in that agrees but leaves
    // the bus off or in another format counts as refusing.
    const bool accepted = instance.setBusesLayout (request)
                          && instance.getBus (true, 1)->isEnabled()
                          && instance.getChannelLayoutOfBus (true, 1) == juce::AudioChannelSet::stereo();

    // Runs after a refusal as well, in case the attempt changed part of the layout.
    instance.setBusesLayout (previous);
    return accepted;
}

namespace
{
    void collectGroups (const juce::AudioProcessorParameterGroup& group, const juce::String& path,
                        std::map<const juce::AudioProcessorParameter*, juce::String>& groupOf)
    {
        // A node holds either a parameter or a subgroup; subgroups are followed recursively with
        // their path extended.
        for (const auto* node : group)
        {
            if (const auto* parameter = node->getParameter())
            {
                groupOf[parameter] = path;
            }
            else if (const auto* child = node->getGroup())
            {
                // The root's own name never enters the path, since the walk starts with an empty
                // one: "Filter" inside "Band 1" becomes "Band 1|Filter".
                const auto childPath = path.isEmpty() ? child->getName() : path + "|" + child->getName();
                collectGroups (*child, childPath, groupOf);
            }
        }
    }

    juce::String idOf (const juce::AudioProcessorParameter& parameter)
    {
        // Hosted parameters carry the plug-in's own id; any other kind falls back to its position
        // in the list.
        if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
            return hosted->getParameterID();

        return juce::String (parameter.getParameterIndex());
    }
} // namespace

std::vector<ParameterInfo> describeParameters (juce::AudioPluginInstance& instance)
{
    std::map<const juce::AudioProcessorParameter*, juce::String> groupOf;
    // Builds the lookup from parameter to group path once, before the loop that reads it.
    collectGroups (instance.getParameterTree(), {}, groupOf);

    std::vector<ParameterInfo> parameters;
    constexpr int textLength = 1024;

    for (auto* parameter : instance.getParameters())
    {
        ParameterInfo info;
        info.index = parameter->getParameterIndex();
        info.id = idOf (*parameter);
        info.name = parameter->getName (textLength);
        // A parameter the tree does not hold gets an empty path, because operator[] inserts one
        // for an unknown key.
        info.group = groupOf[parameter];
        info.value = parameter->getValue();
        // The texts for the current, default, lowest and highest value are asked for by value, so
        // describing a parameter never changes it.
        info.text = parameter->getText (info.value, textLength);
        info.defaultValue = parameter->getDefaultValue();
        info.defaultText = parameter->getText (info.defaultValue, textLength);
        info.minText = parameter->getText (0.0f, textLength);
        info.maxText = parameter->getText (1.0f, textLength);
        // JUCE counts positions and VST3 counts the steps between them: an on/off switch has 2
        // positions, hence 1 step.
        info.steps = parameter->isDiscrete() ? parameter->getNumSteps() - 1 : 0;
        info.label = parameter->getLabel();
        info.automatable = parameter->isAutomatable();
        parameters.push_back (info);
    }

    return parameters;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The exact pass covers all parameters before case is ignored, so "gain" finds "gain" even
    // when "Gain" stands earlier. Among equal names the first wins.
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024).equalsIgnoreCase (name))
            return parameter;

    return nullptr;
}

bool applyAssignment (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error)
{
    if (! assignment.contains ("="))
    {
        error = "expected Name=value: " + assignment;
        return false;
    }

    // Splits at the first "=", so a value may contain further ones: "Mode=a=b" gives the name
    // "Mode" and the value "a=b".
    const auto name = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    auto* parameter = findParameter (instance, name);

    if (parameter == nullptr)
    {
        error = "no parameter named \"" + name + "\"";
        return false;
    }

    float normalised = 0.0f;
    const auto number = value.dropLastCharacters (1).trim();

    // The trailing "n" alone does not decide, as "On" ends in it too: what is left, "O", is no
    // number, so it goes to the plug-in as text. "0.25n" leaves "0.25" and is taken as normalised.
    if (value.endsWithChar ('n') && number.isNotEmpty() && number.containsOnly ("0123456789.+-eE"))
    {
        normalised = number.getFloatValue();

        // Written as a negated range test so that a NaN would be refused as well.
        if (! (normalised >= 0.0f && normalised <= 1.0f))
        {
            error = "normalised value out of 0..1: " + value;
            return false;
        }
    }
    else
    {
        // The plug-in interprets the text, and its answer is clamped to 0..1 instead of being
        // refused, unlike an explicit normalised value.
        normalised = juce::jlimit (0.0f, 1.0f, parameter->getValueForText (value));
    }

    parameter->setValueNotifyingHost (normalised);
    return true;
}

int prepareAndReadLatency (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.prepareToPlay (sampleRate, blockSize);

    // A latency the plug-in reports while it prepares, or just after, reaches a JUCE host
    // through restartComponent and an asynchronous update: read it only after those arrived.
    pumpMessages (100);
    return instance.getLatencySamples();
}

int settleAndReadLatency (juce::AudioPluginInstance& instance, int blockSize, double seconds)
{
    // The rate comes from the preparation, so the instance must be prepared first. Half a second
    // at 48000 Hz is 24000 samples.
    const auto numSamples = juce::roundToInt (seconds * instance.getSampleRate());
    // A plug-in without inputs still gets a one-channel buffer, whose length tells renderBuffer
    // how long to run; the channel itself is not fed in.
    juce::AudioBuffer<float> silence (juce::jmax (1, instance.getTotalNumInputChannels()), numSamples), output;
    // A new AudioBuffer holds undefined samples until it is cleared.
    silence.clear();
    renderBuffer (instance, silence, output, blockSize);

    pumpMessages (100);
    return instance.getLatencySamples();
}

bool saveState (juce::AudioPluginInstance& instance, const juce::File& file, juce::String& error)
{
    // Parameter changes travel to the plug-in's controller on a timer: deliver them first.
    pumpMessages (50);

    juce::MemoryBlock state;
    instance.getStateInformation (state);

    // Checked before the file is touched, so an empty state does not replace an earlier saved one.
    if (state.isEmpty())
    {
        error = "the plug-in returned an empty state";
        return false;
    }

    if (! file.replaceWithData (state.getData(), state.getSize()))
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    return true;
}

bool loadState (juce::AudioPluginInstance& instance, const juce::File& file, juce::String& error)
{
    juce::MemoryBlock state;

    // The tests run in order, and an empty file counts as unreadable, so the plug-in is never
    // handed an empty state.
    if (! file.existsAsFile() || ! file.loadFileAsData (state) || state.isEmpty())
    {
        error = "cannot read state from " + file.getFullPathName();
        return false;
    }

    // This call returns nothing, so true from loadState means the state was read and handed over,
    // not that the plug-in accepted it.
    instance.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);
    return true;
}

namespace
{
    /** A transport that plays on, at the position of the block being rendered. */
    struct RenderTransport final : public juce::AudioPlayHead
    {
        // The plug-in may ask during processBlock; the answer stays the same for the whole block,
        // because the position moves only between blocks. Sample 24000 at 48000 Hz is 0.5 seconds.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (samplePosition);
            info.setTimeInSeconds ((double) samplePosition / sampleRate);
            return info;
        }

        double sampleRate = 48000.0;
        juce::int64 samplePosition = 0;
    };

    /** Hands the instance a play head for a scope and takes it back. */
    struct ScopedPlayHead
    {
        // Keeps a reference and a raw pointer, so processor and play head must outlive it. Callers
        // declare the transport first, so it is destroyed last.
        ScopedPlayHead (juce::AudioProcessor& p, juce::AudioPlayHead* playHead)
            : processor (p), previous (p.getPlayHead())
        {
            processor.setPlayHead (playHead);
        }

        ~ScopedPlayHead() { processor.setPlayHead (previous); }

        juce::AudioProcessor& processor;
        juce::AudioPlayHead* previous;
    };
} // namespace

void renderBuffer (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                   juce::AudioBuffer<float>& output, int blockSize, RenderPacing pacing)
{
    const int numSamples = input.getNumSamples();
    const int inputs = juce::jmin (input.getNumChannels(), instance.getTotalNumInputChannels());
    // Only the main bus is returned, though the plug-in renders all its outputs.
    const int mainOutputs = instance.getMainBusNumOutputChannels();
    // JUCE processes in place, so one buffer must hold the larger side: stereo main plus stereo
    // sidechain in and stereo out needs 4 channels, of which the first 2 are copied out.
    const int bufferChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());

    juce::AudioBuffer<float> block (bufferChannels, blockSize);
    juce::MidiBuffer midi;
    output.setSize (mainOutputs, numSamples);

    RenderTransport transport;
    transport.sampleRate = instance.getSampleRate() > 0.0 ? instance.getSampleRate() : 48000.0;
    const ScopedPlayHead usingTransport (instance, &transport);
    // Keeps the modulo below from dividing by zero.
    const int pauseEvery = juce::jmax (1, pacing.pauseEveryBlocks);

    for (int start = 0, blockIndex = 0; start < numSamples; start += blockSize, ++blockIndex)
    {
        // Pauses fall between blocks, never before the first: with pauseEvery 4 they come before
        // blocks 4, 8 and so on. The transport does not notice them.
        if (pacing.pauseMs > 0 && blockIndex > 0 && blockIndex % pauseEvery == 0)
            juce::Thread::sleep (pacing.pauseMs);

        transport.samplePosition = start;
        // The last block may be shorter: 1000 samples in blocks of 512 make 512 and 488.
        const int length = juce::jmin (blockSize, numSamples - start);
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), bufferChannels, length);
        // The view shares the memory of `block`, which still holds the previous output. Without
        // clearing, channels that get no input would feed that output back in.
        view.clear();

        for (int channel = 0; channel < inputs; ++channel)
            view.copyFrom (channel, 0, input, channel, start, length);

        instance.processBlock (view, midi);
        // Drops events the plug-in sent out, which would otherwise come back as its input in the
        // next block.
        midi.clear();

        for (int channel = 0; channel < mainOutputs; ++channel)
            output.copyFrom (channel, start, view, channel, 0, length);
    }
}

ProcessHeapUse countProcessHeapUse (juce::AudioPluginInstance& instance, int blockSize, double seconds,
                                    const juce::Array<juce::AudioProcessorParameter*>& automated)
{
    constexpr int fewestCalls = 64;
    const auto sampleRate = instance.getSampleRate() > 0.0 ? instance.getSampleRate() : 48000.0;
    // Rounds up to whole blocks: 1 second at 48000 Hz in blocks of 512 is 93.75, so 94 calls,
    // while 0.1 second gives 10 and is raised to 64.
    const int calls = juce::jmax (fewestCalls, (int) std::ceil (seconds * sampleRate / blockSize));
    const int inputs = instance.getTotalNumInputChannels();

    // All that the processing thread uses is made here, so that it allocates nothing
    // of its own between the calls it counts.
    juce::AudioBuffer<float> buffer (juce::jmax (inputs, instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    TestProgramme programme (sampleRate);
    RenderTransport transport;
    transport.sampleRate = sampleRate;
    const ScopedPlayHead usingTransport (instance, &transport);

    // JUCE 7.0.5's hosting sizes its lists of the buses' channel pointers in the first
    // process call after it prepares (the host's allocations, not the plug-in's) and
    // keeps them when the same layout is prepared again. So one block goes through here,
    // on the message thread, and the plug-in is prepared anew: the processing thread
    // counts from the first call of that preparation on.
    instance.processBlock (buffer, midi);
    midi.clear();
    // Released first, so that preparing again with unchanged settings starts from an inactive
    // plug-in.
    instance.releaseResources();
    instance.prepareToPlay (sampleRate, blockSize);
    pumpMessages (20);

    // Written by the processing thread alone while it runs, and read here only after the join, so
    // it needs no lock.
    ProcessHeapUse use;
    std::atomic<bool> finished { false };

    // Captures everything by reference, which holds because this function joins the thread before
    // its locals go away.
    std::thread processing ([&] {
        // A fixed seed repeats the same automation in every run, so counts can be compared.
        juce::Random random (0x6b617672);

        for (int call = 0; call < calls; ++call)
        {
            // The programme fills only the input channels; clearing also removes the last output
            // from any channels beyond them.
            buffer.clear();
            programme.fill (buffer, inputs, blockSize);

            // Acts before calls 2, 4, 6 and so on. nextInt (3) gives 0 to 2, so `changes` starts
            // at 1 to 3 and the loop body runs that often. This happens outside the counted scope,
            // so what setting a value allocates is not charged to the process call.
            if (! automated.isEmpty() && call > 0 && call % 2 == 0)
                for (int changes = 1 + random.nextInt (3); --changes >= 0;)
                    automated.getUnchecked (random.nextInt (automated.size()))->setValueNotifyingHost (random.nextFloat());

            // Widened before multiplying, so a long run does not overflow int.
            transport.samplePosition = (juce::int64) call * blockSize;
            // Declared outside the inner scope, which ends right after the process call, so the
            // bookkeeping below is not counted.
            heap::HeapCounts counts;

            {
                const heap::ScopedHeapCount counting;
                instance.processBlock (buffer, midi);
                counts = counting.counts();
            }

            midi.clear();
            use.total = use.total + counts;

            // The increment happens only for a call that used the heap, and the old value 0 marks
            // the first such call: if calls 5 and 9 allocate, callsUsingHeap ends at 2 and
            // firstCallUsingHeap is 5.
            if (counts.any() && use.callsUsingHeap++ == 0)
            {
                use.firstCallUsingHeap = call;
                use.firstCallCounts = counts;
            }
        }

        use.calls = calls;
        // Set last, once all results are in place, as it ends the pumping loop.
        finished = true;
    });

    // Joining straight away would block the message loop, and with it whatever the plug-in posts
    // to the message thread while it processes.
    while (! finished)
        pumpMessages (5);

    processing.join();
    return use;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error)
{
    juce::AudioFormatManager formats;
    // Registers JUCE's basic formats, so the reader goes by the file's content and type and is not
    // limited to WAV.
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        error = "cannot read audio file " + file.getFullPathName();
        return false;
    }

    // AudioBuffer counts samples in int, so the casts below depend on this limit, about 12.4 hours
    // at 48000 Hz.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "audio file too long: " + file.getFullPathName();
        return false;
    }

    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    // Buffer and rate are set only on success; the failures above leave the caller's values alone.
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error)
{
    // JUCE's file stream opens an existing file at its end, so without deleting, the new audio
    // would be appended to the old.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // At 32 bits JUCE's WAV writer stores floats. The stream is passed as a raw pointer and stays
    // owned here until the writer is known to exist, so a failed creation still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot create a WAV writer for " + file.getFullPathName();
        return false;
    }

    stream.release(); // the writer owns the stream now

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        error = "writing failed: " + file.getFullPathName();
        return false;
    }

    // The writer completes the header when it is destroyed, so the file is finished only once this
    // function has returned.
    return true;
}

} // namespace velko::host
