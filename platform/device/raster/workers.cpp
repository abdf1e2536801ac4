// Helper threads: the calling thread and the helpers share out the numbered tasks of a job
// and the call returns when every task is done, so callers only ever see one thread.
//
// Tasks are claimed from one 64-bit ticket (job generation in the high half, next task in the
// low half), so a helper that wakes late can never claim a task of a job that has finished.
// Each task has a state word tagged with the job's generation as well: the caller waits on
// these for the tasks helpers hold, and may take back a task that a helper works aside (see
// TaskClaim) when it has waited too long for it. A helper that loses its processor while it
// writes shared state cannot be replaced, so once the caller has waited long for one, it
// publishes the helpers' results itself for a while (longer each time it happens again).
// Idle helpers spin for a short while (draw calls come in quick succession) and then sleep
// on the wake word until the next job.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "pipeline.h"
#include "sse2.h"

namespace raster {

namespace {

constexpr int kMaxHelpers = 3;
// Helpers spin this long for the next job before they sleep: enough to bridge the gaps
// between the draws of a frame, short enough not to take a processor from others for long.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(250);
// Whether sharing a job out pays is measured rather than assumed: on a busy machine helpers
// get their processor late or lose it. For each kind of job the pool keeps a running mean of
// the wall time per task with the helpers and on the calling thread alone, and runs a job
// shared only where that is faster by kShareMargin: sharing costs the drawing thread more
// than the job's own time shows (a helper woken or spinning between jobs may take its
// processor), and beside a busy process, where the two come out about even, the jobs that
// shared anyway made frames ~2 % slower. Now and then a job runs the other way (a probe), so
// that the means follow the load: every kProbeEvery jobs at first, twice as far apart after
// each probe that confirms the choice, up to kMaxProbeEvery; a probe that beats it brings
// them back to kProbeEvery.
constexpr double kShareMargin = 0.9;
constexpr int kProbeEvery = 16, kMaxProbeEvery = 512;
constexpr int kJobKinds = 4;
// Tasks of one job the pool keeps a state for; a longer job runs as several in turn.
constexpr int kMaxTasks = 4096;
// Each helper's memory for the tasks it works aside: a band of 16 rows of 1024 pixels with
// 32-bit colour and depth, and its triangles; twice, so that a helper can go on with the next
// task while the caller publishes the last.
constexpr size_t kScratchBytes = 256 * 1024;
constexpr int kScratchAreas = 2;
// The caller takes back a task a helper works aside once it has waited this many times the
// mean time of a task, and never sooner than kMinTakeBackNs: a helper that is only a little
// slower costs less than doing its task again.
constexpr double kTakeBackAfterTasks = 2.0;
constexpr double kMinTakeBackNs = 5000, kFirstTakeBackNs = 50000;
// A wait this long for a task a helper writes into shared state means helpers are losing
// their processor: the caller publishes their results itself for the next kCallerPublishes
// jobs, twice as many each time it happens again, up to kMaxCallerPublishes, and back to the
// first figure after kMaxCallerPublishes jobs without such a wait.
constexpr double kStallNs = 200000;
constexpr int kCallerPublishes = 256, kMaxCallerPublishes = 8192;

// A task's state word: generation << 32 | one of these.
enum : uint32_t { kOpen, kClaimed, kAside, kCommitting, kReady, kPublishing, kDone, kTakenBack };
constexpr uint64_t Tag(uint32_t generation, uint32_t state) {
    return uint64_t(generation) << 32 | state;
}
constexpr uint32_t StateOf(uint64_t word) { return uint32_t(word); }

struct JobStats {
    JobFunction job = nullptr;
    double nsPerTask[2] = {0, 0};  // alone, shared
    int jobsSinceProbe = 0, probeEvery = kProbeEvery;
    bool probing = false;

