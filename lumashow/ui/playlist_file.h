// Playlist files: M3U and M3U8 lists read and written, and the player's kept
// list (the playlist saved on exit and restored at the next start). Bytes in,
// bytes out: the Windows side reads and writes the files, turns an entry's
// text into a path (UTF-8 or the system code page to wide, a relative entry
// against the list's folder) and adds it as any other path. Portable.
//
//   PlaylistText list = ParsePlaylistText(bytes);
//   if (list.refusal != ListRefusal::None) ...  // nothing of it is added
//   for (const ListEntry& entry : list.entries) ... ResolveListEntry(folder, Widen(entry)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lists beyond these are not lists: the player lists at most a few thousand
// movies of at most 255 characters (765 bytes in UTF-8) each.
constexpr std::size_t kLongestListBytes = 8u << 20;
constexpr std::size_t kLongestListLine = 4096;  // bytes, without the line end
constexpr std::size_t kMostListEntries = 20000;

// How the bytes of an entry are to be read.
enum class ListTextKind {
    Utf8,      // a UTF-8 text (with or without its byte-order mark), or a file:// URL
    CodePage,  // not UTF-8: the system's code page, as older players write
};

enum class ListRefusal {
    None,
    TooLarge,        // over kLongestListBytes
    NotText,         // a zero byte or another control character: binary, or UTF-16
    LineTooLong,     // a line over kLongestListLine
    TooManyEntries,  // over kMostListEntries
};

struct ListEntry {
    std::string location;  // the entry as written, blanks around it taken off
    ListTextKind kind = ListTextKind::Utf8;
    int seconds = -1;   // the length its #EXTINF line gives; -1 when none
    std::string title;  // the title its #EXTINF line gives (after the comma)
};

struct PlaylistText {
    ListRefusal refusal = ListRefusal::None;
    std::vector<ListEntry> entries;  // empty when refused
};

// Reads an M3U or M3U8 text: one entry a line (LF, CRLF or CR ends), empty
// lines and lines starting with '#' skipped, an "#EXTINF:<seconds>,<title>"
// line giving the length and title of the entry after it. A text that is
// valid UTF-8 (with or without byte-order mark) is UTF-8; any other is in
// the system's code page. "file:" URLs become paths (%XX decoded, UTF-8).
PlaylistText ParsePlaylistText(const std::string& bytes);

// True when the name ends in ".m3u" or ".m3u8", ignoring case.
bool IsPlaylistFileName(const std::string& path);

// The path an entry names, for a list in listFolder (an absolute folder,
// with or without a trailing backslash): '/' becomes '\'; "C:\..." and
// "\\server\..." stand as they are, "\..." is taken on the folder's drive
// (or share), anything else below the folder. "." and ".." are left for the
// system's full-path function. An entry naming an address other than a file
// ("http://...") is returned as it is.
std::wstring ResolveListEntry(const std::wstring& listFolder, const std::wstring& location);

// An M3U8 text (UTF-8, no byte-order mark, CRLF line ends): "#EXTM3U", then
// for each entry "#EXTINF:<seconds>,<title>" (seconds -1 when unknown; the
// title, when empty, is the file name without its extension) and its
// location. Line breaks in titles become blanks.
std::string WriteM3u8Text(const std::vector<ListEntry>& entries);

// The kept list: entries with UTF-8 locations, the entry that was current
// and the second it was at.
struct KeptList {
    std::vector<ListEntry> entries;
    int current = -1;  // index into entries; -1 for none
    int second = 0;    // of the current entry
};

// The kept list as an M3U8 text that other players read too, with two lines
// of its own at the end: "#CLIPDECK-CURRENT:<index>,<second>" and
// "#CLIPDECK-CHECK:<entries>,<CRC-32 of every byte before this line>".
std::string WriteKeptListText(const KeptList& list);

// A kept list written by WriteKeptListText. A damaged text (cut short, a
// check that does not match, a line not ours where ours must be, an index
// out of range) gives an empty list: never a part of one.
KeptList ParseKeptListText(const std::string& bytes);

// CRC-32 of the IEEE 802.3 polynomial (as zip and PNG use), over size bytes.
uint32_t Crc32(const void* data, std::size_t size);
