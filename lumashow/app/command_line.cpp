/*
 * Takes the movie path out of the raw command-line text, with one template serving both the narrow
 * and the wide form.
 */
#include "app/command_line.h"

namespace {

template <typename Text>
Text PathFromCommandLine(const Text& commandLine)
{
    std::size_t end = commandLine.size();
    while (end > 0 && (commandLine[end - 1] == ' ' || commandLine[end - 1] == '\t'))
        --end;
    // The length test keeps a lone quote from matching as both ends. The next quote must be the
    // last character: "a" "b" stays whole.
    const bool enclosed = end >= 2 && commandLine[0] == '"' && commandLine[end - 1] == '"' &&
                          commandLine.find('"', 1) == end - 1;
    if (enclosed)
        return commandLine.substr(1, end - 2);
    return commandLine;
}

}  // namespace

bool IsEmptyQuotedArgument(const std::string& commandLine)
{
    return commandLine == "\"\"";
}

std::string MoviePathFromCommandLine(const std::string& commandLine)
{
    return PathFromCommandLine(commandLine);
}

std::wstring MoviePathFromCommandLine(const std::wstring& commandLine)
{
    return PathFromCommandLine(commandLine);
}
