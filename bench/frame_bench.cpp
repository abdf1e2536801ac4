// frame_bench: the demo's frame at 800 x 600, as the application draws it (its Demo, its
// blocks and its transform builders, RenderFrame from clear to present), on our software
// device beside Mesa's llvmpipe (through OSMesa) behind the same device interface, drawing
// the same strips with the same matrices and reading the picture back; then ours again beside
// a busy process pinned to one processor, threaded and on one thread, the machine's copy
// bandwidth, the floor under writing a frame's pixels, and what a second thread of plain
// arithmetic adds to one, the ceiling on what helper threads can. Last, the demo program itself:
// its peak resident memory over a 10 s headless run, and its frame rate in a window on a virtual
// display (Xvfb) of 1024 x 768.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/demo.h"
#include "platform/clock.h"
#include "platform/device/raster/raster.h"
#include "platform/run.h"
#include "platform/window.h"
#include "tests/support/child_process.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The clock reading of frame i: about 60 frames a second of the demo's animation.
uint32_t Clock(int64_t frame) { return uint32_t(frame * 16); }

// ---- Ours: the Demo sets up its device on the headless backend (X8R8G8B8 with a 32-bit
// depth buffer, as it picks for 800 x 600) and builds its scene; a frame is RenderFrame at a
// fixed clock reading, presented into memory.

struct Ours {
    Demo demo;
    bool ok = false;
    const uint32_t* presented = nullptr;
    Ours() {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "frame_bench";
        RegisterClassExA(&windowClass);  // 0 when an earlier Ours registered it already
        HWND window = CreateWindowExA(0, "frame_bench", "frame_bench", 0, 0, 0, kWidth, kHeight,
                                      nullptr, nullptr, nullptr, nullptr);
        ok = window && SUCCEEDED(demo.InitialiseD3D(window, kWidth, kHeight)) &&
             demo.InitialiseScene();
    }
    void Frame(uint32_t clock) {
        platform::SetClockFixed(clock);
        demo.RenderFrame();
        int width = 0, height = 0;
        platform::LastPresentedFrame(&presented, &width, &height);
    }
};

// ---- Mesa llvmpipe through OSMesa, legacy GL, behind the device interface the Demo draws
// through. The row-vector matrices load unchanged (GL reads them column by column, which
// transposes them for its column vectors). Front faces are the ones that look clockwise to
// the viewer in both; GL's default is the other way round, hence glFrontFace(GL_CW).

class GlVertexBuffer final : public IDirect3DVertexBuffer8 {
  public:
    explicit GlVertexBuffer(UINT length) : staging_(length) { glGenBuffers(1, &name_); }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
        if (offset + size > staging_.size()) return D3DERR_INVALIDCALL;
        *data = staging_.data() + offset;
        return D3D_OK;
    }
    // The whole buffer goes to GL on every unlock: blocks are written only while the scene
    // is built.
    HRESULT Unlock() override {
        glBindBuffer(GL_ARRAY_BUFFER, name_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(staging_.size()), staging_.data(), GL_STATIC_DRAW);
        return D3D_OK;
    }
    ULONG Release() override {
        glDeleteBuffers(1, &name_);
        delete this;
        return 0;
    }
    GLuint Name() const { return name_; }

  private:
    ~GlVertexBuffer() = default;
    std::vector<BYTE> staging_;
    GLuint name_ = 0;
};

