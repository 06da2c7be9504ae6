/*
 * Turns playlist bytes into entries and entries back into bytes, with no file access of its own.
 * Reading checks size and control characters first, then settles the encoding for the whole text,
 * and only then splits it into lines, where an #EXTINF line waits in a pending entry for the
 * location that follows. The kept list is the same format with two closing comment lines, so its
 * reader verifies the check line and CRC, then the current line, and last passes the body to the
 * ordinary parser. A refusal at any stage gives no entries at all. ResolveListEntry works
 * separately, on text already widened.
 */
#include "ui/playlist_file.h"

#include <cstdio>
#include <cstring>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";
const char kExtInf[] = "#EXTINF:";
const char kCurrentTag[] = "#CLIPDECK-CURRENT:";
const char kCheckTag[] = "#CLIPDECK-CHECK:";

bool StartsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix compares unequal, so callers need no length test.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Well-formed UTF-8 as the standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        std::size_t more;
        // The narrowed ranges shut out E0 80 80 (overlong), ED A0 80 (the surrogate U+D800) and F4
        // 90 80 80 (U+110000).
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;
            if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Ensures that s[i + 1] to s[i + more] exist: a three-byte lead with two bytes left has n
        // - i = 2 and more = 2, and fails.
        if (n - i <= more)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= more; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF)
                return false;
        }
        i += more + 1;
    }
    return true;
}

// A decimal number of at most nine digits, with an optional minus sign, and
// nothing else; false for anything else.
bool ParseWholeNumber(const std::string& text, int* value)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    // Nine digits reach 999999999 at most, which fits an int, so the sum below cannot overflow. A
    // lone "-" fails here too.
    if (i == text.size() || text.size() - i > 9)
        return false;
    int result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
    }
    *value = negative ? -result : result;
    return true;
}

// "#EXTINF:<seconds>[ attributes],<title>": seconds may carry a fraction
// ("12.5") and other players' attributes; what does not read as a number
// gives -1.
void ReadExtInf(const std::string& line, ListEntry* entry)
{
    const std::string rest = line.substr(std::strlen(kExtInf));
    const std::size_t comma = rest.find(',');
    entry->title = comma == std::string::npos ? std::string() : Trimmed(rest.substr(comma + 1));
    const std::string number = Trimmed(rest.substr(0, comma));
    std::size_t digits = 0;
    // Stops at the first character that is no digit: "12.5" gives 12, while "-1" has no leading
    // digit and so gives -1 through the else branch.
    while (digits < number.size() && digits < 9 && number[digits] >= '0' && number[digits] <= '9')
        ++digits;
    int seconds = -1;
    if (digits > 0 && ParseWholeNumber(number.substr(0, digits), &seconds))
        entry->seconds = seconds;
    else
        entry->seconds = -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsUrlScheme(const std::string& text, std::size_t colon)
{
    // Two letters at least, so that a drive ("C:") is never taken for one.
    if (colon < 2)
        return false;
    // The first character must be a letter; digits, '+', '-' and '.' are accepted after it.
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

// "file:///C:/a%20b.amv" -> "C:/a b.amv", "file://server/share/x" ->
// "//server/share/x" (the bytes of a URL are UTF-8). False when the text is
// no file URL or decodes to a control character.
bool FileUrlToPath(const std::string& location, std::string* path)
{
    if (location.size() < 7)
        return false;
    std::string scheme = location.substr(0, 7);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "file://")
        return false;
    std::string rest = location.substr(7);
    // Cuts nine characters, not ten, to keep the slash: "localhost/C:/a.amv" becomes "/C:/a.amv",
    // which the drive case below shortens to "C:/a.amv".
    if (rest.compare(0, 10, "localhost/") == 0)
        rest = rest.substr(9);
    // "/C:/..." is a drive; "server/share" a share.
    if (rest.size() >= 3 && rest[0] == '/' && rest[2] == ':')
        rest = rest.substr(1);
    else if (!rest.empty() && rest[0] != '/')
        rest = "//" + rest;
    std::string decoded;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A '%' without two hex digits after it is an ordinary character, so "100%.amv" stays
        // whole. Decoding is done once: "%2541" gives "%41".
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            const char byte = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            // CheckShape saw only the escaped form, so a "%0A" has to be caught here or a line
            // break would enter the path.
            if (static_cast<unsigned char>(byte) < 0x20)
                return false;
            decoded += byte;
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    // ParsePlaylistText marks each converted URL as Utf8, even in a code-page list, and relies on
    // this test for it.
    if (!IsValidUtf8(decoded))
        return false;
    *path = decoded;
    return true;
}

std::string FileTitle(const std::string& location)
{
    const std::size_t slash = location.find_last_of("\\/");
    std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot starts no extension: ".amv" keeps its name instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// A line break inside a title would start a new line that a reader could take for another entry.
std::string OneLine(std::string text)
{
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// Splits the text into lines, dropping the line ends (LF, CRLF or CR).
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // CRLF is one line end; a CR followed by anything else ends a line by itself.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Runs on the raw text before it is split, so a refused text costs no list of lines. Lengths are
// bytes, not characters: a line of 4096 passes and one of 4097 is refused.
ListRefusal CheckShape(const std::string& text)
{
    if (text.size() > kLongestListBytes)
        return ListRefusal::TooLarge;
    std::size_t lineLength = 0;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            lineLength = 0;
            continue;
        }
        if (byte < 0x20 && c != '\t')
            return ListRefusal::NotText;
        if (byte == 0x7F)
            return ListRefusal::NotText;
        if (++lineLength > kLongestListLine)
            return ListRefusal::LineTooLong;
    }
    return ListRefusal::None;
}

}  // namespace

