#include "tools/EditorSession.h"
#include "tools/DisplayWindows.h"
#include "tools/HostCommands.h"
#include "tools/ScreenGrab.h"
#include "tools/heap/HeapCount.h"
#include "tools/TestProgramme.h"
#include "tools/Vst3Factory.h"
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <cmath>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace juce
{
// JUCE's own dispatcher of one round of pending messages; see VelkoHost.cpp.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velko::host
{

namespace
{
    constexpr int settleAfterOpenMs = 400;
    constexpr int settleAfterResizeMs = 600;
    constexpr int settleBeforeShotMs = 150;
    constexpr int settleAfterPointerMs = 40;
    constexpr int xdotoolTimeoutMs = 5000;

    // What the editor does a moment after a step (a size it takes once it has measured the
    // host's window, a plate its threads render) may take seconds on a busy machine: steps
    // that wait for it look every few milliseconds and give up only after this long.
    constexpr int awaitAtMostMs = 30000, awaitPollMs = 20;

    double cpuSeconds (clockid_t clock)
    {
        timespec now {};
        clock_gettime (clock, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    // A message that takes this much of the main thread's CPU counts as one that did work.
    constexpr double busyMessageMs = 0.5;

    /** The value at `fraction` (0..1) of the sorted values, 0 for none. */
    double quantile (std::vector<double> values, double fraction)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[(size_t) juce::roundToInt (fraction * (double) (values.size() - 1))];
    }

    juce::String percent (double value)
    {
        return juce::String (value, 2);
    }

    juce::XEmbedComponent* findEmbedding (juce::Component& component)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
            return embedding;

        for (auto* child : component.getChildren())
            if (auto* found = findEmbedding (*child))
                return found;

        return nullptr;
    }

    // Takes the foreign windows out of every X embedding in `component`.
    void removeEmbeddedWindows (juce::Component& component)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&component))
            embedding->removeClient();

        for (auto* child : component.getChildren())
            removeEmbeddedWindows (*child);
    }

    juce::String sizeText (int width, int height)
    {
        return juce::String (width) + "x" + juce::String (height);
    }

    juce::StringPairArray fields (std::initializer_list<std::pair<const char*, juce::String>> pairs)
    {
        juce::StringPairArray result (false);
        for (const auto& [key, value] : pairs)
            result.set (key, value);
        return result;
    }

    /** The counts a plug-in's module keeps of what its editors do to place their windows,
        read through the C function velkoEditorPlacement that a module built on our
        framework exports for test hosts (the editor inside the module is out of a host's
        reach): from the copy of the module JUCE's hosting has loaded, none otherwise. */
    class PlacementCounts
    {
    public:
        explicit PlacementCounts (const juce::File& module)
            : handle (dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        {
            if (handle != nullptr)
                read = reinterpret_cast<Read> (dlsym (handle, "velkoEditorPlacement"));
        }

        ~PlacementCounts()
        {
            if (handle != nullptr)
                dlclose (handle);
        }

        bool isKnown() const noexcept { return read != nullptr; }

        /** The count of that name (see the report of the noticed and settled steps). */
        int operator[] (const char* name) const { return read (name); }

    private:
        using Read = int (*) (const char*);
        void* const handle;
        Read read = nullptr;

        JUCE_DECLARE_NON_COPYABLE (PlacementCounts)
    };

    bool isWholeNumber (const juce::String& text, int lowest, int highest)
    {
        return text.isNotEmpty() && text.length() <= 6 && text.containsOnly ("0123456789")
               && text.getIntValue() >= lowest && text.getIntValue() <= highest;
    }

    /** The shared memory this process has resident, in kilobytes (0 where unknown): the X
        shared-memory images JUCE's windows, the host's and the plug-in's, are painted through. */
    juce::int64 residentSharedKilobytes()
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith ("RssShmem:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return 0;
    }
} // namespace

juce::int64 residentKilobytes()
{
    const auto statm = juce::File ("/proc/self/statm").loadFileAsString();
    const auto pages = juce::StringArray::fromTokens (statm, " ", {})[1].getLargeIntValue();
    return pages * (juce::int64) sysconf (_SC_PAGESIZE) / 1024;
}

