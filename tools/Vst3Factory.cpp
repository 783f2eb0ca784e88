/*
 * Loads a Linux VST3 bundle's shared object into the process to read what its factory declares or
 * to run one live instance, and reads program names from an instance JUCE already hosts. The two
 * loading functions hand a lambda to one helper, which finds and opens the binary, enters the
 * module, calls the lambda with the factory, then exits and unloads. Interface pointers sit in
 * scoped holders inside the lambda, because each must be released while the module's code is still
 * mapped. Failures come back as false with a message in the caller's error string. While an
 * instance is active, a helper thread can feed it silence; it must be joined before the instance
 * is deactivated.
 */
#include "tools/Vst3Factory.h"
#include "tools/VelkoHost.h"
#include <atomic>
#include <chrono>
#include <filesystem>
#include <list>
#include <optional>
#include <pthread.h>
#include <thread>

// Only the interface headers of the SDK that JUCE's hosting already compiles: the calls below go
// through the interfaces' virtual tables and the header-defined interface ids, nothing needs linking.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wall", "-Wextra", "-Wshadow", "-Wconversion", "-Wsign-conversion",
                                     "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant", "-Wunused-parameter",
                                     "-Wold-style-cast", "-Wcast-align", "-Wfloat-equal", "-Wpedantic")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace velko::host
{

namespace
{
    // The architecture this program was compiled for, not one read from the bundle: the module is
    // loaded into this very process, so only a matching binary can work. On an unlisted
    // architecture it is empty and the folder looked for becomes "-linux".
    constexpr const char* moduleArchitecture =
#if defined(__x86_64__)
        "x86_64";
#elif defined(__aarch64__)
        "aarch64";
#elif defined(__i386__)
        "i386";
#elif defined(__arm__)
        "armv7l";
#else
        "";
#endif

    // Two digits per byte, in memory order, so the result has 32 characters. The cast to an
    // unsigned byte keeps values from 0x80 up from being sign-extended: 0xAB gives "ab" and not
    // "ffffffab". Padding turns 5 into "05".
    juce::String hexOf (const Steinberg::TUID id)
    {
        juce::String text;

        for (int i = 0; i < 16; ++i)
            text << juce::String::toHexString ((int) (juce::uint8) id[i]).paddedLeft ('0', 2);

        return text.toUpperCase();
    }

    // Fixed-size char fields of the SDK structs are not guaranteed to be terminated.
    template <size_t size>
    juce::String fromField (const Steinberg::char8 (&field)[size])
    {
        // strnlen stops at the terminator or at the end of the field, so a completely filled field
        // is read whole and no further.
        return juce::String::fromUTF8 (field, (int) ::strnlen (field, size)).trim();
    }

    // The array parameter is really a pointer, so the compiler does not check its length: callers
    // must pass a full String128. Reading ends at the first zero or after 128 units.
    juce::String fromString128 (const Steinberg::Vst::String128 text)
    {
        juce::String result;

        for (int i = 0; i < 128 && text[i] != 0; ++i)
            result += (juce::juce_wchar) (juce::uint16) text[i];

        return result;
    }

    /** Releases an interface pointer obtained from the module when it goes out of scope. */
    template <typename Interface>
    struct Held
    {
        // The holder takes over the one reference its pointer came with. A copy would release that
        // reference a second time, so holders are not copied.
        Interface* ptr = nullptr;
        ~Held()
        {
            if (ptr != nullptr)
                ptr->release();
        }
        Interface* operator->() const { return ptr; }
        // For calls that return an interface through a void**. The old pointer is overwritten
        // without a release, so use this only on an empty holder, and set ptr back to null when
        // the call fails, or the destructor would release whatever was left there.
        void** out() { return reinterpret_cast<void**> (&ptr); }
    };
} // namespace

// Each word is padded to eight digits so that leading zeros survive: 0x1A2B becomes "00001A2B".
// The result can be compared directly with the classId that readFactory fills in.
juce::String classIdFromWords (juce::uint32 w1, juce::uint32 w2, juce::uint32 w3, juce::uint32 w4)
{
    juce::String text;

    for (auto word : { w1, w2, w3, w4 })
        text << juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8);

    return text.toUpperCase();
}

juce::File normalisedFile (const juce::File& file)
{
    // Purely a text operation on the path: the disk is not consulted and symbolic links are not
    // followed.
    const auto path = std::filesystem::path (file.getFullPathName().toStdString()).lexically_normal();
    return juce::File (juce::String (path.string()));
}

