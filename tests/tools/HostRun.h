#pragma once

// Runs the velko_host executable the way a user does and reads its report back: one
// record per line, a name and key=value fields.

#include "tools/HostCommands.h"
#include <juce_core/juce_core.h>
#include <map>
#include <vector>

namespace hostrun
{

/** The bundle that was just built. */
inline const juce::String bundlePath { KAVRI_BUNDLE_PATH };

struct Record
{
    juce::String name;
    juce::StringPairArray fields { false };
};

struct HostRun
{
    int exitCode = -1;
    juce::String output;
    std::vector<Record> records;

    std::vector<Record> all (const juce::String& name) const
    {
        std::vector<Record> found;

        for (const auto& record : records)
            if (record.name == name)
                found.push_back (record);

        return found;
    }

    Record first (const juce::String& name) const
    {
        const auto found = all (name);
        return found.empty() ? Record {} : found.front();
    }

    std::map<juce::String, Record> parametersByName() const
    {
        std::map<juce::String, Record> byName;

        for (const auto& record : all ("parameter"))
            byName[record.fields["name"]] = record;

        return byName;
    }
};

/** Runs the host with `args` until it ends. Its output is read to the end first, which
    lasts as long as the host runs: a hung host is left to ctest's timeout. */
inline HostRun runHost (const juce::StringArray& args, int streams = juce::ChildProcess::wantStdOut)
{
    // JUCE's ChildProcess reports a process that a signal ended (a crash) as exit code 0.
    // A shell in between waits for the host and exits with 128 plus the signal instead.
    juce::StringArray command { "/bin/sh", "-c", "\"$0\" \"$@\"; exit $?", VELKO_HOST_PATH };
    command.addArray (args);

    HostRun run;
    juce::ChildProcess child;

    if (! child.start (command, streams))
        return run;

    run.output = child.readAllProcessOutput();

    // The output has ended: the host is exiting.
    if (! child.waitForProcessToFinish (10000))
    {
        child.kill();
        return run;
    }

    run.exitCode = (int) child.getExitCode();

    for (const auto& line : juce::StringArray::fromLines (run.output))
    {
        if (line.isEmpty())
            continue;

        Record record;
        record.name = velko::host::parseReportLine (line, record.fields);
        run.records.push_back (record);
    }

    return run;
}

} // namespace hostrun