//==============================================================================
bool parseEditorScript (const juce::String& script, std::vector<EditorStep>& steps, juce::String& error)
{
    using Kind = EditorStep::Kind;

    struct Known
    {
        const char* word;
        Kind kind;
        int arguments; // -1: the rest of the step as one argument
    };

    static const Known known[] {
        { "wait", Kind::wait, 1 },
        { "play", Kind::play, 1 },
        { "shot", Kind::shot, 1 },
        { "size", Kind::size, 2 },
        { "move", Kind::move, 2 },
        { "down", Kind::down, 0 },
        { "up", Kind::up, 0 },
        { "click", Kind::click, 2 },
        { "key", Kind::key, 1 },
        { "param", Kind::param, -1 },
        { "gestures", Kind::gestures, 0 },
        { "close", Kind::close, 0 },
        { "open", Kind::open, 0 },
        { "cycle", Kind::cycle, 1 },
        { "cpu", Kind::cpu, 1 },
        { "wakes", Kind::wakes, 1 },
        { "hide", Kind::hide, 0 },
        { "show", Kind::show, 0 },
        { "paints", Kind::paints, 1 },
        { "automate", Kind::automate, -1 },
        { "exitonxerror", Kind::exitOnXError, 0 },
        { "focusrace", Kind::focusRace, 1 },
        { "at", Kind::at, 2 },
        { "where", Kind::where, 0 },
        { "bar", Kind::bar, 1 },
        { "noticed", Kind::noticed, 0 },
        { "settled", Kind::settled, 0 },
        { "sized", Kind::sized, 2 },
        { "drawn", Kind::drawn, 4 },
        { "shared", Kind::shared, 1 },
    };

    for (const auto& text : juce::StringArray::fromTokens (script, ";", {}))
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty())
            continue;

        const auto word = trimmed.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = trimmed.fromFirstOccurrenceOf (" ", false, false).trim();
        const auto* match = std::find_if (std::begin (known), std::end (known),
                                          [&] (const Known& k) { return word == k.word; });

        if (match == std::end (known))
        {
            error = "unknown editor step: " + trimmed;
            return false;
        }

        EditorStep step;
        step.kind = match->kind;
        step.arguments = match->arguments < 0 ? juce::StringArray (rest) : juce::StringArray::fromTokens (rest, " ", {});
        step.arguments.removeEmptyStrings();

        const auto expected = match->arguments < 0 ? 1 : match->arguments;
        bool valid = step.arguments.size() == expected;

        switch (step.kind)
        {
            case Kind::wait: valid = valid && isWholeNumber (step.arguments[0], 0, 600000); break;
            case Kind::cpu:
            case Kind::wakes:
            case Kind::paints: valid = valid && isWholeNumber (step.arguments[0], 1, 600); break;
            case Kind::cycle: valid = valid && isWholeNumber (step.arguments[0], 1, 1000); break;
            case Kind::focusRace: valid = valid && isWholeNumber (step.arguments[0], 1, 100000); break;
            case Kind::bar: valid = valid && isWholeNumber (step.arguments[0], 0, 2000); break;
            case Kind::play: valid = valid && (step.arguments[0] == "on" || step.arguments[0] == "off"); break;
            case Kind::automate:
                valid = valid && (step.arguments[0] == "off" || (isWholeNumber (step.arguments[0].upToFirstOccurrenceOf (" ", false, false), 1, 1000) && step.arguments[0].fromFirstOccurrenceOf (" ", false, false).trim().isNotEmpty()));
                break;
            case Kind::size:
            case Kind::move:
            case Kind::click:
            case Kind::at:
            case Kind::sized:
                valid = valid && isWholeNumber (step.arguments[0], 0, 20000) && isWholeNumber (step.arguments[1], 0, 20000);
                break;
            case Kind::shared: valid = valid && isWholeNumber (step.arguments[0], 0, 999999); break;
            case Kind::drawn:
                valid = valid && isWholeNumber (step.arguments[0], 0, 20000) && isWholeNumber (step.arguments[1], 0, 20000)
                        && step.arguments[2].length() == 6 && step.arguments[2].containsOnly ("0123456789abcdefABCDEF")
                        && isWholeNumber (step.arguments[3], 0, 255);
                break;
            case Kind::key:
                // A key name as xdotool takes it, never an option of its own.
                valid = valid && step.arguments[0].length() <= 40
                        && step.arguments[0].containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+")
                        && ! step.arguments[0].startsWith ("+");
                break;
            case Kind::shot:
                // The name becomes a file name in the screenshot folder: nothing that leaves it.
                valid = valid && step.arguments[0].length() <= 128
                        && step.arguments[0].containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
                break;
            case Kind::down:
            case Kind::up:
            case Kind::param:
            case Kind::gestures:
            case Kind::close:
            case Kind::open:
            case Kind::hide:
            case Kind::show:
            case Kind::exitOnXError:
            case Kind::where:
            case Kind::noticed:
            case Kind::settled:
                break;
        }

        if (! valid)
        {
            error = "bad editor step: " + trimmed;
            return false;
        }

        steps.push_back (step);
    }

    return true;
}

