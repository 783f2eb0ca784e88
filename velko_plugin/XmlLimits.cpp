/*
 * Walks the text once, keeping a running count of open elements, and stops at the first start tag
 * that takes the count past the limit; names are not matched, so a true result does not mean the
 * text is well formed.
 */
#include "velko_plugin/XmlLimits.h"
#include <cstring>
#include <string>

namespace velko
{

bool xmlNestingWithinLimit (const juce::String& text)
{
    const std::string bytes = text.toStdString();
    const auto size = bytes.size();
    size_t i = 0;
    int depth = 0;

    auto startsAt = [&] (size_t position, const char* prefix) {
        return bytes.compare (position, std::strlen (prefix), prefix) == 0;
    };

    auto skipPast = [&] (const char* terminator) {
        const auto found = bytes.find (terminator, i);
        // Without a terminator the rest of the text is consumed, which ends the main loop.
        i = found == std::string::npos ? size : found + std::strlen (terminator);
    };

    while (i < size)
    {
        if (bytes[i] != '<')
        {
            ++i;
            continue;
        }

        // Tested before the general '!' case, which stops at the first '>', a character that
        // comments and CDATA may contain.
        if (startsAt (i, "<!--"))
        {
            skipPast ("-->");
            continue;
        }
        if (startsAt (i, "<![CDATA["))
        {
            skipPast ("]]>");
            continue;
        }

        const auto first = i + 1 < size ? bytes[i + 1] : '\0';

        if (first == '?' || first == '!')
        {
            skipPast (">");
            continue;
        }

        // Scan to the end of the tag, stepping over quoted attribute values.
        ++i;
        char quote = 0, previous = 0;
        while (i < size)
        {
            const auto c = bytes[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            // At the closing '>' this holds the character before it, so a slash inside a quoted
            // value is not mistaken for a self-closing tag.
            previous = c;
            ++i;
        }

        // A self-closing tag short-circuits before the increment and leaves depth alone; the 33rd
        // element open at once makes it 33 > 32 and fails.
        if (first == '/')
            --depth;
        else if (previous != '/' && ++depth > maxXmlDepth)
            return false;

        ++i;
    }

    return true;
}

} // namespace velko
