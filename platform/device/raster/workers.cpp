// Helper threads: the calling thread and the helpers share out the numbered parts of a job
// and the call returns when every part is done, so callers only ever see one thread.
//
// Parts are claimed from one 64-bit ticket (job generation in the high half, next part in the
// low half), so a helper that wakes late can never claim a part of a job that has finished.
// Idle helpers spin for a short while (draw calls come in quick succession) and then sleep
// on the wake word until the next job.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "pipeline.h"
#include "sse2.h"

namespace raster {

namespace {

constexpr int kMaxHelpers = 3;
// Helpers spin this long for the next job before they sleep: enough to bridge the gaps
// between the draws of a frame, short enough not to take a processor from others for long.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(250);
// Whether sharing a job out pays is measured rather than assumed: on a busy machine a helper
// that loses its processor in the middle of a part holds the caller up for a whole time
// slice. For each kind of job the pool keeps a running mean of the wall time per part with
// the helpers and on the calling thread alone, runs a job the faster way, and every
// kProbeEvery jobs the other way, so that the means follow the machine's load.
constexpr int kProbeEvery = 16;
constexpr int kJobKinds = 4;

struct JobStats {
    JobFunction job = nullptr;
    double nsPerPart[2] = {0, 0};  // alone, shared
    uint32_t jobs = 0;

    bool ChooseShared() {
        ++jobs;
        if (nsPerPart[1] == 0) return true;  // shared first: helpers are tried at once
        if (nsPerPart[0] == 0) return false;
        const bool shared = nsPerPart[1] <= nsPerPart[0];
        return jobs % kProbeEvery == 0 ? !shared : shared;
    }
    void Record(bool shared, double ns) {
        double& mean = nsPerPart[shared];
        mean = mean == 0 ? ns : mean + (ns - mean) / 8;
    }
};

// The words the threads write while a job runs each sit on a cache line of their own, so
// that claiming a part does not disturb the caller polling for the finished count.
struct Pool {
    alignas(64) std::atomic<uint64_t> ticket{0};
    std::atomic<int> count{0};
    alignas(64) std::atomic<int> done{0};
    alignas(64) std::atomic<uint32_t> wake{0};  // raised for every job and at shutdown
    std::atomic<int> sleepers{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> busy{false};  // a job is running: a second caller works alone
    JobFunction job = nullptr;      // written by the caller before the ticket is published
    void* context = nullptr;
    uint32_t generation = 0;
    uint32_t startWake = 0;
    JobStats stats[kJobKinds];  // used by the caller that holds busy

    JobStats& StatsOf(JobFunction f) {
        for (JobStats& s : stats)
            if (s.job == f || s.job == nullptr) {
                s.job = f;
                return s;
            }
        return stats[kJobKinds - 1];
    }
    pthread_t threads[kMaxHelpers];
    int started = 0;

    ~Pool() { Stop(); }
    void Start(int helpers);
    void Stop();
};

// Claims and runs parts of the current job until none is left.
void Work(Pool& p) {
    uint64_t t = p.ticket.load(std::memory_order_acquire);
    for (;;) {
        // A count of a newer job than t's only makes the exchange below fail.
        if (int(uint32_t(t)) >= p.count.load(std::memory_order_acquire)) return;
        if (p.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel,
                                           std::memory_order_acquire)) {
            p.job(p.context, int(uint32_t(t)));
            p.done.fetch_add(1, std::memory_order_release);
            t = p.ticket.load(std::memory_order_acquire);
        }
    }
}

void* HelperMain(void* arg) {
    Pool& p = *static_cast<Pool*>(arg);
    // The word as it was when the pool started, not as it is now: a helper that gets its
    // processor late must still see the jobs (and the stop) raised in the meantime.
    uint32_t seen = p.startWake;
    for (;;) {
        const auto idleSince = std::chrono::steady_clock::now();
        for (int spins = 1; p.wake.load(std::memory_order_acquire) == seen; ++spins) {
            _mm_pause();
            if (spins % 1024 == 0 &&
                std::chrono::steady_clock::now() - idleSince > kSpinBeforeSleep) {
                // The sleeper count is raised before the last look at the word, and the
                // caller raises the word before it reads the count: no wake-up is lost.
                p.sleepers.fetch_add(1);
                p.wake.wait(seen);
                p.sleepers.fetch_sub(1);
            }
        }
        seen = p.wake.load(std::memory_order_acquire);
        if (p.quit.load()) return nullptr;
        Work(p);
    }
}

void Pool::Start(int helpers) {
    quit.store(false);
    startWake = wake.load();
    for (started = 0; started < helpers; ++started)
        if (pthread_create(&threads[started], nullptr, HelperMain, this) != 0) break;
}

void Pool::Stop() {
    if (started == 0) return;
    quit.store(true);
    wake.fetch_add(1);
    wake.notify_all();
    for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
    started = 0;
}

int DefaultHelpers() {
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, kMaxHelpers);
}

Pool& ThePool() {
    static Pool pool;
    static const bool started = [] {
        pool.Start(DefaultHelpers());
        return true;
    }();
    (void)started;
    return pool;
}

}  // namespace

void SetHelperThreads(int count) {
    Pool& p = ThePool();
    p.Stop();
    for (JobStats& s : p.stats) s = JobStats{};
    p.Start(count < 0 ? DefaultHelpers() : std::min(count, kMaxHelpers));
}

int HelperThreads() { return ThePool().started; }

void RunParallel(JobFunction job, void* context, int count) {
    Pool& p = ThePool();
    if (count <= 0) return;
    if (p.started == 0 || count == 1 || p.busy.exchange(true, std::memory_order_acquire)) {
        for (int i = 0; i < count; ++i) job(context, i);
        return;
    }
    JobStats& stats = p.StatsOf(job);
    const bool shared = stats.ChooseShared();
    const auto start = std::chrono::steady_clock::now();
    if (shared) {
        p.job = job;
        p.context = context;
        p.done.store(0, std::memory_order_relaxed);
        p.count.store(count, std::memory_order_relaxed);
        p.ticket.store(uint64_t(++p.generation) << 32, std::memory_order_release);
        p.wake.fetch_add(1);
        if (p.sleepers.load() > 0) p.wake.notify_all();
        Work(p);
        // Wait for the jobs the helpers still hold.
        for (int spins = 1; p.done.load(std::memory_order_acquire) < count; ++spins) {
            _mm_pause();
            if (spins % 1024 == 0) sched_yield();
        }
    } else {
        for (int i = 0; i < count; ++i) job(context, i);
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    stats.Record(shared, took.count() / count);
    p.busy.store(false, std::memory_order_release);
}

}  // namespace raster