juce::File findModuleBinary (const juce::File& bundleToFind)
{
    // Normalised first because the binary's name is taken from the last path segment, which must
    // be the bundle's own name and not "..".
    const auto bundle = normalisedFile (bundleToFind);
    const auto name = bundle.getFileNameWithoutExtension() + ".so";
    // On x86_64, /p/Foo.vst3 gives /p/Foo.vst3/Contents/x86_64-linux/Foo.so. Nothing here checks
    // that the file exists; withModuleFactory does that before loading.
    return bundle.getChildFile ("Contents")
        .getChildFile (juce::String (moduleArchitecture) + "-linux")
        .getChildFile (name);
}

namespace
{
    /** Opens the bundle's module as a host does (ModuleEntry), lends `use` its factory
        (which `use` releases before it returns) and closes it again (ModuleExit); false
        with the reason in `error` where the module cannot be entered or `use` fails. */
    bool withModuleFactory (const juce::File& bundle, const std::function<bool (Steinberg::IPluginFactory*)>& use, juce::String& error)
    {
        const auto binary = findModuleBinary (bundle);

        if (! binary.existsAsFile())
        {
            error = "no module binary in bundle: " + binary.getFullPathName();
            return false;
        }

        // Closes itself when it goes out of scope, so the early returns below need no close of
        // their own.
        juce::DynamicLibrary library;

        if (! library.open (binary.getFullPathName()))
        {
            error = "cannot open module: " + binary.getFullPathName();
            return false;
        }

        using EntryFunction = bool (*) (void*);
        using ExitFunction = bool (*)();
        using FactoryFunction = Steinberg::IPluginFactory*(PLUGIN_API*) ();

        auto* moduleEntry = reinterpret_cast<EntryFunction> (library.getFunction ("ModuleEntry"));
        auto* moduleExit = reinterpret_cast<ExitFunction> (library.getFunction ("ModuleExit"));
        auto* getFactory = reinterpret_cast<FactoryFunction> (library.getFunction ("GetPluginFactory"));

        // All three are required before the module is entered, so that a module which has been
        // entered can also be exited.
        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        {
            error = "module does not export ModuleEntry, ModuleExit and GetPluginFactory";
            return false;
        }

        // A Linux module expects the handle from dlopen here. If it refuses, it counts as not
        // entered, and ModuleExit is not called.
        if (! moduleEntry (library.getNativeHandle()))
        {
            error = "ModuleEntry failed";
            return false;
        }

        // A null factory is passed on as it is: each lambda has to handle it. No interface pointer
        // may outlive this call.
        const auto ok = use (getFactory());
        // ModuleExit is code inside the module, so it has to run before the library is closed.
        moduleExit();
        library.close();
        return ok;
    }
} // namespace

// If the module cannot be entered or has no factory, info keeps its previous contents.
bool readFactory (const juce::File& bundle, Vst3FactoryInfo& info, juce::String& error)
{
    return withModuleFactory (
        bundle,
        [&] (Steinberg::IPluginFactory* factoryPointer) {
            bool ok = true;

            {
                // Takes over the reference GetPluginFactory handed out. The inner braces release
                // factory2 and then factory before the lambda returns, and so before ModuleExit.
                Held<Steinberg::IPluginFactory> factory { factoryPointer };

                if (factory.ptr == nullptr)
                {
                    error = "GetPluginFactory returned no factory";
                    ok = false;
                }
                else
                {
                    Steinberg::PFactoryInfo factoryInfo;
                    factory->getFactoryInfo (&factoryInfo);
                    info.vendor = fromField (factoryInfo.vendor);
                    info.url = fromField (factoryInfo.url);
                    info.email = fromField (factoryInfo.email);

                    // An optional extension of the factory. Without it, the classes are still
                    // listed, but their subCategories, vendor, version and sdkVersion stay empty.
                    Held<Steinberg::IPluginFactory2> factory2;
                    if (factory->queryInterface (Steinberg::IPluginFactory2_iid, factory2.out()) != Steinberg::kResultOk)
                        factory2.ptr = nullptr;

                    // Lets a caller reuse the same info for several bundles without the classes
                    // piling up.
                    info.classes.clear();

                    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
                    {
                        Vst3ClassInfo entry;
                        Steinberg::PClassInfo classInfo;

                        // A class that cannot be read is left out, so a position in info.classes
                        // need not equal the factory's class index.
                        if (factory->getClassInfo (i, &classInfo) != Steinberg::kResultOk)
                            continue;

                        entry.kind = fromField (classInfo.category);
                        entry.classId = hexOf (classInfo.cid);
                        entry.name = fromField (classInfo.name);

                        Steinberg::PClassInfo2 classInfo2;

                        if (factory2.ptr != nullptr && factory2->getClassInfo2 (i, &classInfo2) == Steinberg::kResultOk)
                        {
                            entry.subCategories = fromField (classInfo2.subCategories);
                            entry.vendor = fromField (classInfo2.vendor);
                            entry.version = fromField (classInfo2.version);
                            entry.sdkVersion = fromField (classInfo2.sdkVersion);
                        }

                        info.classes.push_back (entry);
                    }
                }
            }

            return ok;
        },
        error);
}