// Set up as the demo's device set-up leaves ours: depth test on, counter-clockwise faces
// culled, no lighting. It belongs to its Mesa, not to the Demo: Release leaves it alone.
class GlDevice final : public IDirect3DDevice8 {
  public:
    explicit GlDevice(uint32_t* presented) : presented_(presented) {}
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR colour, float z, DWORD) override {
        glClearColor(float((colour >> 16) & 0xFF) / 255, float((colour >> 8) & 0xFF) / 255,
                     float(colour & 0xFF) / 255, float(colour >> 24) / 255);
        glClearDepth(z);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return D3D_OK;
    }
    HRESULT BeginScene() override { return D3D_OK; }
    HRESULT EndScene() override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        if (state == D3DTS_WORLD) world_ = *matrix;
        if (state == D3DTS_VIEW) view_ = *matrix;
        if (state == D3DTS_PROJECTION) projection_ = *matrix;
        transformsChanged_ = true;
        return D3D_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, presented_);
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL,
                               IDirect3DVertexBuffer8** vertexBuffer) override {
        *vertexBuffer = new GlVertexBuffer(length);
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8* vertexBuffer, UINT stride) override {
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GlVertexBuffer*>(vertexBuffer)->Name());
        glVertexPointer(3, GL_FLOAT, GLsizei(stride), nullptr);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), reinterpret_cast<void*>(12));
        return D3D_OK;
    }
    HRESULT SetVertexShader(DWORD) override { return D3D_OK; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT startVertex, UINT primitiveCount) override {
        if (transformsChanged_) {
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(&projection_._11);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(&view_._11);  // world first, then view: V^T W^T for column vectors
            glMultMatrixf(&world_._11);
            transformsChanged_ = false;
        }
        glDrawArrays(GL_TRIANGLE_STRIP, GLint(startVertex), GLsizei(primitiveCount + 2));
        return D3D_OK;
    }
    ULONG Release() override { return 1; }

  private:
    uint32_t* presented_;  // the frame as ARGB words, bottom row first
    Mat4 world_ = {}, view_ = {}, projection_ = {};
    bool transformsChanged_ = true;
};

struct Mesa {
    OSMesaContext context = nullptr;
    std::vector<uint8_t> colour;
    std::vector<uint32_t> presentedWords;
    const uint32_t* presented;  // bottom row first
    GlDevice device;
    Demo* demo = nullptr;
    bool ok = false;
    Mesa()
        : colour(size_t(kWidth) * kHeight * 4),
          presentedWords(size_t(kWidth) * kHeight),
          presented(presentedWords.data()),
          device(presentedWords.data()) {
        context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
        if (!context ||
            !OSMesaMakeCurrent(context, colour.data(), GL_UNSIGNED_BYTE, kWidth, kHeight))
            return;
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        glShadeModel(GL_SMOOTH);
        glDisable(GL_LIGHTING);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        demo = new Demo();
        demo->device = &device;
        ok = demo->InitialiseScene() && glGetError() == GL_NO_ERROR;
    }
    ~Mesa() {
        delete demo;  // its blocks release their GL buffers while the context is current
        if (context) OSMesaDestroyContext(context);
    }
    void Frame(uint32_t clock) {
        platform::SetClockFixed(clock);
        demo->RenderFrame();
    }
};

double g_msOurs = 0, g_msMesa = 0;
double g_copyBytesPerSecond = 0;

// A competing busy process pinned to the last processor, as a neighbour's build would be:
// started by the benchmarks that run under load and stopped when they end.
class BusyNeighbour {
  public:
    BusyNeighbour() {
        pid_ = fork();
        if (pid_ != 0) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(int(std::thread::hardware_concurrency()) - 1, &one);
        sched_setaffinity(0, sizeof(one), &one);
        volatile uint64_t n = 0;
        for (;;) n = n + 1;
    }
    ~BusyNeighbour() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return pid_ > 0; }

  private:
    pid_t pid_;
};

template <class Renderer>
void RunFrames(benchmark::State& state, Renderer& r, double* msPerFrame) {
    int64_t frame = 0;
    r.Frame(Clock(frame++));  // first frame outside the timing
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        r.Frame(Clock(frame++));
        benchmark::DoNotOptimize(r.presented);
        benchmark::ClobberMemory();
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *msPerFrame = 1000.0 * s / double(state.iterations());
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameOurs(benchmark::State& state) {
    static Ours ours;
    if (!ours.ok) {
        state.SkipWithError("the demo's device or scene could not be set up");
        return;
    }
    RunFrames(state, ours, &g_msOurs);
}

// The same on the calling thread alone, for reference.
void BM_FrameOursOneThread(benchmark::State& state) {
    static Ours ours;
    if (!ours.ok) {
        state.SkipWithError("the demo's device or scene could not be set up");
        return;
    }
    double ms = 0;
    raster::SetHelperThreads(0);
    RunFrames(state, ours, &ms);
    raster::SetHelperThreads(-1);
}

// Both under a busy neighbour: the helper thread now shares a processor with it. The two
// modes are compared under the same conditions: each benchmark draws blocks of frames in
// both, in turn, beside the same neighbour (a benchmark run after another, beside a neighbour
// of its own, was seen up to 10 % slower with the very same work). It times only its own
// frames for the table, and also every block of both modes: the verdict is the ratio of the
// two modes' median block times within one run. On this machine's virtual processors the host
// takes whole stretches of time now and then (steal time), and a block caught by one runs 3
// to 4 times slower whatever its mode; a median over many short blocks steps over them, where
// a mean over seconds keeps however many happened to fall on one mode.
constexpr int kLoadedBlock = 200;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Time the host took from this machine's processors, in clock ticks, from /proc/stat's steal
// column (0 where it cannot be read).
uint64_t StealTicks() {
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return 0;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6], &v[7]);
    std::fclose(f);
    return n == 8 ? v[7] : 0;
}

