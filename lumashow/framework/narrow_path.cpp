/*
 * Turns wide paths into code-page strings that the narrow file functions can open, and code-page
 * text into wide. A given path is made absolute, measured, then converted directly; only when that
 * loses a character is its short name looked up and put through the same strict conversion.
 * Display text takes a separate, lossy route, so a refused path can still be named in a message.
 * The string functions report failure as an empty string.
 */
#include "framework/narrow_path.h"

#include <windows.h>

std::wstring WidenText(const std::string& text, unsigned codePage)
{
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int chars = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (chars <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(chars), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), length, &wide[0], chars);
    return wide;
}

// Without WC_NO_BEST_FIT_CHARS a letter the code page lacks may become a
// look-alike that names another file, and the loss goes unreported.
std::string PathInCodePage(const std::wstring& path)
{
    BOOL lossy = FALSE;
    const int bytes =
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lossy);
    if (bytes <= 0 || lossy)
        return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, &narrow[0], bytes, nullptr, &lossy);
    // With -1 as source length the count includes the terminating zero: "abc" gives bytes = 4 and
    // is cut to 3.
    narrow.resize(static_cast<std::size_t>(bytes - 1));
    return lossy ? std::string() : narrow;
}

std::string NarrowFilePath(const std::wstring& path)
{
    std::string narrow = PathInCodePage(path);
    if (!narrow.empty())
        return narrow;
    const DWORD length = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (length == 0)
        return std::string();
    std::wstring shortPath(length, L'\0');
    const DWORD copied = ::GetShortPathNameW(path.c_str(), &shortPath[0], length);
    // Success returns the length without the zero, hence below `length`; anything else means the
    // name no longer fits the buffer measured for it.
    if (copied == 0 || copied >= length)
        return std::string();
    shortPath.resize(copied);
    return PathInCodePage(shortPath);
}

std::string PathForDisplay(const std::wstring& path)
{
    const int bytes = ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, nullptr, 0, "?", nullptr);
    if (bytes <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, path.c_str(), -1, &narrow[0], bytes, "?", nullptr);
    narrow.resize(static_cast<std::size_t>(bytes - 1));
    return narrow;
}

CheckedPath CheckGivenPath(const std::wstring& given)
{
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length == 0) {
            full = given;
            break;
        }
        // A short buffer returns the size with the zero, success the length without it: a
        // 300-character path first returns 301, the buffer becomes 302, and the second call
        // returns 300.
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1);
    }
    CheckedPath checked;
    checked.shown = PathForDisplay(full);
    if (full.size() > kLongestPath) {
        checked.refusal = CheckedPath::TooLong;
        return checked;
    }
    checked.path = NarrowFilePath(full);
    if (checked.path.empty())
        checked.refusal = CheckedPath::NoShortName;
    return checked;
}
