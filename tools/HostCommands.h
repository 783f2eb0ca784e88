#pragma once

#include <juce_core/juce_core.h>

namespace velko::host
{

/** Runs one velko_host command (arguments without the program name), writing the
    line-oriented report to out and problems to err. Returns the process exit code:
    0 on success, 1 when the command failed, 2 for a usage error.
    Must run on the JUCE message thread.
*/
int runCommandLine (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err);

/** The text of velko_host --help. */
juce::String helpText();

/** One report line: the record name, then tab-separated key=value fields. Tabs and line
    breaks inside values become blanks, so every record stays on one line.
*/
juce::String reportLine (const juce::String& record, const juce::StringPairArray& fields);

/** Writes one report line and flushes it, so that a reader sees each record as it comes. */
void writeReport (juce::OutputStream& out, const juce::String& record, const juce::StringPairArray& fields);

/** Splits a report line back into its record name and fields. */
juce::String parseReportLine (const juce::String& line, juce::StringPairArray& fields);

} // namespace velko::host