namespace
{
    /** Blocks of silence through an active audio module in real time, on a thread of its
        own, from construction to destruction: every audio bus the module declares gets its
        channels, all zero, and nothing else comes (no parameter changes, no transport). */
    class SilencePlayer
    {
    public:
        // Expects a component that is already set up and active. Both references must outlive the
        // player.
        SilencePlayer (Steinberg::Vst::IComponent& component, Steinberg::Vst::IAudioProcessor& processorToCall,
                       double rate, int block)
            : processor (processorToCall), sampleRate (rate), blockSize (block)
        {
            // Stereo in and stereo out with blocks of 512 make four vectors of 512 zeros and two
            // lists of two channel pointers, inputs first.
            for (const auto direction : { Steinberg::Vst::kInput, Steinberg::Vst::kOutput })
            {
                auto& buses = direction == Steinberg::Vst::kInput ? inputs : outputs;

                for (Steinberg::int32 i = 0; i < component.getBusCount (Steinberg::Vst::kAudio, direction); ++i)
                {
                    // Zeroed beforehand, so a bus whose info is not filled in counts as having no
                    // channels.
                    Steinberg::Vst::BusInfo info {};
                    component.getBusInfo (Steinberg::Vst::kAudio, direction, i, info);
                    auto& bus = buses.emplace_back();
                    bus.numChannels = info.channelCount;

                    auto& channels = channelLists.emplace_back();
                    for (Steinberg::int32 c = 0; c < info.channelCount; ++c)
                        channels.push_back (samples.emplace_back ((size_t) blockSize, 0.0f).data());
                }
            }

            // The pointer lists are all made: none moves from here on.
            size_t list = 0;
            // Same order as the loop above, so the running index pairs each bus with its own list:
            // in the stereo example the input gets list 0 and the output list 1.
            for (auto* buses : { &inputs, &outputs })
                for (auto& bus : *buses)
                    bus.channelBuffers32 = channelLists[list++].data();

            // Processing is announced before the thread can make its first process call. The
            // thread starts last, when all the buffers it reads are in place.
            processor.setProcessing (true);
            thread = std::thread ([this] { run(); });
        }

        ~SilencePlayer()
        {
            // The join waits for the current process call and sleep to end, so no process call can
            // overlap or follow setProcessing (false). At 48000 Hz and 512 samples that sleep is
            // about 11 ms.
            stopping = true;
            thread.join();
            processor.setProcessing (false);
        }

    private:
        void run()
        {
            // Linux accepts at most 15 characters for a thread name.
            pthread_setname_np (pthread_self(), hostAudioThreadName.toRawUTF8());

            // One structure serves every call; its bus pointers stay valid because the bus vectors
            // no longer change once the thread runs.
            Steinberg::Vst::ProcessData data;
            data.processMode = Steinberg::Vst::kRealtime;
            data.symbolicSampleSize = Steinberg::Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = (Steinberg::int32) inputs.size();
            data.numOutputs = (Steinberg::int32) outputs.size();
            data.inputs = inputs.data();
            data.outputs = outputs.data();

            const auto start = std::chrono::steady_clock::now();
            juce::int64 done = 0;

            while (! stopping)
            {
                processor.process (data);
                done += blockSize;
                // Each deadline is counted from the start and not from the last wake-up, so small
                // delays do not add up: after three blocks of 512 at 48000 Hz it is 32 ms. After a
                // slow block the sleep returns at once until the loop has caught up.
                std::this_thread::sleep_until (start + std::chrono::duration<double> ((double) done / sampleRate));
            }
        }

        Steinberg::Vst::IAudioProcessor& processor;
        const double sampleRate;
        const int blockSize;
        std::vector<Steinberg::Vst::AudioBusBuffers> inputs, outputs;
        std::list<std::vector<float>> samples; // every channel's, zero throughout
        // One list per bus, inputs before outputs; channelBuffers32 of each bus points into it.
        std::vector<std::vector<float*>> channelLists;
        // Set by the destroying thread and read by the audio thread, hence atomic.
        std::atomic<bool> stopping { false };
        std::thread thread;
    };
} // namespace

