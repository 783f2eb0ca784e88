/*
 * Hands the process arguments, without the program name, to runCommandLine together with stdout
 * and stderr wrapped as JUCE streams, and returns its result as the exit code.
 */
#include "tools/HostCommands.h"
#include <juce_events/juce_events.h>
#include <cstdio>

namespace
{
/** Writes to a C stream; JUCE has no output stream for stdout and stderr. */
class StdioOutputStream : public juce::OutputStream
{
public:
    explicit StdioOutputStream (std::FILE* fileToUse) : file (fileToUse) {}
    // Flushes without closing, since the FILE belongs to the caller.
    ~StdioOutputStream() override { flush(); }

    void flush() override { std::fflush (file); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }

    bool write (const void* data, size_t numBytes) override
    {
        written += (juce::int64) numBytes;
        return std::fwrite (data, 1, numBytes, file) == numBytes;
    }

private:
    std::FILE* file;
    juce::int64 written = 0;
};
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that JUCE is running before the command starts and shuts down only after
    // both streams have been flushed.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    StdioOutputStream out (stdout), err (stderr);
    return velko::host::runCommandLine (args, out, err);
}