PlaylistText ParsePlaylistText(const std::string& bytes)
{
    PlaylistText result;
    const bool marked = StartsWith(bytes, kByteOrderMark);
    // The mark must go before parsing, or a first line such as "#EXTM3U" would not start with '#'
    // and would be read as an entry.
    const std::string text = marked ? bytes.substr(3) : bytes;
    result.refusal = bytes.size() > kLongestListBytes ? ListRefusal::TooLarge : CheckShape(text);
    if (result.refusal != ListRefusal::None)
        return result;
    // One verdict covers the whole text: without a mark, a single malformed byte makes the plain
    // entries CodePage. A mark settles it without the validity test.
    const ListTextKind kind = marked || IsValidUtf8(text) ? ListTextKind::Utf8 : ListTextKind::CodePage;

    ListEntry next;  // what an #EXTINF line said of the entry to come
    for (const std::string& raw : SplitLines(text)) {
        const std::string line = Trimmed(raw);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            if (StartsWith(line, kExtInf))
                ReadExtInf(line, &next);
            continue;
        }
        // Tested before the entry is added, so exactly 20000 are accepted and the next one refuses
        // the whole list.
        if (result.entries.size() == kMostListEntries) {
            result.entries.clear();
            result.refusal = ListRefusal::TooManyEntries;
            return result;
        }
        next.kind = kind;
        std::string path;
        if (FileUrlToPath(line, &path)) {
            next.location = path;
            next.kind = ListTextKind::Utf8;
        } else {
            next.location = line;
        }
        result.entries.push_back(next);
        // Keeps a title and length from passing on to a later entry without its own #EXTINF line.
        // Blank and other '#' lines leave the pending values in place.
        next = ListEntry();
    }
    return result;
}

bool IsPlaylistFileName(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // A separator after the last dot means the dot belongs to a folder, as in "C:\old.m3u\clip".
    if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos)
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == "m3u" || extension == "m3u8";
}

std::wstring ResolveListEntry(const std::wstring& listFolder, const std::wstring& location)
{
    const std::size_t colon = location.find(L"://");
    // Must come before the slashes are turned, which would spoil an address.
    if (colon != std::wstring::npos && IsUrlScheme(std::string(location.begin(), location.begin() + colon), colon))
        return location;
    std::wstring entry = location;
    for (wchar_t& c : entry) {
        if (c == L'/')
            c = L'\\';
    }
    // Only the letter and colon are tested, so "C:clip.amv" also comes back without the list's
    // folder.
    const bool drive = entry.size() >= 2 && entry[1] == L':' &&
                       ((entry[0] >= L'A' && entry[0] <= L'Z') || (entry[0] >= L'a' && entry[0] <= L'z'));
    if (drive || (entry.size() >= 2 && entry[0] == L'\\' && entry[1] == L'\\'))
        return entry;

    std::wstring folder = listFolder;
    for (wchar_t& c : folder) {
        if (c == L'/')
            c = L'\\';
    }
    if (!entry.empty() && entry[0] == L'\\') {
        // The folder's root: "C:" or "\\server\share".
        std::wstring root;
        if (folder.size() >= 2 && folder[1] == L':') {
            root = folder.substr(0, 2);
        } else if (folder.compare(0, 2, L"\\\\") == 0) {
            // For "\\nas\films\lists" the second find stops after "films", giving the root
            // "\\nas\films". With no further backslash, npos makes the root the whole folder.
            const std::size_t server = folder.find(L'\\', 2);
            const std::size_t share = server == std::wstring::npos ? server : folder.find(L'\\', server + 1);
            root = folder.substr(0, share);
        }
        return root + entry;
    }
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + entry;
}

std::string WriteM3u8Text(const std::vector<ListEntry>& entries)
{
    std::string text = "#EXTM3U\r\n";
    for (const ListEntry& entry : entries) {
        const std::string title = OneLine(entry.title.empty() ? FileTitle(entry.location) : entry.title);
        // Every negative length is written as -1, the value ReadExtInf gives for an unknown one.
        text += std::string(kExtInf) + std::to_string(entry.seconds < 0 ? -1 : entry.seconds) + "," + title + "\r\n";
        text += OneLine(entry.location) + "\r\n";
    }
    return text;
}