    // Whether to share this job out, and (preferred) whether sharing is the faster way, as
    // opposed to a probe.
    bool ChooseShared(bool* preferred) {
        *preferred = true;
        if (nsPerTask[1] == 0) return true;  // shared first: helpers are tried at once
        if (nsPerTask[0] == 0) return false;
        *preferred = nsPerTask[1] <= kShareMargin * nsPerTask[0];
        probing = ++jobsSinceProbe >= probeEvery;
        if (!probing) return *preferred;
        jobsSinceProbe = 0;
        return !*preferred;
    }
    void Record(bool shared, double ns) {
        double& mean = nsPerTask[shared];
        if (probing) {
            probing = false;
            const bool beats =
                shared ? ns <= kShareMargin * nsPerTask[0] : kShareMargin * ns < nsPerTask[1];
            probeEvery = beats ? kProbeEvery : std::min(2 * probeEvery, kMaxProbeEvery);
        }
        // A job held up once (the host or another process took a processor for a while) moves
        // the mean by no more than one that took twice the mean: it takes a few in a row to
        // change the choice, not one 100 ms stall.
        mean = mean == 0 ? ns : mean + (std::min(ns, 2 * mean) - mean) / 8;
    }
    double TakeBackAfterNs() const {
        if (nsPerTask[0] == 0) return kFirstTakeBackNs;
        return std::max(kMinTakeBackNs, kTakeBackAfterTasks * nsPerTask[0]);
    }
};

struct Pool;

struct Helper {
    Pool* pool = nullptr;
    pthread_t thread;
    // kScratchAreas x kScratchBytes from a cache line on (scratch), made before the thread
    // starts.
    std::unique_ptr<uint8_t[]> memory;
    uint8_t* scratch = nullptr;
    // Per area, the state word of the task whose result waits there to be published, and its
    // generation; the area is free once the word shows anything else.
    std::atomic<uint64_t>* waiting[kScratchAreas] = {};
    uint32_t waitingGeneration[kScratchAreas] = {};

    int FreeArea() {
        for (int a = 0; a < kScratchAreas; ++a) {
            if (!waiting[a]) return a;
            const uint64_t word = waiting[a]->load(std::memory_order_acquire);
            if (word != Tag(waitingGeneration[a], kReady) &&
                word != Tag(waitingGeneration[a], kPublishing)) {
                waiting[a] = nullptr;
                return a;
            }
        }
        return -1;
    }
};

// The words the threads write while a job runs each sit on a cache line of their own, so
// that claiming a task does not disturb the caller polling the tasks' states.
struct Pool {
    alignas(64) std::atomic<uint64_t> ticket{0};
    std::atomic<int> count{0};
    alignas(64) std::atomic<uint32_t> wake{0};  // raised for every job and at shutdown
    std::atomic<int> sleepers{0};
    std::atomic<bool> quit{false};
    std::atomic<bool> busy{false};  // a job is running: a second caller works alone
    // Whether helpers wait for the next job spinning (sharing is the faster way: the next
    // job is likely shared too) or asleep at once (a probe: they would only take a
    // processor from others, the caller's included, until the next probe).
    std::atomic<bool> spinAfter{true};
    // Written by the caller before the ticket is published:
    JobFunction job = nullptr;
    void* context = nullptr;
    int base = 0;  // index of task 0 in the caller's numbering
    bool takeBack = false;
    bool callerPublishes = false;
    uint32_t generation = 0;
    uint32_t startWake = 0;
    JobStats stats[kJobKinds];  // used by the caller that holds busy
    alignas(64) std::atomic<uint64_t> tasks[kMaxTasks];
    uint8_t* taskScratch[kMaxTasks];  // where a helper left a task's result to publish
    // Jobs left in which the caller publishes, how many the next long wait sets, and jobs
    // since the last long wait.
    int publishJobs = 0, publishBackoff = kCallerPublishes, jobsSinceStall = 0;
    // SetHelperTrials.
    std::atomic<int> lateMicroseconds{0};
    bool trials = false, trialCallerPublishes = false;

    JobStats& StatsOf(JobFunction f) {
        for (JobStats& s : stats)
            if (s.job == f || s.job == nullptr) {
                s.job = f;
                return s;
            }
        return stats[kJobKinds - 1];
    }
    Helper helpers[kMaxHelpers];
    int started = 0;
    int measuredWith = 0;  // helpers when stats were measured

