/*
 * Collects timed events from several threads in one shared buffer and appends them to a text file
 * in batches. Event stamps a record on the calling thread and hands it to the single Trace object,
 * which writes when the buffer is full, on Flush and when it is destroyed at exit. A mutex guards
 * the buffer; whether tracing is on is decided once, from the environment.
 */
#include "engine/trace_log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace trace {
namespace {

// Only the pointers are kept, so both texts have to stay valid until the batch is written; string
// literals do.
struct Record {
    int64_t us;
    const char* thread;
    const char* what;
    int64_t a, b, c;
};

// Kept in memory so that the traced threads rarely wait for the file (a
// write of this many lines takes a few hundred milliseconds under Wine).
constexpr size_t kFlushEvery = 65536;

class Trace {
public:
    Trace()
    {
        const char* path = std::getenv("CLIPDECK_TRACE");
        if (!path || !*path)
            return;
        m_path = path;
        m_records.reserve(kFlushEvery);
        m_enabled = true;
    }
    ~Trace() { Flush(); }

    bool enabled() const { return m_enabled; }

    void Add(const Record& record)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records.push_back(record);
        if (m_records.size() >= kFlushEvery)
            WriteLocked();
    }

    void Flush()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        WriteLocked();
    }

private:
    // The caller has to hold m_lock.
    void WriteLocked()
    {
        if (m_records.empty())
            return;
        if (FILE* file = std::fopen(m_path.c_str(), "a")) {
            // Every batch says how its stamps stand to wall time, so that a
            // file that several runs append to stays readable.
            const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
            std::fprintf(file, "# clock %lld %lld\n", static_cast<long long>(NowUs()), static_cast<long long>(wall));
            for (const Record& r : m_records)
                std::fprintf(file, "%lld %s %s %lld %lld %lld\n", static_cast<long long>(r.us), r.thread, r.what,
                             static_cast<long long>(r.a), static_cast<long long>(r.b), static_cast<long long>(r.c));
            std::fclose(file);
        }
        // Cleared even if the file could not be opened: that batch is dropped, and the buffer does
        // not grow without limit.
        m_records.clear();
    }

    bool m_enabled = false;
    std::string m_path;
    std::mutex m_lock;
    std::vector<Record> m_records;
};

Trace& TheTrace()
{
    static Trace trace;
    return trace;
}

thread_local const char* t_threadName = "thread";

}  // namespace

bool Enabled()
{
    static const bool enabled = TheTrace().enabled();
    return enabled;
}

void NameThread(const char* name)
{
    t_threadName = name;
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Event(const char* what, int64_t a, int64_t b, int64_t c)
{
    if (!Enabled())
        return;
    // The stamp is taken before Add waits for the lock, so lines from different threads can stand
    // slightly out of time order.
    TheTrace().Add(Record{NowUs(), t_threadName, what, a, b, c});
}

void Flush()
{
    if (Enabled())
        TheTrace().Flush();
}

}  // namespace trace
