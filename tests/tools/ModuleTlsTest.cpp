// The built module's thread-local storage, as a host's loader meets it. The VST3 client
// is compiled with the initial-exec TLS model (its one flag must not allocate on a new
// audio thread), and such a module's whole TLS segment then comes out of glibc's static
// TLS reserve, about 1.6 KB that every module loaded into the process draws on.

#include <gtest/gtest.h>
#include "tools/Vst3Factory.h"
#include "HostRun.h"

namespace
{

struct CommandRun
{
    int exitCode = -1;
    juce::String output;
};

CommandRun runCommand (const juce::StringArray& args)
{
    // As in HostRun.h: a shell in between reports a crash as 128 plus the signal.
    juce::StringArray command { "/bin/sh", "-c", "\"$0\" \"$@\"; exit $?" };
    command.addArray (args);

    CommandRun run;
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = child.readAllProcessOutput();
    if (child.waitForProcessToFinish (30000))
        run.exitCode = (int) child.getExitCode();
    else
        child.kill();

    return run;
}

juce::String moduleBinary()
{
    return velko::host::findModuleBinary (juce::File (hostrun::bundlePath)).getFullPathName();
}

// The TLS segment's size in memory, from readelf's program headers:
// "TLS  <offset> <vaddr> <paddr> <filesz> <memsz> <flags> <align>". 0 without one.
juce::int64 tlsSegmentBytes (const juce::String& programHeaders)
{
    for (const auto& line : juce::StringArray::fromLines (programHeaders))
    {
        auto fields = juce::StringArray::fromTokens (line.trim(), false);
        fields.removeEmptyStrings();
        if (fields.size() >= 6 && fields[0] == "TLS")
            return fields[5].getHexValue64();
    }

    return 0;
}

TEST (ModuleTls, SegmentIsAFewBytes)
{
    const auto module = moduleBinary();
    const auto headers = runCommand ({ "readelf", "-lW", module });
    ASSERT_EQ (headers.exitCode, 0) << headers.output;
    ASSERT_TRUE (headers.output.contains ("LOAD")) << headers.output;

    // JUCE's client keeps a one-byte flag; paint scratch and the like belong elsewhere.
    const auto bytes = tlsSegmentBytes (headers.output);
    if (bytes > 16)
    {
        juce::String tlsSymbols;
        for (const auto& line : juce::StringArray::fromLines (runCommand ({ "readelf", "-sW", "-C", module }).output))
            if (line.contains (" TLS "))
                tlsSymbols << line.trim() << "\n";

        FAIL() << "the module's TLS segment takes " << bytes << " bytes; its thread-locals:\n"
               << tlsSymbols;
    }
}

// Each copy of a module under another path is loaded anew with its own static TLS: at
// 400 bytes a module, the fifth copy was refused ("cannot allocate memory in static TLS
// block"), and so would the plug-in be in a host that holds other such modules.
TEST (ModuleTls, FiveCopiesLoadIntoOneProcess)
{
    const auto run = runCommand ({ LOAD_MODULE_COPIES_PATH, moduleBinary(), "5" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("copy 5 loaded")) << run.output;
}

} // namespace