struct LoadedFigures {
    double msPerFrame = 0;          // mean over the benchmark's own frames
    std::vector<double> blocks[2];  // ms per frame of each block, every run: one thread, threaded
};
LoadedFigures g_loaded[2];  // by the benchmark's own mode: one thread, threaded

void RunLoaded(benchmark::State& state, bool threaded) {
    static Ours ours;
    if (!ours.ok) {
        state.SkipWithError("the demo's device or scene could not be set up");
        return;
    }
    BusyNeighbour neighbour;
    if (!neighbour.Running()) {
        state.SkipWithError("the busy neighbour could not be started");
        return;
    }
    LoadedFigures& figures = g_loaded[threaded];
    std::vector<double> blocks[2];  // this run's, as figures.blocks
    const auto setMode = [](bool helpers) { raster::SetHelperThreads(helpers ? -1 : 0); };
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto msPerFrame = [](std::chrono::steady_clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / kLoadedBlock;
    };
    const uint64_t stealBefore = StealTicks();
    const auto begin = now();
    int64_t frame = 0;
    setMode(threaded);
    ours.Frame(Clock(frame++));
    double seconds = 0, blockSeconds = 0;
    int inBlock = 0;
    for (auto _ : state) {
        if (inBlock++ == kLoadedBlock) {
            blocks[threaded].push_back(1000.0 * blockSeconds / kLoadedBlock);
            setMode(!threaded);
            const auto otherStart = now();
            for (int i = 0; i < kLoadedBlock; ++i) ours.Frame(Clock(frame++));
            blocks[!threaded].push_back(msPerFrame(now() - otherStart));
            setMode(threaded);
            inBlock = 1;
            blockSeconds = 0;
        }
        const auto start = now();
        ours.Frame(Clock(frame++));
        benchmark::DoNotOptimize(ours.presented);
        benchmark::ClobberMemory();
        const double s = std::chrono::duration<double>(now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
        blockSeconds += s;
    }
    raster::SetHelperThreads(-1);
    const double elapsed = std::chrono::duration<double>(now() - begin).count();
    figures.msPerFrame = 1000.0 * seconds / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()) / seconds);
    const double oneThread = Median(blocks[0]), withHelpers = Median(blocks[1]);
    for (int mode = 0; mode < 2; ++mode)
        figures.blocks[mode].insert(figures.blocks[mode].end(), blocks[mode].begin(),
                                    blocks[mode].end());
    if (oneThread > 0 && withHelpers > 0) {
        state.counters["block_ms_1_thread"] = oneThread;
        state.counters["block_ms_threaded"] = withHelpers;
        state.counters["paired_ratio"] = oneThread / withHelpers;
    }
    const double ticks =
        double(sysconf(_SC_CLK_TCK)) * elapsed * double(std::thread::hardware_concurrency());
    if (ticks > 0)
        state.counters["host_steal_pct"] = 100.0 * double(StealTicks() - stealBefore) / ticks;
}

void BM_FrameOursLoaded(benchmark::State& state) { RunLoaded(state, true); }

void BM_FrameOursOneThreadLoaded(benchmark::State& state) { RunLoaded(state, false); }

