// frame_bench: the demo's frame at 800 x 600, as the application draws it (its Demo, its
// blocks and its transform builders, RenderFrame from clear to present), on our software
// device beside Mesa's llvmpipe (through OSMesa) behind the same device interface, drawing
// the same strips with the same matrices and reading the picture back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/demo.h"
#include "platform/clock.h"
#include "platform/device/raster/raster.h"
#include "platform/run.h"
#include "platform/window.h"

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

void BM_FrameLlvmpipe(benchmark::State& state) {
    static Mesa mesa;
    if (!mesa.ok) {
        state.SkipWithError("OSMesa context could not be created");
        return;
    }
    RunFrames(state, mesa, &g_msMesa);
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

int main(int argc, char** argv) {
    const char* outFile = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) outFile = argv[i] + 16;
    std::fprintf(stderr,
                 "frame_bench: the demo's frame at %d x %d (36 strips, 144 triangles, "
                 "present into memory), ours beside Mesa llvmpipe\n",
                 kWidth, kHeight);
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
    std::fprintf(stderr, "frame_bench: done; results on standard output%s%s\n",
                 outFile ? " and in " : "", outFile ? outFile : "");
    return 0;
}