//==============================================================================
/** Plays through the instance on an audio thread of its own, a block at a time at the
    pace of the sample rate, as a host's audio callback does: the programme while
    playing, silence with the transport stopped otherwise. */
class EditorSession::Player : private juce::Thread,
                              private juce::AudioPlayHead
{
public:
    Player (juce::AudioPluginInstance& instanceToPlay, double rate, int block)
        : juce::Thread (hostAudioThreadName), instance (instanceToPlay), sampleRate (rate), blockSize (block),
          programme (rate)
    {
        instance.setPlayHead (this);
        startThread (juce::Thread::Priority::highest);
    }

    ~Player() override
    {
        stopThread (5000);
        instance.setPlayHead (nullptr);
    }

    void setPlaying (bool shouldPlay) noexcept { playing = shouldPlay; }

    /** The CPU time the audio thread has used, in seconds. */
    double cpuUsed() const noexcept { return cpu.load(); }

private:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (position.load());
        info.setTimeInSeconds ((double) position.load() / sampleRate);
        return info;
    }

    void run() override
    {
        const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        const int inputs = instance.getMainBusNumInputChannels();
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        const auto start = std::chrono::steady_clock::now();
        juce::int64 done = 0;

        while (! threadShouldExit())
        {
            buffer.clear();

            if (playing)
                programme.fill (buffer, inputs, blockSize);

            instance.processBlock (buffer, midi);
            midi.clear();

            if (playing)
                position += blockSize;

            done += blockSize;
            cpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            std::this_thread::sleep_until (start + std::chrono::duration<double> ((double) done / sampleRate));
        }
    }

    juce::AudioPluginInstance& instance;
    const double sampleRate;
    const int blockSize;
    TestProgramme programme;
    std::atomic<bool> playing { false };
    std::atomic<juce::int64> position { 0 };
    std::atomic<double> cpu { 0.0 };
};

/** Counts the edit gestures the plug-in's controller begins and ends, as the host
    receives them. */
class EditorSession::GestureWatch : private juce::AudioProcessorListener
{
public:
    explicit GestureWatch (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureWatch() override { processor.removeListener (this); }

    std::atomic<int> begins { 0 }, ends { 0 };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }

    juce::AudioProcessor& processor;
};

/** A host's automation lane on one parameter: from the message thread, as many new
    values a second as asked, sweeping up and down between 20 % and 80 % of the
    parameter's range every three seconds. The host hands each value to the plug-in's
    controller at once and to its processor with the next block. A timer tick that
    comes late (the message thread was busy) sends every value that fell due since the
    last one, each from its own moment of the sweep, so the rate holds. */
class EditorSession::Automation : private juce::Timer
{
public:
    Automation (juce::AudioProcessorParameter& parameterToMove, int changesPerSecond)
        : parameter (parameterToMove), rate (changesPerSecond), start (juce::Time::getMillisecondCounterHiRes())
    {
        startTimer (juce::jmax (1, juce::roundToInt (1000.0 / rate)));
    }

    ~Automation() override { stopTimer(); }

    int changesSent() const noexcept { return changes; }
    double secondsRunning() const noexcept { return (juce::Time::getMillisecondCounterHiRes() - start) * 0.001; }

private:
    void timerCallback() override
    {
        constexpr double period = 3.0;
        const auto due = (int) (secondsRunning() * rate);

        while (changes < due)
        {
            const auto phase = std::fmod ((double) ++changes / rate / period, 1.0);
            const auto triangle = phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase;
            parameter.setValue ((float) (0.2 + 0.6 * triangle));
        }
    }

    juce::AudioProcessorParameter& parameter;
    const double rate;
    const double start;
    int changes = 0;
};

/** A host window that never gets smaller than the size the editor opened at: a smaller
    size is answered with that one a moment later, from the host's event loop, after the
    plug-in has taken the size it asked for, as a toolkit's window does. */
class EditorSession::OpeningSizeKeeper : private juce::ComponentListener
{
public:
    explicit OpeningSizeKeeper (juce::Component& editorToWatch)
        : editor (editorToWatch), opening (editor.getWidth(), editor.getHeight())
    {
        editor.addComponentListener (this);
    }

    ~OpeningSizeKeeper() override { editor.removeComponentListener (this); }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (! wasResized || (editor.getWidth() >= opening.x && editor.getHeight() >= opening.y))
            return;

        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (&editor), least = opening] {
            if (auto* view = safe.getComponent())
                view->setSize (std::max (view->getWidth(), least.x), std::max (view->getHeight(), least.y));
        });
    }

    juce::Component& editor;
    const juce::Point<int> opening;
};

/** A host's window without JUCE's one-pixel border around its content: what the window
    adds around the plug-in's view is only what the session puts there (a bar), as the
    plug-in measures it on the screen. */