// The machine's copy bandwidth: 32 MiB copied between two buffers far larger than the
// caches, in bytes copied a second. Writing every colour pixel of a frame once (800 x 600 x
// 4 bytes) takes at least that many bytes over it: the floor under any frame time.
void BM_CopyBandwidth(benchmark::State& state) {
    constexpr size_t kBytes = size_t(32) << 20;
    std::vector<uint8_t> from(kBytes, 1), to(kBytes, 2);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_copyBytesPerSecond = double(kBytes) * double(state.iterations()) / s;
    state.SetBytesProcessed(int64_t(kBytes) * state.iterations());
    state.counters["frame_write_ms"] = 1000.0 * double(kWidth) * kHeight * 4 / g_copyBytesPerSecond;
}

// What a second thread adds on this machine, in the same run: a fixed piece of arithmetic
// (independent chains, enough to keep a core's floating-point units busy) on one thread, then
// on two at once, as the two threads' rate over one's. On virtual processors the host decides:
// here it read 2.0 at some minutes and 1.0 to 1.5 at others (its processors placed on one
// core's two hyperthreads, or shared with other guests), and neither renderer's helper
// threads can add more than it offers. Median of the iterations.
double g_twoThreadScaling = 0;

#if defined(__SSE2__)
// Twelve independent chains of vector multiplies and adds, held in registers: as many as a
// core's floating-point units take at once, so that a second thread on the same core has to
// wait for them.
double Arithmetic(int64_t rounds) {
    __m128d v[12];
    for (int i = 0; i < 12; ++i) v[i] = _mm_set1_pd(1.0 + 1e-3 * i);
    const __m128d m = _mm_set1_pd(0.9999999), a = _mm_set1_pd(1e-9);
    for (int64_t r = 0; r < rounds; ++r) {
        for (int i = 0; i < 6; ++i) v[i] = _mm_mul_pd(v[i], m);
        for (int i = 6; i < 12; ++i) v[i] = _mm_add_pd(v[i], a);
        // Keeps the chains in registers and every round's work in place.
        __asm__ volatile(""
                         : "+x"(v[0]), "+x"(v[1]), "+x"(v[2]), "+x"(v[3]), "+x"(v[4]), "+x"(v[5]),
                           "+x"(v[6]), "+x"(v[7]), "+x"(v[8]), "+x"(v[9]), "+x"(v[10]),
                           "+x"(v[11]));
    }
    double sum = 0;
    for (const __m128d& x : v) sum += _mm_cvtsd_f64(x);
    return sum;
}
#endif

void BM_TwoThreadScaling(benchmark::State& state) {
#if !defined(__SSE2__)
    state.SkipWithError("measured on x86 only");
    return;
#else
    if (std::thread::hardware_concurrency() < 2) {
        state.SkipWithError("one processor only");
        return;
    }
    constexpr int64_t kRounds = 1 << 21;
    const auto now = [] { return std::chrono::steady_clock::now(); };
    std::vector<double> ratios;
    const auto alone = [&] {
        const auto start = now();
        benchmark::DoNotOptimize(Arithmetic(kRounds));
        return std::chrono::duration<double>(now() - start).count();
    };
    const auto together = [&] {
        const auto start = now();
        std::thread other([&] { benchmark::DoNotOptimize(Arithmetic(kRounds)); });
        benchmark::DoNotOptimize(Arithmetic(kRounds));
        other.join();
        return std::chrono::duration<double>(now() - start).count();
    };
    bool aloneFirst = true;  // in turn, so that neither way always runs after the other
    for (auto _ : state) {
        double one, two;
        if (aloneFirst) {
            one = alone();
            two = together();
        } else {
            two = together();
            one = alone();
        }
        ratios.push_back(2 * one / two);
        aloneFirst = !aloneFirst;
    }
    g_twoThreadScaling = Median(ratios);
    state.counters["two_thread_scaling"] = g_twoThreadScaling;
#endif
}

void BM_FrameLlvmpipe(benchmark::State& state) {
    static Mesa mesa;
    if (!mesa.ok) {
        state.SkipWithError("OSMesa context could not be created");
        return;
    }
    RunFrames(state, mesa, &g_msMesa);
}

// ---- The demo program as a user runs it, in a folder of its own under /tmp (it writes its
// log and picture where it runs).

struct DemoRun {
    bool ok = false;
    double fps = 0;             // from its closing line
    double peakResidentMb = 0;  // the process's peak resident set
};

