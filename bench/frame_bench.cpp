// frame_bench: the demo's frame (clear, world/view/projection, twelve blocks as 36 triangle
// strips, present into memory) at 800 x 600 on our software rasteriser, beside Mesa's
// llvmpipe (through OSMesa) drawing the same strips with the same matrices and reading the
// picture back.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/device/raster/raster.h"
#include "tests/support/demo_scene.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// ---- The scene, as the demo builds it.

using demo_scene::BlockVertices;
using demo_scene::kBoxes;
using demo_scene::kStrips;
using demo_scene::Multiply;
using demo_scene::Projection;
using demo_scene::Strip;
using demo_scene::View;
using demo_scene::World;

struct Scene {
    raster::Vertex vertices[12][18];
    Scene() {
        for (int i = 0; i < 12; ++i) BlockVertices(kBoxes[i], vertices[i]);
    }
};
const Scene kScene;

// The clock reading of frame i: about 60 frames a second of the demo's animation.
uint32_t Clock(int64_t frame) { return uint32_t(frame * 16); }

// ---- Ours.

struct Ours {
    std::vector<uint8_t> colour, depth;
    std::vector<uint32_t> presented;  // the frame as ARGB words, as a window would get it
    raster::Target target;
    Ours()
        : colour(size_t(kWidth) * kHeight * 4),
          depth(colour.size()),
          presented(size_t(kWidth) * kHeight) {
        target.colour = {colour.data(), kWidth, kHeight, kWidth * 4, raster::kX8R8G8B8};
        target.depth = {depth.data(), kWidth, kHeight, kWidth * 4, raster::kD32};
    }
    void Frame(uint32_t clock) {
        raster::ClearColour(target.colour, 0xFF000000u);
        raster::ClearDepth(target.depth, 1.0f);
        raster::DrawState state;
        state.world = World(clock);
        state.view = View();
        state.projection = Projection();
        for (const auto& block : kScene.vertices)
            for (const Strip& s : kStrips)
                raster::DrawTriangleStrip(target, state, block, s.first, s.triangles);
        raster::ReadPixels(target.colour, presented.data());
    }
};

// ---- Mesa llvmpipe through OSMesa, legacy GL: the D3D row-vector matrices load unchanged
// (GL reads them column by column, which transposes them for its column vectors). Front
// faces are the ones that look clockwise to the viewer in both; GL's default is the other
// way round, hence glFrontFace(GL_CW).

struct Mesa {
    OSMesaContext context = nullptr;
    std::vector<uint8_t> colour, presented;
    GLuint buffers[12] = {};
    bool ok = false;
    Mesa() : colour(size_t(kWidth) * kHeight * 4), presented(colour.size()) {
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
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glGenBuffers(12, buffers);
        for (int i = 0; i < 12; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            glBufferData(GL_ARRAY_BUFFER, sizeof(kScene.vertices[i]), kScene.vertices[i],
                         GL_STATIC_DRAW);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        ok = glGetError() == GL_NO_ERROR;
    }
    ~Mesa() {
        if (context) OSMesaDestroyContext(context);
    }
    void Frame(uint32_t clock) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const Mat4 world = World(clock), view = View(), projection = Projection();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&projection._11);
        glMatrixMode(GL_MODELVIEW);
        const Mat4 worldView = Multiply(world, view);
        glLoadMatrixf(&worldView._11);
        for (GLuint b : buffers) {
            glBindBuffer(GL_ARRAY_BUFFER, b);
            glVertexPointer(3, GL_FLOAT, 16, nullptr);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, 16, reinterpret_cast<void*>(12));
            for (const Strip& s : kStrips)
                glDrawArrays(GL_TRIANGLE_STRIP, GLint(s.first), GLsizei(s.triangles + 2));
        }
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, presented.data());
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
        benchmark::DoNotOptimize(r.presented.data());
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
    RunFrames(state, ours, &g_msOurs);
}

// The same on the calling thread alone, for reference.
void BM_FrameOursOneThread(benchmark::State& state) {
    static Ours ours;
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
    if (!mesa.ok) return;
    ours.Frame(Clock(100));
    mesa.Frame(Clock(100));
    int oursCovered = 0, mesaCovered = 0, onlyOne = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t a, b;
            a = ours.presented[size_t(y * kWidth + x)];
            std::memcpy(&b, &mesa.presented[size_t((kHeight - 1 - y) * kWidth + x) * 4], 4);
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