class BorderlessWindow : public juce::DocumentWindow
{
public:
    explicit BorderlessWindow (const juce::String& name) : juce::DocumentWindow (name, juce::Colours::black, 0, true) {}

    using juce::DocumentWindow::getBorderThickness;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
};

/** The content of a host window that puts a bar of its own above the plug-in's view, and
    takes the view's size plus the bar whenever the view changes its size. */
class EditorSession::HostBar : public juce::Component
{
public:
    HostBar (juce::Component& viewToHold, int barHeightInPixels) : view (viewToHold), barHeight (barHeightInPixels)
    {
        setOpaque (true);
        addAndMakeVisible (view);
        view.setTopLeftPosition (0, barHeight);
        fitView();
    }

    ~HostBar() override { removeChildComponent (&view); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff3c3c3c)); }

    void childBoundsChanged (juce::Component*) override { fitView(); }

    void setBarHeight (int heightInPixels)
    {
        barHeight = heightInPixels;
        fitView();
    }

private:
    void fitView()
    {
        view.setTopLeftPosition (0, barHeight);
        setSize (view.getWidth(), view.getHeight() + barHeight);
    }

    juce::Component& view;
    int barHeight;
};

//==============================================================================
EditorSession::EditorSession (LoadedPlugin& pluginToShow, double rate, int block, float scale,
                              const juce::File& folder, juce::OutputStream& outStream, juce::OutputStream& errStream)
    : plugin (pluginToShow), sampleRate (rate), blockSize (block), displayScale (scale), shotFolder (folder),
      out (outStream), err (errStream),
      gestures (std::make_unique<GestureWatch> (*plugin.instance))
{
}

EditorSession::~EditorSession()
{
    automation.reset();
    close();
    player.reset();
}

bool EditorSession::openQuietly()
{
    // The plug-in hands back the editor it has open: close that one first, or the
    // session would hold it twice.
    if (editor != nullptr)
        close();

    editor.reset (plugin.instance->createEditorIfNeeded());

    if (editor == nullptr)
    {
        err << "error: the plug-in has no editor\n";
        return false;
    }

    // A HiDPI display: the view is told its scale before it is shown, as hosts do.
    if (! juce::approximatelyEqual (displayScale, 1.0f))
        editor->setScaleFactor (displayScale);

    window = std::make_unique<BorderlessWindow> (plugin.description.name);
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    if (hostBarHeight > 0)
    {
        hostBar = std::make_unique<HostBar> (*editor, hostBarHeight);
        window->setContentNonOwned (hostBar.get(), true);
    }
    else
    {
        window->setContentNonOwned (editor.get(), true);
    }

    window->setTopLeftPosition (windowPosition);
    window->setVisible (true);
    windowHidden = false;

    // JUCE 7.0.5's X11 window sets its place again at its first paint (when it makes its
    // backing image), to where it last knew itself to be: painted now, before the plug-in
    // can move it (the editor brings a window opened past the screen's edge onto it), it
    // undoes no such move however late a busy machine lets it paint.
    if (auto* peer = window->getPeer())
        peer->performAnyPendingRepaintsNow();

    pumpMessages (settleAfterOpenMs);

    if (keepsOpeningSize)
        openingSizeKeeper = std::make_unique<OpeningSizeKeeper> (*editor);

    return true;
}

bool EditorSession::open()
{
    if (! openQuietly())
        return false;

    const auto shown = window->isOnDesktop() && window->isShowing() && editor->getWidth() > 0;
    writeReport (out, "editor", fields ({ { "width", juce::String (editor->getWidth()) }, { "height", juce::String (editor->getHeight()) }, { "shown", shown ? "1" : "0" } }));

    if (! shown)
        err << "error: the editor did not show\n";

    return shown;
}

void EditorSession::close()
{
    if (editor != nullptr)
        detachPluginWindow();

    if (window != nullptr)
        window->clearContentComponent();

    window.reset();
    openingSizeKeeper.reset();
    hostBar.reset();
    editor.reset();
    pumpMessages (50);
}

void EditorSession::detachPluginWindow()
{
    // JUCE 7.0.5's XEmbedComponent answers a ConfigureNotify of the plug-in's window with a
    // queued call that holds a raw pointer to itself, and the X server delivers that event
    // whenever it gets to the last resize: deleting the editor soon after a resize left such
    // a call to run on the deleted component. Taken out of the embedding first, the plug-in's
    // window sends the component no more events (the editor's destructor would do the same a
    // moment later); then every call queued until now runs while the component is alive.
    removeEmbeddedWindows (*editor);

    auto queuedRan = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([queuedRan] { *queuedRan = true; });

    while (! *queuedRan)
        juce::dispatchNextMessageOnSystemQueue (false);
}