// Runs program with args (the demo, through a program that starts it) to its end, in a
// folder of its own; its output is read for the demo's closing line "... frames in S s, F
// fps on average ..." and peak-memory's line.
DemoRun RunDemo(const std::string& program, const std::vector<std::string>& args) {
    DemoRun run;
    char folder[] = "/tmp/frame_bench_demo.XXXXXX";
    if (!mkdtemp(folder)) return run;
    const pid_t pid = test_support::StartProgram(program, args, folder, {}, "demo");
    const int code = pid > 0 ? test_support::WaitProgram(pid) : -1;
    const std::string output = test_support::ReadAll(std::string(folder) + "/demo.out") +
                               test_support::ReadAll(std::string(folder) + "/demo.err");
    const size_t at = output.find(" fps on average");
    if (code == 0 && at != std::string::npos) {
        const size_t from = output.rfind(' ', at - 1);
        run.fps = std::atof(output.c_str() + from + 1);
        if (const size_t peak = output.find("peak-memory: "); peak != std::string::npos)
            run.peakResidentMb = std::atof(output.c_str() + peak + 13) / 1024.0;  // kB
        run.ok = true;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return run;
}

double g_demoPeakMb = 0, g_demoHeadlessFps = 0, g_demoWindowFps = 0;

// A 10 s headless run: its peak resident memory (what a user's machine must hold for it).
void BM_DemoHeadless(benchmark::State& state) {
    for (auto _ : state) {
        const DemoRun run =
            RunDemo(VANTOR_PEAK_MEMORY_PATH, {VANTOR_DEMO_PATH, "--headless", "--seconds", "10"});
        if (!run.ok || run.peakResidentMb <= 0) {
            state.SkipWithError("the demo did not run to its end");
            return;
        }
        g_demoPeakMb = run.peakResidentMb, g_demoHeadlessFps = run.fps;
        state.counters["peak_resident_mb"] = run.peakResidentMb;
        state.counters["fps"] = run.fps;
    }
}

// 5 s in a window on a virtual display of 1024 x 768, the frame scaled to the window.
void BM_DemoWindow(benchmark::State& state) {
    const std::string xvfbRun = test_support::FindOnPath("xvfb-run");
    if (xvfbRun.empty()) {
        state.SkipWithError("xvfb-run is not installed");
        return;
    }
    for (auto _ : state) {
        const DemoRun run = RunDemo(
            xvfbRun, {"-a", "-s", "-screen 0 1024x768x24", VANTOR_DEMO_PATH, "--seconds", "5"});
        if (!run.ok) {
            state.SkipWithError("the demo did not run to its end on Xvfb");
            return;
        }
        g_demoWindowFps = run.fps;
        state.counters["fps"] = run.fps;
    }
}

// How far the two pictures of one frame agree on coverage. Pixel centres differ between the
// two conventions by half a pixel (ours sit on integer coordinates, as Direct3D 8 puts them),
// so edges may move by a pixel; colours differ where llvmpipe interpolates colour linearly on
// the screen. The GL picture is stored bottom-up.
void ComparePictures() {
    Ours ours;
    Mesa mesa;
    if (!ours.ok || !mesa.ok) return;
    ours.Frame(Clock(100));
    mesa.Frame(Clock(100));
    int oursCovered = 0, mesaCovered = 0, onlyOne = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t a = ours.presented[size_t(y * kWidth + x)];
            const uint32_t b = mesa.presented[size_t((kHeight - 1 - y) * kWidth + x)];
            const bool inA = (a & 0xFFFFFF) != 0, inB = (b & 0xFFFFFF) != 0;
            oursCovered += inA;
            mesaCovered += inB;
            onlyOne += inA != inB;
        }
    std::printf("frame_bench: pixels covered: %d ours, %d llvmpipe, %d by one of them only\n",
                oursCovered, mesaCovered, onlyOne);
}

}  // namespace

BENCHMARK(BM_FrameOurs)->Name("Frame800x600/Vantor")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameOursOneThread)->Name("Frame800x600/Vantor-1-thread")->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FrameLlvmpipe)->Name("Frame800x600/llvmpipe")->UseRealTime()->MinTime(2.0);
// Manual time: the frames of the benchmark's own mode, not those of the other in between.
BENCHMARK(BM_FrameOursLoaded)->Name("Frame800x600/Vantor-loaded")->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_FrameOursOneThreadLoaded)
    ->Name("Frame800x600/Vantor-1-thread-loaded")
    ->UseManualTime()
    ->MinTime(2.0);