std::string WriteKeptListText(const KeptList& list)
{
    const int count = static_cast<int>(list.entries.size());
    // ParseKeptListText refuses the whole list for an index out of range, so a stale one is
    // written as -1, with second 0.
    const int current = list.current >= 0 && list.current < count ? list.current : -1;
    std::string text = WriteM3u8Text(list.entries);
    text += std::string(kCurrentTag) + std::to_string(current) + "," +
            std::to_string(current >= 0 && list.second > 0 ? list.second : 0) + "\r\n";
    // The line takes at most 37 characters: 16 for the tag, 10 for the count, the comma, 8 hex
    // digits and CRLF. It must stay last, as the CRC covers all text before it.
    char check[64];
    std::snprintf(check, sizeof check, "%s%d,%08x\r\n", kCheckTag, count,
                  static_cast<unsigned>(Crc32(text.data(), text.size())));
    return text + check;
}

KeptList ParseKeptListText(const std::string& bytes)
{
    const KeptList empty;
    // The writer ends with CRLF, so a text without it was cut. The search below starts at size - 3
    // to step over that final line end.
    if (bytes.size() > kLongestListBytes || bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0)
        return empty;
    // The check line: the last one, after the text it checks.
    const std::size_t checkStart = bytes.rfind('\n', bytes.size() - 3) + 1;  // 0 when it is the only line
    const std::string checkLine = bytes.substr(checkStart, bytes.size() - 2 - checkStart);
    if (!StartsWith(checkLine, kCheckTag))
        return empty;
    const std::string checkFields = checkLine.substr(std::strlen(kCheckTag));
    const std::size_t comma = checkFields.find(',');
    int count = 0;
    // Exactly eight hex digits are required, so the value built below fits 32 bits.
    if (comma == std::string::npos || !ParseWholeNumber(checkFields.substr(0, comma), &count) || count < 0 ||
        checkFields.size() - comma - 1 != 8)
        return empty;
    unsigned long crc = 0;
    for (std::size_t i = comma + 1; i < checkFields.size(); ++i) {
        const int digit = HexValue(checkFields[i]);
        if (digit < 0)
            return empty;
        crc = crc * 16 + static_cast<unsigned long>(digit);
    }
    const std::string body = bytes.substr(0, checkStart);
    // The body runs up to and including the line end before the check line, the same bytes
    // WriteKeptListText summed.
    if (Crc32(body.data(), body.size()) != crc || !StartsWith(body, "#EXTM3U\r\n"))
        return empty;

    // The line before it says which entry was current.
    if (body.size() < 2)
        return empty;
    // The body is at least the nine bytes of its header line here, so size - 3 cannot wrap.
    const std::size_t currentStart = body.rfind('\n', body.size() - 3) + 1;
    const std::string currentLine = body.substr(currentStart, body.size() - 2 - currentStart);
    if (!StartsWith(currentLine, kCurrentTag))
        return empty;
    const std::string currentFields = currentLine.substr(std::strlen(kCurrentTag));
    const std::size_t split = currentFields.find(',');
    KeptList list;
    // An index of -1 is valid and means no current entry; the upper bound is the count from the
    // check line, which the parsed entries must match below.
    if (split == std::string::npos || !ParseWholeNumber(currentFields.substr(0, split), &list.current) ||
        !ParseWholeNumber(currentFields.substr(split + 1), &list.second) || list.current < -1 ||
        list.current >= count || list.second < 0)
        return empty;

    // The current line begins with '#', so the ordinary parser skips it and it does not add to the
    // entry count.
    PlaylistText text = ParsePlaylistText(body);
    if (text.refusal != ListRefusal::None || static_cast<int>(text.entries.size()) != count)
        return empty;
    for (const ListEntry& entry : text.entries) {
        // A body that is not valid UTF-8 shows up here as CodePage entries, which a kept list may
        // not hold.
        if (entry.kind != ListTextKind::Utf8)
            return empty;
    }
    list.entries = std::move(text.entries);
    return list;
}

uint32_t Crc32(const void* data, std::size_t size)
{
    // Built once, on the first call, as a function-local static; later calls only read it.
    static const struct Table {
        uint32_t values[256];
        Table()
        {
            for (uint32_t n = 0; n < 256; ++n) {
                // Works out the effect of one byte value, lowest bit first, so the main loop can
                // take a byte at a time instead of a bit.
                uint32_t c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                values[n] = c;
            }
        }
    } table;
    // The starting value and the final inversion are part of the result, so changing either would
    // make lists already saved fail their check. Zero bytes give 0.
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        crc = table.values[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
