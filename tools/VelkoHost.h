#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "tools/heap/HeapCount.h"
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace velko::host
{

/** Runs this thread's JUCE message loop for the given time. A JUCE host learns of some
    plug-in changes (latency, parameter values sent to the controller) only through
    asynchronous messages, so the host pumps before it reads them. Message thread only.
*/
void pumpMessages (int milliseconds);

/** A thread of this process: its name, the CPU time it has used, and how often it has
    been woken: its voluntary context switches, one each time it went to sleep (a wait,
    a poll, a sleep) and so was woken again. Load changes what a wake-up costs, never
    how many there are.
*/
struct ThreadTime
{
    juce::String name;
    double seconds = 0.0;
    juce::int64 wakeUps = 0;
};

/** The name this host gives its audio thread (the one that plays through a plug-in in
    real time), which wakes once a block by design. */
inline const juce::String hostAudioThreadName { "Host audio" };

/** The CPU time all threads of this process have used, in seconds. */
double processCpuSeconds();

/** Every thread of this process by its id. */
std::map<juce::String, ThreadTime> threadTimes();

/** The (at most four) threads that used the most CPU between two readings, as
    "name:percent" of one core, joined by commas.
*/
juce::String busiestThreads (const std::map<juce::String, ThreadTime>& before,
                             const std::map<juce::String, ThreadTime>& after, double wallSeconds);

/** Wake-ups a second between two readings of the threads `counted` takes (by thread id
    and name): their sum, and the (at most four) that woke most as "name:perSecond",
    joined by commas. */
struct WakeUps
{
    double perSecond = 0.0;
    juce::String busiest;
};

WakeUps wakeUpsBetween (const std::map<juce::String, ThreadTime>& before,
                        const std::map<juce::String, ThreadTime>& after, double wallSeconds,
                        const std::function<bool (const juce::String& id, const ThreadTime&)>& counted);

/** A plug-in instance loaded from a VST3 bundle, with the description JUCE made of it. */
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::set<juce::String> hostThreads; // the ids of this process's threads before the plug-in came
};

/** Loads the first effect class of a VST3 bundle through JUCE's VST3 hosting. */
std::unique_ptr<LoadedPlugin> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                          juce::String& error);

struct BusInfo
{
    bool isInput = true;
    int index = 0;
    juce::String name;
    juce::String defaultLayout;
    int defaultChannels = 0;
    bool enabled = false;
};

std::vector<BusInfo> describeBuses (juce::AudioPluginInstance& instance);

/** Asks the plug-in to enable its second input bus in stereo, reports whether it accepted
    (the bus is then enabled with two channels), and restores the previous layout.
    Call before the plug-in is prepared.
*/
bool probeSidechain (juce::AudioPluginInstance& instance);

struct ParameterInfo
{
    int index = 0;
    juce::String id; // the VST3 parameter id, a number
    juce::String name;
    juce::String group; // group path, names joined by "|"; empty outside any group
    float value = 0.0f; // normalised
    juce::String text;
    float defaultValue = 0.0f; // normalised
    juce::String defaultText;
    juce::String minText; // text at normalised 0
    juce::String maxText; // text at normalised 1
    int steps = 0;        // VST3 step count: 0 for continuous parameters
    juce::String label;
    bool automatable = true;
};

std::vector<ParameterInfo> describeParameters (juce::AudioPluginInstance& instance);

/** The parameter of that name (exact match first, then ignoring case), or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

/** Sets a parameter from an assignment "Name=value". The value is a text the plug-in parses
    ("-30 dB", "Linear", "On"), or a normalised value with the suffix "n" ("0.25n").
    The change reaches the plug-in with the next pumped messages or processed block.
*/
bool applyAssignment (juce::AudioPluginInstance& instance, const juce::String& assignment, juce::String& error);

/** Prepares the plug-in, pumps messages until its latency report has arrived, and returns it. */
int prepareAndReadLatency (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

/** Runs silence through the prepared plug-in for a while, then pumps messages and returns the
    latency. A plug-in may report a latency that follows from its parameters only from its
    audio callback (a change of processing mode takes effect there), so a host learns it
    only after it has played some blocks.
*/
int settleAndReadLatency (juce::AudioPluginInstance& instance, int blockSize, double seconds);

bool saveState (juce::AudioPluginInstance& instance, const juce::File& file, juce::String& error);
bool loadState (juce::AudioPluginInstance& instance, const juce::File& file, juce::String& error);

/** Stalls of a render between blocks, as a busy machine pauses a host's export: a pause of
    pauseMs after every pauseEveryBlocks blocks (none when pauseMs is 0).
*/
struct RenderPacing
{
    int pauseMs = 0;
    int pauseEveryBlocks = 1;
};

/** Processes the whole input through the (prepared) plug-in in blocks of at most blockSize;
    the output has the main output bus's channel count and the input's length. The input's
    first channels feed the main input bus; further channels feed the next enabled input
    buses (the sidechain) in order; input channels the plug-in does not take are dropped.
    While it renders, the host's transport plays from sample 0 on without a break, as in a
    host's export, whatever the pacing.
*/
void renderBuffer (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                   juce::AudioBuffer<float>& output, int blockSize, RenderPacing pacing = {});

/** What the process calls of a run did with the heap, as the processing thread counted it. */
struct ProcessHeapUse
{
    int calls = 0;
    int callsUsingHeap = 0;      // calls that allocated or freed anything
    int firstCallUsingHeap = -1; // its index, counted from the first call after preparing
    heap::HeapCounts total;      // over all calls
    heap::HeapCounts firstCallCounts;
};

/** Plays the test programme through the prepared plug-in (every input channel, the
    transport playing, real-time mode as the caller set it) on a processing thread of
    its own, in blocks of blockSize, for at least `seconds` and 64 blocks, as fast as it
    goes, while this thread runs its message loop. Counts the heap operations on the
    processing thread inside each process call, from the first on: the plug-in's own,
    since the host exports its allocation functions, and those of JUCE's hosting
    around it. The host's JUCE allocates in its first call after preparing, so one
    block is played on this thread first and the plug-in prepared again, at the same
    rate and block size; the processing thread's first call is the first after that.
    Before every other block but the first, one to three of the `automated` parameters
    take random values, as a host's automation sets them; they reach the plug-in as
    parameter changes of the next process call. Message thread only.
*/
ProcessHeapUse countProcessHeapUse (juce::AudioPluginInstance& instance, int blockSize, double seconds,
                                    const juce::Array<juce::AudioProcessorParameter*>& automated);

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate, juce::String& error);

/** Writes 32-bit float WAV, so that a render is compared without quantisation. */
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, juce::String& error);

} // namespace velko::host