bool runActivatedInstance (const juce::File& bundle, double sampleRate, int blockSize, bool processSilence,
                           const std::function<void()>& whileActive, juce::String& error)
{
    return withModuleFactory (
        bundle,
        [&] (Steinberg::IPluginFactory* factoryPointer) {
            bool ok = false;

            {
                // Holders are released in reverse order of declaration: processor, component,
                // factory.
                Held<Steinberg::IPluginFactory> factory { factoryPointer };
                Held<Steinberg::Vst::IComponent> component;

                // Stops at the first instance created. An audio class that fails to instantiate is
                // passed over and the next one is tried.
                for (Steinberg::int32 i = 0; factory.ptr != nullptr && component.ptr == nullptr && i < factory->countClasses(); ++i)
                {
                    Steinberg::PClassInfo classInfo;

                    if (factory->getClassInfo (i, &classInfo) == Steinberg::kResultOk
                        && juce::String (classInfo.category) == kVstAudioEffectClass
                        && factory->createInstance (classInfo.cid, Steinberg::Vst::IComponent_iid, component.out()) != Steinberg::kResultOk)
                        component.ptr = nullptr;
                }

                Held<Steinberg::Vst::IAudioProcessor> processor;

                // Also reached when the module returned no factory, since the loop above then
                // never runs.
                if (component.ptr == nullptr)
                {
                    error = "the factory created no audio module";
                }
                else if (component->initialize (nullptr) != Steinberg::kResultOk)
                {
                    error = "the audio module did not initialise";
                }
                else
                {
                    // The block limit announced here equals the numSamples SilencePlayer sends, so
                    // no block exceeds it.
                    Steinberg::Vst::ProcessSetup setup { Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, blockSize, sampleRate };

                    // The order matters: VST3 wants setupProcessing while the component is still
                    // inactive, and the short-circuit keeps setActive from running after a refused
                    // setup.
                    if (component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, processor.out()) != Steinberg::kResultOk
                        || processor.ptr == nullptr || processor->setupProcessing (setup) != Steinberg::kResultOk
                        || component->setActive (true) != Steinberg::kResultOk)
                    {
                        error = "the audio module did not take the processing setup or activate";
                    }
                    else
                    {
                        {
                            // Has a scope of its own, so the player's thread has ended and
                            // processing is off before setActive (false) below.
                            std::optional<SilencePlayer> silence;
                            if (processSilence)
                                silence.emplace (*component.ptr, *processor.ptr, sampleRate, blockSize);

                            // Runs on the calling thread; the instance stays active exactly until
                            // it returns.
                            whileActive();
                        }

                        component->setActive (false);
                        ok = true;
                    }

                    // Balances the successful initialize, whether or not activation worked, and
                    // comes before the holders release the instance.
                    component->terminate();
                }
            }

            return ok;
        },
        error);
}

juce::StringArray readProgramNames (juce::AudioPluginInstance& instance)
{
    // JUCE calls this visitor method only for a VST3 instance; for other formats the pointer stays
    // null and the result is an empty list.
    struct ComponentFinder : public juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    ComponentFinder finder;
    instance.getExtensions (finder);

    if (finder.component == nullptr)
        return {};

    Held<Steinberg::Vst::IUnitInfo> units;

    if (finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, units.out()) != Steinberg::kResultOk
        || units.ptr == nullptr)
    {
        units.ptr = nullptr;
        return {};
    }

    // The program list of the root unit is the plug-in's own list of programs.
    Steinberg::Vst::UnitInfo root {};
    Steinberg::Vst::ProgramListID listId = Steinberg::Vst::kNoProgramListId;

    // root is overwritten on each pass, so the list id is copied out as soon as the root unit
    // turns up.
    for (Steinberg::int32 u = 0; u < units->getUnitCount(); ++u)
        if (units->getUnitInfo (u, root) == Steinberg::kResultOk && root.id == Steinberg::Vst::kRootUnitId)
            listId = root.programListId;

    juce::StringArray names;

    if (listId == Steinberg::Vst::kNoProgramListId)
        return names;

    for (Steinberg::int32 l = 0; l < units->getProgramListCount(); ++l)
    {
        Steinberg::Vst::ProgramListInfo list {};

        if (units->getProgramListInfo (l, list) != Steinberg::kResultOk || list.id != listId)
            continue;

        // A program whose name cannot be read is skipped, so an index in the result can be lower
        // than the plug-in's program index: if program 1 of 0 to 2 fails, program 2 ends up at
        // index 1.
        for (Steinberg::int32 p = 0; p < list.programCount; ++p)
        {
            Steinberg::Vst::String128 name {};

            if (units->getProgramName (list.id, p, name) == Steinberg::kResultOk)
                names.add (fromString128 (name));
        }
    }

    return names;
}

} // namespace velko::host
