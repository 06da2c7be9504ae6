#include "output_file.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace amvtools {

namespace {

#ifdef _WIN32
std::wstring wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(wcslen(w.c_str()));
    return w;
}

// Volume serial number and file index: the file's identity.
bool fileIdentity(const std::string& path, unsigned long long& volume, unsigned long long& index) {
    HANDLE h = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return false;
    volume = info.dwVolumeSerialNumber;
    index = (unsigned long long)info.nFileIndexHigh << 32 | info.nFileIndexLow;
    return true;
}
#endif

unsigned long long uniqueNumber() {
    static unsigned long long counter = 0;
    const auto now = (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const unsigned long long pid = (unsigned long long)_getpid();
#else
    const unsigned long long pid = (unsigned long long)getpid();
#endif
    return (now * 6364136223846793005ull + pid * 1442695040888963407ull + ++counter) >> 16;
}

// Creates a new file that did not exist before, never following a link.
std::FILE* createExclusive(const std::string& path, int& error) {
#ifdef _WIN32
    int fd = -1;
    error = _wsopen_s(&fd, wide(path).c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _SH_DENYWR,
                      _S_IREAD | _S_IWRITE);
    if (error || fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "w+b");
#else
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* f = fdopen(fd, "w+b");
#endif
    if (!f) {
        error = errno;
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        std::remove(path.c_str());
    }
    return f;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    unsigned long long va, ia, vb, ib;
    return fileIdentity(a, va, ia) && fileIdentity(b, vb, ib) && va == vb && ia == ib;
#else
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#endif
}

OutputFile::~OutputFile() { discard(); }

// The C library picks a small buffer when it is given none, whatever size is
// asked for, so the buffer is ours.
void OutputFile::bufferWrites() {
    constexpr size_t kBufferBytes = size_t(1) << 20;
    if (!buffer_) buffer_.reset(new LargeBuffer(kBufferBytes));
    std::setvbuf(file_, reinterpret_cast<char*>(buffer_->data()), _IOFBF, kBufferBytes);
}

namespace {

// Links followed before giving up, as the system's own path lookup does.
constexpr int kMaxLinks = 40;

// The descriptor that a path of the /dev/stdout kind names, else -1. Such a
// path leads through /proc to whatever the descriptor is open on (a pipe, a
// terminal, or a file the shell redirected into); the descriptor is the
// output then, never the file behind it.
int descriptorNamed(const std::filesystem::path& path) {
#ifdef _WIN32
    (void)path;
    return -1;
#else
    const std::string text = path.lexically_normal().string();
    if (text == "/dev/stdout") return 1;
    if (text == "/dev/stderr") return 2;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        if (text.size() <= prefix.size() || text.size() > prefix.size() + 6 || text.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string digits = text.substr(prefix.size());
        if (digits.find_first_not_of("0123456789") == std::string::npos) return std::atoi(digits.c_str());
    }
    return -1;
#endif
}

}  // namespace

bool OutputFile::resolve(const std::string& path, std::string& error) {
    descriptor_ = path == "-" ? 1 : -1;
    std::filesystem::path at = path;
    for (int links = 0; descriptor_ < 0; ++links) {
        descriptor_ = descriptorNamed(at);
        if (descriptor_ >= 0) break;
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) break;
        if (links == kMaxLinks) {
            error = "\"" + path + "\" leads through more than " + std::to_string(kMaxLinks) + " links";
            return false;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) {
            error = "cannot read the link \"" + at.string() + "\": " + ec.message();
            return false;
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
        std::error_code missing;
        if (!std::filesystem::exists(std::filesystem::symlink_status(at, missing))) {
            error = "\"" + path + "\" is a link to \"" + at.string() + "\", which does not exist";
            return false;
        }
    }
    target_ = at.string();
    return true;
}

bool OutputFile::openDescriptor(std::string& error) {
#ifdef _WIN32
    if (descriptor_ == 1) _setmode(_fileno(stdout), _O_BINARY);
    const int copy = _dup(descriptor_);
    file_ = copy >= 0 ? _fdopen(copy, "wb") : nullptr;
    if (!file_ && copy >= 0) _close(copy);
#else
    const int copy = fcntl(descriptor_, F_DUPFD_CLOEXEC, 3);
    file_ = copy >= 0 ? fdopen(copy, "wb") : nullptr;
    if (!file_ && copy >= 0) ::close(copy);
#endif
    if (!file_) {
        error = "cannot write to descriptor " + std::to_string(descriptor_) + " (\"" + path_ + "\"): " +
                std::strerror(errno);
        return false;
    }
    seekable_ = false;
    bufferWrites();
    return true;
}

bool OutputFile::open(const std::string& path, std::string& error) {
    path_ = path;
    if (!resolve(path, error)) return false;
    // Standard output and the like: written as a stream, where it stands.
    if (descriptor_ >= 0) return openDescriptor(error);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target_, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        if (std::filesystem::is_directory(status)) {
            error = "\"" + path + "\" is a folder";
            return false;
        }
        // A pipe, terminal or device: written in place, nothing renamed.
        file_ = std::fopen(target_.c_str(), "wb");
        if (!file_) {
            error = "cannot open \"" + path + "\": " + std::strerror(errno);
            return false;
        }
        seekable_ = false;
        bufferWrites();
        return true;
    }
    // A regular file, or none yet: the new movie is made beside the file the
    // links lead to and renamed onto it, so the links stay.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".amvpack-partial-%012llx", uniqueNumber() & 0xFFFFFFFFFFFFull);
        const std::string candidate = target_ + suffix;
        int why = 0;
        file_ = createExclusive(candidate, why);
        if (file_) {
            temp_ = candidate;
            seekable_ = true;
            bufferWrites();
            return true;
        }
        if (why != EEXIST) {
            error = "cannot create \"" + candidate + "\": " + std::strerror(why);
            return false;
        }
    }
    error = "cannot find a free temporary name beside \"" + target_ + "\"";
    return false;
}

bool OutputFile::commit(std::string& error) {
    if (!file_) {
        error = "the output is not open";
        return false;
    }
    const bool flushed = std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closed) {
        error = "cannot write \"" + path_ + "\" (disk full?)";
        discard();
        return false;
    }
    if (temp_.empty()) return true;
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);  // replaces an existing file on both systems
    if (ec) {
        error = "cannot rename \"" + temp_ + "\" to \"" + target_ + "\": " + ec.message();
        discard();
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
}

}  // namespace amvtools