bool EditorSession::requireEditor (const char* step)
{
    if (editor != nullptr)
        return true;

    err << "error: " << step << " needs an open editor\n";
    return false;
}

juce::Point<int> EditorSession::toScreen (const juce::StringArray& arguments, int first) const
{
    return editor->getScreenPosition() + juce::Point<int> (arguments[first].getIntValue(), arguments[first + 1].getIntValue());
}

bool EditorSession::xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);

    juce::ChildProcess child;
    if (! child.start (command, 0))
    {
        err << "error: cannot run xdotool\n";
        return false;
    }

    if (! child.waitForProcessToFinish (xdotoolTimeoutMs) || child.getExitCode() != 0)
    {
        child.kill();
        err << "error: xdotool " << arguments.joinIntoString (" ") << " failed\n";
        return false;
    }

    pumpMessages (settleAfterPointerMs);
    return true;
}

bool EditorSession::shot (const juce::String& name)
{
    pumpMessages (settleBeforeShotMs);

    const auto area = editor->getScreenBounds();
    std::vector<std::uint32_t> pixels;
    std::string error;

    if (! grabScreen (area.getX(), area.getY(), area.getWidth(), area.getHeight(), pixels, error))
    {
        err << "error: screenshot: " << juce::String (error) << "\n";
        return false;
    }

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[(size_t) y * (size_t) area.getWidth() + (size_t) x]));

    if (! shotFolder.createDirectory())
    {
        err << "error: cannot create " << shotFolder.getFullPathName() << "\n";
        return false;
    }

    const auto file = shotFolder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        err << "error: cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    writeReport (out, "shot", fields ({ { "name", name }, { "file", file.getFullPathName() }, { "width", juce::String (image.getWidth()) }, { "height", juce::String (image.getHeight()) } }));
    return true;
}

bool EditorSession::resize (int width, int height)
{
    // What a host does when the user drags its window's edge: it sizes the view, which
    // asks the plug-in whether it takes that size.
    editor->setSize (width, height);
    pumpMessages (settleAfterResizeMs);

    writeReport (out, "size", fields ({ { "asked", sizeText (width, height) }, { "got", sizeText (editor->getWidth(), editor->getHeight()) }, { "window", sizeText (window->getWidth(), window->getHeight()) } }));
    return true;
}

bool EditorSession::cycle (int count)
{
    const auto wasOpen = isOpen();
    close();

    // The first opening fills the caches every later one shares (fonts, the shared
    // look-and-feel, the plate renderer's threads): memory is compared after it.
    if (! openQuietly())
        return false;
    close();
    const auto before = residentKilobytes();

    for (int i = 0; i < count; ++i)
    {
        if (! openQuietly())
            return false;
        close();
    }

    const auto after = residentKilobytes();
    writeReport (out, "cycle", fields ({ { "count", juce::String (count) }, { "rssBeforeKb", juce::String (before) }, { "rssAfterKb", juce::String (after) } }));

    return ! wasOpen || openQuietly();
}

double EditorSession::runMessageLoop (double seconds, const std::function<void (double cpuMs)>& dispatched)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + seconds * 1000.0;

    // Waits for messages instead of polling for them, so the host's own loop costs
    // next to nothing and what is measured is the editor's work. A timer at the end
    // makes sure the wait ends on time, whatever else wakes the loop or does not.
    struct Deadline : juce::Timer
    {
        void timerCallback() override { stopTimer(); }
    } deadline;
    deadline.startTimer (juce::roundToInt (seconds * 1000.0) + 1);

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        const auto before = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        juce::dispatchNextMessageOnSystemQueue (false);
        dispatched ((cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - before) * 1000.0);
    }

    return (juce::Time::getMillisecondCounterHiRes() - start) * 0.001;
}