BENCHMARK(BM_CopyBandwidth)->Name("Copy32MiB/memcpy")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_TwoThreadScaling)->Name("TwoThreads/arithmetic")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DemoHeadless)->Name("Demo/headless-10s")->Iterations(1)->Repetitions(1)->UseRealTime();
BENCHMARK(BM_DemoWindow)
    ->Name("Demo/window-1024x768")
    ->Iterations(1)
    ->Repetitions(1)
    ->UseRealTime();

int main(int argc, char** argv) {
    const char* outFile = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) outFile = argv[i] + 16;
    std::fprintf(
        stderr,
        "frame_bench: the demo's frame at %d x %d (36 strips, 144 triangles, "
        "present into memory), ours beside Mesa llvmpipe, then ours beside a busy process, "
        "the copy bandwidth, two threads of arithmetic against one, and the demo program headless "
        "and in a window on Xvfb\n",
        kWidth, kHeight);
    // --profile-frames=N: only N frames of ours on the calling thread, for instruction and
    // cache counts under valgrind.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--profile-frames=", 17) == 0) {
            const int frames = std::atoi(argv[i] + 17);
            raster::SetHelperThreads(0);
            Ours ours;
            for (int f = 0; f < frames && ours.ok; ++f) ours.Frame(Clock(f));
            std::fprintf(stderr, "frame_bench: drew %d frames on one thread\n", frames);
            return ours.ok ? 0 : 1;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ComparePictures();
    if (g_msOurs > 0 && g_msMesa > 0)
        std::printf(
            "frame_bench: %.3f ms a frame (%.0f fps) against llvmpipe's %.3f ms (%.0f "
            "fps): %.2fx\n",
            g_msOurs, 1000.0 / g_msOurs, g_msMesa, 1000.0 / g_msMesa, g_msMesa / g_msOurs);
    // Both loaded benchmarks' blocks together: the median block of each mode.
    std::vector<double> loadedBlocks[2];
    for (const LoadedFigures& f : g_loaded)
        for (int mode = 0; mode < 2; ++mode)
            loadedBlocks[mode].insert(loadedBlocks[mode].end(), f.blocks[mode].begin(),
                                      f.blocks[mode].end());
    const double loadedOne = Median(loadedBlocks[0]), loadedThreaded = Median(loadedBlocks[1]);
    if (loadedOne > 0 && loadedThreaded > 0)
        std::printf(
            "frame_bench: beside a busy process on one processor (median of %zu blocks of %d "
            "frames each way, drawn in turn): %.3f ms a frame threaded, %.3f ms on one thread: "
            "%.2fx; means over the benchmarks' own frames %.3f and %.3f ms\n",
            loadedBlocks[1].size(), kLoadedBlock, loadedThreaded, loadedOne,
            loadedOne / loadedThreaded, g_loaded[1].msPerFrame, g_loaded[0].msPerFrame);
    if (g_copyBytesPerSecond > 0)
        std::printf(
            "frame_bench: copy bandwidth %.2f GB/s: one write of every colour pixel takes "
            "%.3f ms\n",
            g_copyBytesPerSecond / 1e9, 1000.0 * kWidth * kHeight * 4 / g_copyBytesPerSecond);
    if (g_twoThreadScaling > 0)
        std::printf(
            "frame_bench: two threads of plain arithmetic ran at %.2fx one thread's rate: the "
            "most a helper thread could add on this machine during the run\n",
            g_twoThreadScaling);
    if (g_demoPeakMb > 0)
        std::printf(
            "frame_bench: the demo headless for 10 s: %.1f fps, peak resident memory %.1f MB\n",
            g_demoHeadlessFps, g_demoPeakMb);
    if (g_demoWindowFps > 0)
        std::printf("frame_bench: the demo in a window on Xvfb at 1024 x 768: %.1f fps\n",
                    g_demoWindowFps);
    std::fprintf(stderr, "frame_bench: done; results on standard output%s%s\n",
                 outFile ? " and in " : "", outFile ? outFile : "");
    return 0;
}