    ~Pool() { Stop(); }
    void Start(int helpers);
    void Stop();
    // Runs tasks [0, count) of the job set up in job, context, base and takeBack with the
    // helpers; true when a helper held the caller up while writing shared state.
    bool RunShared(int count, double takeBackAfterNs);
};

// Claims and runs tasks of the current job until none is left (or, on a helper, until both
// its scratch areas hold results waiting to be published); helper is null on the caller.
void Work(Pool& p, Helper* helper) {
    uint64_t t = p.ticket.load(std::memory_order_acquire);
    for (;;) {
        // A count of a newer job than t's only makes the exchange below fail.
        if (int(uint32_t(t)) >= p.count.load(std::memory_order_acquire)) return;
        const int area = helper ? helper->FreeArea() : 0;
        if (area < 0) return;
        if (!p.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            continue;
        const uint32_t generation = uint32_t(t >> 32);
        const int i = int(uint32_t(t));
        std::atomic<uint64_t>& state = p.tasks[i];
        t = p.ticket.load(std::memory_order_acquire);
        if (!helper) {
            p.job(p.context, p.base + i, nullptr);
            state.store(Tag(generation, kDone), std::memory_order_relaxed);
            continue;
        }
        // The caller may have taken the task back before this helper marked it.
        uint64_t open = Tag(generation, kOpen);
        if (!state.compare_exchange_strong(open, Tag(generation, kClaimed),
                                           std::memory_order_acquire))
            continue;
        // While the task is claimed its job cannot end: job and context are still this one's.
        uint8_t* scratch = helper->scratch + size_t(area) * kScratchBytes;
        p.taskScratch[i] = scratch;
        TaskClaim claim({&state, generation, scratch, kScratchBytes, p.callerPublishes, false});
        p.job(p.context, p.base + i, p.takeBack ? &claim : nullptr);
        uint64_t now = state.load(std::memory_order_relaxed);
        for (;;) {
            // Taken back: the job may have ended, and the word be a later job's by now.
            const uint32_t s = StateOf(now);
            if (s == kTakenBack || uint32_t(now >> 32) != generation) break;
            if (s == kReady || s == kPublishing) {
                helper->waiting[area] = &state;
                helper->waitingGeneration[area] = generation;
                break;
            }
            if (state.compare_exchange_weak(now, Tag(generation, kDone), std::memory_order_release))
                break;
        }
    }
}

void* HelperMain(void* arg) {
    Helper& helper = *static_cast<Helper*>(arg);
    Pool& p = *helper.pool;
    // The word as it was when the pool started, not as it is now: a helper that gets its
    // processor late must still see the jobs (and the stop) raised in the meantime.
    uint32_t seen = p.startWake;
    bool spin = false;  // asleep until the first job
    for (;;) {
        const auto idleSince = std::chrono::steady_clock::now();
        for (int spins = 1; p.wake.load(std::memory_order_acquire) == seen; ++spins) {
            _mm_pause();
            if (!spin || (spins % 1024 == 0 &&
                          std::chrono::steady_clock::now() - idleSince > kSpinBeforeSleep)) {
                // The sleeper count is raised before the last look at the word, and the
                // caller raises the word before it reads the count: no wake-up is lost.
                p.sleepers.fetch_add(1);
                p.wake.wait(seen);
                p.sleepers.fetch_sub(1);
            }
        }
        seen = p.wake.load(std::memory_order_acquire);
        if (p.quit.load()) return nullptr;
        Work(p, &helper);
        spin = p.spinAfter.load(std::memory_order_relaxed);
    }
}

void Pool::Start(int count) {
    quit.store(false);
    startWake = wake.load();
    for (started = 0; started < count; ++started) {
        Helper& h = helpers[started];
        h.pool = this;
        if (!h.memory) {
            h.memory.reset(new uint8_t[kScratchAreas * kScratchBytes + 63]);
            h.scratch = h.memory.get() + (-reinterpret_cast<uintptr_t>(h.memory.get()) & 63);
        }
        for (auto*& w : h.waiting) w = nullptr;
        if (pthread_create(&h.thread, nullptr, HelperMain, &h) != 0) break;
    }
}

void Pool::Stop() {
    if (started == 0) return;
    quit.store(true);
    wake.fetch_add(1);
    wake.notify_all();
    for (int i = 0; i < started; ++i) pthread_join(helpers[i].thread, nullptr);
    started = 0;
}

bool Pool::RunShared(int n, double takeBackAfterNs) {
    ++generation;
    for (int i = 0; i < n; ++i) tasks[i].store(Tag(generation, kOpen), std::memory_order_relaxed);
    count.store(n, std::memory_order_relaxed);
    ticket.store(uint64_t(generation) << 32, std::memory_order_release);
    wake.fetch_add(1);
    if (sleepers.load() > 0) wake.notify_all();
    if (!trials) Work(*this, nullptr);
    bool stalled = false;
    for (int i = 0; i < n; ++i) {
        std::atomic<uint64_t>& state = tasks[i];
        uint64_t word = state.load(std::memory_order_acquire);
        if (StateOf(word) == kDone) continue;
        const auto since = std::chrono::steady_clock::now();
        bool late = false;
        for (int spins = 1;; ++spins) {
            word = state.load(std::memory_order_acquire);
            const uint32_t s = StateOf(word);
            if (s == kDone) break;
            if (s == kReady && state.compare_exchange_strong(word, Tag(generation, kPublishing),
                                                             std::memory_order_acq_rel)) {
                TaskClaim claim({&state, generation, taskScratch[i], kScratchBytes, true, true});
                job(context, base + i, &claim);
                state.store(Tag(generation, kDone), std::memory_order_release);
                break;
            }
            // A task no helper has marked yet is taken at once (in trials, once late: they
            // leave the tasks to the helpers); one worked aside once the helper is late with
            // it.
            if (takeBack && ((s == kOpen && (!trials || late)) || (s == kAside && late)) &&
                state.compare_exchange_strong(word, Tag(generation, kTakenBack),
                                              std::memory_order_acq_rel)) {
                job(context, base + i, nullptr);
                break;
            }
            _mm_pause();
            if (spins % 64 == 0) {
                const std::chrono::duration<double, std::nano> waited =
                    std::chrono::steady_clock::now() - since;
                late = waited.count() > takeBackAfterNs;
                if (waited.count() > kStallNs && (s == kClaimed || s == kCommitting))
                    stalled = true;
                if (spins % 1024 == 0) sched_yield();
            }
        }
    }
    return stalled;
}

int DefaultHelpers() {
    return std::clamp(int(std::thread::hardware_concurrency()) - 1, 0, kMaxHelpers);
}

Pool& ThePool() {
    static Pool pool;
    static const bool started = [] {
        pool.measuredWith = DefaultHelpers();
        pool.Start(pool.measuredWith);
        return true;
    }();
    (void)started;
    return pool;
}

}  // namespace

void TaskClaim::Aside() {
    static_cast<std::atomic<uint64_t>*>(f_.state)->store(Tag(f_.generation, kAside),
                                                         std::memory_order_release);
    if (const int late = ThePool().lateMicroseconds.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::microseconds(late));
}

bool TaskClaim::Commit() {
    auto& state = *static_cast<std::atomic<uint64_t>*>(f_.state);
    const uint32_t next = f_.callerPublishes ? kReady : kCommitting;
    uint64_t word = state.load(std::memory_order_relaxed);
    for (;;) {
        // Taken back: the job may have ended, and the word be a later job's by now.
        if (StateOf(word) == kTakenBack || uint32_t(word >> 32) != f_.generation) return false;
        if (state.compare_exchange_weak(word, Tag(f_.generation, next), std::memory_order_acq_rel))
            return next == kCommitting;
    }
}

void SetHelperThreads(int count) {
    Pool& p = ThePool();
    const int helpers = count < 0 ? DefaultHelpers() : std::min(count, kMaxHelpers);
    p.Stop();
    // What the pool has measured holds for as many helpers as it was measured with: a spell
    // on the calling thread alone (0) keeps it for when they return.
    if (helpers > 0 && helpers != p.measuredWith) {
        for (JobStats& s : p.stats) s = JobStats{};
        p.measuredWith = helpers;
    }
    p.Start(helpers);
}

int HelperThreads() { return ThePool().started; }

void SetHelperTrials(bool on, int lateMicroseconds, bool callerPublishes) {
    Pool& p = ThePool();
    p.lateMicroseconds.store(on ? std::max(lateMicroseconds, 0) : 0);
    p.trials = on;
    p.trialCallerPublishes = on && callerPublishes;
}

void RunParallel(JobFunction job, void* context, int count, bool takeBack) {
    Pool& p = ThePool();
    if (count <= 0) return;
    if (p.started == 0 || count == 1 || p.busy.exchange(true, std::memory_order_acquire)) {
        for (int i = 0; i < count; ++i) job(context, i, nullptr);
        return;
    }
    JobStats& stats = p.StatsOf(job);
    bool preferred = true;
    const bool shared = p.trials || stats.ChooseShared(&preferred);
    const auto start = std::chrono::steady_clock::now();
    if (shared) {
        p.job = job;
        p.context = context;
        p.takeBack = takeBack;
        p.spinAfter.store(preferred, std::memory_order_relaxed);
        p.callerPublishes = p.publishJobs > 0 || p.trialCallerPublishes;
        p.publishJobs -= p.callerPublishes;
        bool stalled = false;
        for (int base = 0; base < count; base += kMaxTasks) {
            p.base = base;
            stalled |= p.RunShared(std::min(kMaxTasks, count - base), stats.TakeBackAfterNs());
        }
        if (stalled) {
            p.publishJobs = p.publishBackoff;
            p.publishBackoff = std::min(2 * p.publishBackoff, kMaxCallerPublishes);
            p.jobsSinceStall = 0;
        } else if (++p.jobsSinceStall > kMaxCallerPublishes) {
            p.publishBackoff = kCallerPublishes;
        }
    } else {
        for (int i = 0; i < count; ++i) job(context, i, nullptr);
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    stats.Record(shared, took.count() / count);
    p.busy.store(false, std::memory_order_release);
}

}  // namespace raster