bool EditorSession::measureCpu (double seconds)
{
    const auto audioBefore = player != nullptr ? player->cpuUsed() : 0.0;
    const auto processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const auto mainBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto threadsBefore = threadTimes();
    const auto heapBefore = heap::processCounts();
    const heap::ScopedHeapCount mainThreadHeap;

    // The main thread's CPU time of each message that did work (a paint, a round of
    // frame callbacks), waiting for it left out: the longest is the longest the editor
    // held the host's GUI.
    std::vector<double> busyMessagesMs;
    busyMessagesMs.reserve (4096);

    const auto wall = runMessageLoop (seconds, [&busyMessagesMs] (double ms) {
        if (ms >= busyMessageMs)
            busyMessagesMs.push_back (ms);
    });

    const auto audio = (player != nullptr ? player->cpuUsed() : 0.0) - audioBefore;
    const auto process = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    const auto main = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - mainBefore;
    const auto busiest = busiestThreads (threadsBefore, threadTimes(), wall);
    const auto allocated = heap::processCounts() - heapBefore;
    const auto mainAllocated = mainThreadHeap.counts();
    const auto perSecond = [wall] (std::uint64_t count) { return juce::String (juce::roundToInt ((double) count / wall)); };

    writeReport (out, "cpu", fields ({ { "seconds", juce::String (wall, 2) }, { "editor", percent (100.0 * (process - audio) / wall) }, { "mainThread", percent (100.0 * main / wall) }, { "audio", percent (100.0 * audio / wall) }, { "threads", busiest }, { "allocs", perSecond (allocated.allocations) }, { "allocMB", juce::String ((double) allocated.bytes / wall / (1024.0 * 1024.0), 1) }, { "largeAllocs", perSecond (allocated.largeAllocations) }, { "mainAllocs", perSecond (mainAllocated.allocations) }, { "busyMessages", juce::String (busyMessagesMs.size()) }, { "messageMsMedian", juce::String (quantile (busyMessagesMs, 0.5), 2) }, { "messageMsMax", juce::String (quantile (busyMessagesMs, 1.0), 2) }, { "scale", juce::String (displayScale) }, { "size", editor != nullptr ? sizeText (editor->getWidth(), editor->getHeight()) : "closed" } }));
    return true;
}

bool EditorSession::countWakeUps (double seconds)
{
    const auto before = threadTimes();
    const auto wall = runMessageLoop (seconds, [] (double) {});
    const auto after = threadTimes();

    // The plug-in's threads are those that came with it; the host's main thread, which
    // runs the plug-in's messages and window events once an editor has opened, counts
    // for the process. The audio thread wakes once a block whatever the plug-in does.
    const auto& hostThreads = plugin.hostThreads;
    const auto pluginThreads = wakeUpsBetween (before, after, wall, [&hostThreads] (const juce::String& id, const ThreadTime& time) {
        return hostThreads.count (id) == 0 && time.name != hostAudioThreadName;
    });
    const auto process = wakeUpsBetween (before, after, wall, [] (const juce::String&, const ThreadTime& time) {
        return time.name != hostAudioThreadName;
    });

    writeReport (out, "wakes", fields ({ { "seconds", juce::String (wall, 2) }, { "plugin", juce::String (pluginThreads.perSecond, 1) }, { "pluginThreads", pluginThreads.busiest }, { "process", juce::String (process.perSecond, 1) }, { "threads", process.busiest }, { "size", editor != nullptr ? sizeText (editor->getWidth(), editor->getHeight()) : "closed" } }));
    return true;
}

bool EditorSession::setWindowShown (bool shown)
{
    // The X window itself, behind JUCE's back: to the host's JUCE and to the plug-in the
    // window stays open, as when a host such as Ardour hides a plug-in's window.
    const auto handle = (std::uint64_t) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    std::string error;

    if (! setWindowMapped (handle, shown, error))
    {
        err << "error: " << (shown ? "show" : "hide") << ": " << juce::String (error) << "\n";
        return false;
    }

    windowHidden = ! shown;
    writeReport (out, shown ? "shown" : "hidden", {});
    return true;
}

bool EditorSession::reportWhere()
{
    pumpMessages (50);

    // The X server's answer, not JUCE's idea of where its window is.
    const auto handle = (std::uint64_t) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    DisplayRect place, screen;
    std::string error;

    if (! windowOnScreen (handle, place, screen, error))
    {
        err << "error: where: " << juce::String (error) << "\n";
        return false;
    }

    writeReport (out, "where", fields ({ { "x", juce::String (place.x) }, { "y", juce::String (place.y) }, { "width", juce::String (place.width) }, { "height", juce::String (place.height) }, { "screen", sizeText (screen.width, screen.height) } }));
    return true;
}

bool EditorSession::setBarHeight (int height)
{
    if (hostBar == nullptr)
    {
        err << "error: bar needs a window opened with --host-bar\n";
        return false;
    }

    hostBarHeight = height;
    hostBar->setBarHeight (height);
    pumpMessages (50);
    return true;
}

