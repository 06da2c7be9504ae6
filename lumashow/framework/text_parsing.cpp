// Pure text helpers of the window framework (no Windows headers).
#include "framework/text_parsing.h"

#include <type_traits>

namespace {

template <typename Char>
const Char* AfterProgramName(const Char* commandLine)
{
    static const Char kEmpty[1] = {0};
    if (!commandLine)
        return kEmpty;
    // Compare as unsigned: bytes of a multi-byte code page (0x80 and up) are
    // part of the name, not blanks.
    using Unit = typename std::make_unsigned<Char>::type;
    auto at = [](const Char* p) { return static_cast<Unit>(*p); };
    const Char* p = commandLine;
    bool inQuotes = false;
    while (at(p) > ' ' || (at(p) != 0 && inQuotes)) {
        if (*p == '"')
            inQuotes = !inQuotes;
        ++p;
    }
    while (at(p) != 0 && at(p) <= ' ')
        ++p;
    return p;
}

}  // namespace

const char* CommandLineAfterProgramName(const char* commandLine)
{
    return AfterProgramName(commandLine);
}

const wchar_t* CommandLineAfterProgramName(const wchar_t* commandLine)
{
    return AfterProgramName(commandLine);
}

namespace {

// Reads the zero-terminated string at `pos`; false when no terminator lies
// inside the buffer.
template <typename Char>
bool ReadTerminated(const Char* buffer, std::size_t size, std::size_t pos, std::basic_string<Char>& out)
{
    std::size_t end = pos;
    while (end < size && buffer[end] != 0)
        ++end;
    if (end >= size)
        return false;
    out.assign(buffer + pos, end - pos);
    return true;
}

template <typename Char>
std::vector<std::basic_string<Char>> SplitSelection(const Char* buffer, std::size_t bufferChars)
{
    using String = std::basic_string<Char>;
    std::vector<String> paths;
    if (!buffer || bufferChars == 0)
        return paths;
    String first;
    if (!ReadTerminated(buffer, bufferChars, 0, first) || first.empty())
        return paths;
    std::size_t pos = first.size() + 1;
    if (pos >= bufferChars || buffer[pos] == 0) {
        paths.push_back(first);  // a single selection is returned as one full path
        return paths;
    }
    const bool hasSeparator = first.back() == '\\' || first.back() == '/';
    String name;
    while (pos < bufferChars && buffer[pos] != 0) {
        if (!ReadTerminated(buffer, bufferChars, pos, name))
            break;
        paths.push_back(hasSeparator ? first + name : first + static_cast<Char>('\\') + name);
        pos += name.size() + 1;
    }
    return paths;
}

}  // namespace

std::vector<std::string> SplitSelectedPaths(const char* buffer, std::size_t bufferChars)
{
    return SplitSelection(buffer, bufferChars);
}

std::vector<std::wstring> SplitSelectedPaths(const wchar_t* buffer, std::size_t bufferChars)
{
    return SplitSelection(buffer, bufferChars);
}

std::string FilterToDialogForm(const std::string& barSeparated)
{
    std::string out = barSeparated;
    for (char& c : out) {
        if (c == '|')
            c = '\0';
    }
    if (out.empty() || out.back() != '\0')
        out.push_back('\0');
    out.push_back('\0');
    return out;
}