bool EditorSession::awaitPlacement (EditorStep::Kind step)
{
    const auto settledToo = step == EditorStep::Kind::settled;
    const auto* name = settledToo ? "settled" : "noticed";
    const PlacementCounts counts (findModuleBinary (juce::File (plugin.description.fileOrIdentifier)));

    if (! counts.isKnown())
    {
        err << "error: " << name << ": the plug-in's module tells nothing of its editor's window (no velkoEditorPlacement)\n";
        return false;
    }

    // Read in this order, the order in which an editor leaves these states for the next:
    // a check it starts is under way before its window counts as shown or its measurement
    // as ended.
    const auto hidden = windowHidden ? 1 : 0;
    const auto done = [&] {
        return counts["hidden"] == hidden && (! settledToo || (counts["measuring"] == 0 && counts["checking"] == 0));
    };

    const auto waited = pumpUntil (done);
    const auto arrived = done();

    juce::StringPairArray report (false);
    for (const auto* key : { "hidden", "measuring", "checking", "hides", "shows", "measured", "checks", "moves" })
        report.set (key, juce::String (counts[key]));
    report.set ("size", sizeText (editor->getWidth(), editor->getHeight()));
    report.set ("ms", juce::String (waited));
    writeReport (out, name, report);

    if (! arrived)
        err << "error: " << name << ": after " << waited << " ms the editor had still not "
            << (settledToo ? "placed its window" : "noticed whether its window shows") << "\n";

    return arrived;
}

int EditorSession::pumpUntil (const std::function<bool()>& done)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto waited = 0.0;

    while (! done() && waited < awaitAtMostMs)
    {
        pumpMessages (awaitPollMs);
        waited = juce::Time::getMillisecondCounterHiRes() - start;
    }

    return juce::roundToInt (waited);
}

bool EditorSession::awaitSize (int width, int height)
{
    const auto waited = pumpUntil ([this, width, height] { return editor->getWidth() == width && editor->getHeight() == height; });
    writeReport (out, "sized", fields ({ { "asked", sizeText (width, height) }, { "got", sizeText (editor->getWidth(), editor->getHeight()) }, { "ms", juce::String (waited) } }));
    return true;
}

bool EditorSession::awaitDrawn (juce::Point<int> position, juce::Colour colour, int tolerance)
{
    std::vector<std::uint32_t> pixel;
    std::string error;
    bool grabbed = true;
    juce::Colour shown;

    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };
    const auto waited = pumpUntil ([&] {
        const auto p = editor->getScreenPosition() + position;
        grabbed = grabScreen (p.x, p.y, 1, 1, pixel, error);
        if (! grabbed)
            return true;

        shown = juce::Colour (pixel[0]);
        return near (shown.getRed(), colour.getRed()) && near (shown.getGreen(), colour.getGreen())
               && near (shown.getBlue(), colour.getBlue());
    });

    if (! grabbed)
    {
        err << "error: drawn: " << juce::String (error) << "\n";
        return false;
    }

    writeReport (out, "drawn", fields ({ { "x", juce::String (position.x) }, { "y", juce::String (position.y) }, { "colour", shown.toDisplayString (false).toLowerCase() }, { "ms", juce::String (waited) } }));
    return true;
}

bool EditorSession::awaitSharedMemory (juce::int64 kilobytes)
{
    // A window's image goes a while after its last paint, when JUCE's display timer next
    // looks (once a second in a window hidden): a busy machine takes longer to get there.
    const auto waited = pumpUntil ([kilobytes] { return residentSharedKilobytes() <= kilobytes; });
    writeReport (out, "shared", fields ({ { "kb", juce::String (residentSharedKilobytes()) }, { "ms", juce::String (waited) } }));
    return true;
}

bool EditorSession::countPaints (double seconds)
{
    PaintCounter counter;
    std::string error;

    if (! counter.start (error))
    {
        err << "error: paints: " << juce::String (error) << "\n";
        return false;
    }

    pumpMessages (juce::roundToInt (seconds * 1000.0));
    writeReport (out, "paints", fields ({ { "seconds", juce::String (seconds, 2) }, { "images", juce::String (counter.count()) } }));
    return true;
}

bool EditorSession::automate (const juce::String& arguments)
{
    if (automation != nullptr)
    {
        const auto seconds = automation->secondsRunning();
        writeReport (out, "automate", fields ({ { "changes", juce::String (automation->changesSent()) }, { "perSecond", juce::String (automation->changesSent() / seconds, 1) } }));
        automation.reset();
    }

    if (arguments == "off")
        return true;

    const auto name = arguments.fromFirstOccurrenceOf (" ", false, false).trim();
    auto* parameter = findParameter (*plugin.instance, name);
    if (parameter == nullptr)
    {
        err << "error: no parameter named " << name << "\n";
        return false;
    }

    automation = std::make_unique<Automation> (*parameter, arguments.getIntValue());
    return true;
}

bool EditorSession::raceFocus (int rounds)
{
    auto* embedding = findEmbedding (*editor);
    FocusRace race;
    std::string error;

    if (embedding == nullptr || ! race.start (embedding->getHostWindowID(), error))
    {
        err << "error: focusrace: " << (embedding == nullptr ? "no X embedding in the host's editor" : juce::String (error)) << "\n";
        return false;
    }

    // The host's window hears that it lost the focus before the race starts.
    pumpMessages (100);
    race.begin();

    // Each round the plug-in reads its focus messages from its connection in the host's
    // run loop, as it would in the host's GUI thread.
    for (int i = 0; i < rounds; ++i)
    {
        race.nudge();
        pumpMessages (2);
    }

    const auto stacks = race.stacks();
    const auto errors = race.errors();
    writeReport (out, "focusrace", fields ({ { "rounds", juce::String (rounds) }, { "stacks", juce::String (stacks) }, { "errors", juce::String (errors) } }));
    return true;
}

bool EditorSession::run (const EditorStep& step)
{
    using Kind = EditorStep::Kind;
    const auto& a = step.arguments;

    switch (step.kind)
    {
        case Kind::wait:
            pumpMessages (a[0].getIntValue());
            return true;

        case Kind::play:
            if (player == nullptr)
                player = std::make_unique<Player> (*plugin.instance, sampleRate, blockSize);
            player->setPlaying (a[0] == "on");
            writeReport (out, "play", fields ({ { "playing", a[0] == "on" ? "1" : "0" } }));
            return true;

        case Kind::shot:
            return requireEditor ("shot") && shot (a[0]);

        case Kind::size:
            return requireEditor ("size") && resize (a[0].getIntValue(), a[1].getIntValue());

        case Kind::move:
        {
            if (! requireEditor ("move"))
                return false;
            const auto p = toScreen (a, 0);
            return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
        }

        case Kind::down: return xdotool ({ "mousedown", "1" });
        case Kind::up: return xdotool ({ "mouseup", "1" });
        case Kind::key: return xdotool ({ "key", a[0] });

        case Kind::click:
        {
            if (! requireEditor ("click"))
                return false;
            const auto p = toScreen (a, 0);
            return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
                   && xdotool ({ "mousedown", "1" }) && xdotool ({ "mouseup", "1" });
        }

        case Kind::param:
        {
            // Edits reach the host's side of the parameter through the controller's
            // messages: deliver them first.
            pumpMessages (50);
            auto* parameter = findParameter (*plugin.instance, a[0]);
            if (parameter == nullptr)
            {
                err << "error: no parameter named " << a[0] << "\n";
                return false;
            }
            writeReport (out, "param", fields ({ { "name", parameter->getName (1024) }, { "value", juce::String (parameter->getValue(), 6) }, { "text", parameter->getText (parameter->getValue(), 1024) } }));
            return true;
        }

        case Kind::gestures:
            pumpMessages (50);
            writeReport (out, "gestures", fields ({ { "begins", juce::String (gestures->begins.load()) }, { "ends", juce::String (gestures->ends.load()) }, { "open", juce::String (gestures->begins.load() - gestures->ends.load()) } }));
            return true;

        case Kind::close:
            close();
            writeReport (out, "closed", {});
            return true;

        case Kind::open:
            return open();

        case Kind::cycle:
            return cycle (a[0].getIntValue());

        case Kind::cpu:
            return measureCpu (a[0].getDoubleValue());

        case Kind::wakes:
            return countWakeUps (a[0].getDoubleValue());

        case Kind::hide:
        case Kind::show:
            return requireEditor (step.kind == Kind::hide ? "hide" : "show") && setWindowShown (step.kind == Kind::show);

        case Kind::paints:
            return countPaints (a[0].getDoubleValue());

        case Kind::automate:
            return automate (a[0]);

        case Kind::exitOnXError:
            exitOnXErrors();
            writeReport (out, "exitonxerror", {});
            return true;

        case Kind::focusRace:
            return requireEditor ("focusrace") && raceFocus (a[0].getIntValue());

        case Kind::at:
            if (! requireEditor ("at"))
                return false;
            window->setTopLeftPosition (a[0].getIntValue(), a[1].getIntValue());
            pumpMessages (50);
            return true;

        case Kind::where:
            return requireEditor ("where") && reportWhere();

        case Kind::bar:
            return requireEditor ("bar") && setBarHeight (a[0].getIntValue());

        case Kind::noticed:
        case Kind::settled:
            return requireEditor (step.kind == Kind::noticed ? "noticed" : "settled") && awaitPlacement (step.kind);

        case Kind::sized:
            return requireEditor ("sized") && awaitSize (a[0].getIntValue(), a[1].getIntValue());

        case Kind::drawn:
            return requireEditor ("drawn")
                   && awaitDrawn ({ a[0].getIntValue(), a[1].getIntValue() }, juce::Colour ((juce::uint32) a[2].getHexValue32()), a[3].getIntValue());

        case Kind::shared:
            return awaitSharedMemory (a[0].getLargeIntValue());
    }

    return false;
}

} // namespace velko::host
