// The Demo's life: construction, Initialise, the message loop, one frame, and the
// statistics report with the release of everything at destruction.
#include "app/demo.h"

#include "platform/clock.h"
#include "scene/block.h"

Demo::Demo()
    : loggingEnabled(false),
      direct3D(nullptr),
      device(nullptr),
      frameCount(0),
      startTime(0),
      endTime(0),
      blocks{} {}

bool Demo::Initialise(HWND window, UINT width, UINT height) {
    if (FAILED(InitialiseD3D(window, width, height))) return false;
    return InitialiseScene();
}

void Demo::RunLoop() {
    // WM_NULL until a peek finds a message: the first peek may find the queue empty.
    MSG message = {};
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    startTime = timeGetTime();
    while (message.message != WM_QUIT) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            RenderFrame();
        }
    }
}

void Demo::RenderFrame() {
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    BuildWorldTransform();
    BuildViewTransform();
    BuildProjectionTransform();
    // Only a failed allocation while building the scene could leave a slot empty; such a
    // slot is skipped instead of crashing the frame.
    for (Block* block : blocks) {
        if (block) block->Render();
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    ++frameCount;
}

Demo::~Demo() {
    endTime = timeGetTime();
    // Unsigned: the difference is right across a wrap of the clock.
    const DWORD seconds = (endTime - startTime) / 1000;
    // A run shorter than a second has no meaningful average; it is reported as 0.
    const DWORD averageFps = seconds != 0 ? frameCount / seconds : 0;
    // "%d" as the report has always shown them: values from 2^31 up print negative.
    Log("Statistics:");
    Log("\tStart Time (ms): %d", static_cast<int>(startTime));
    Log("\tEnd Time (ms): %d", static_cast<int>(endTime));
    Log("\tDuration (s): %d", static_cast<int>(seconds));
    Log("\tTotal Frame Count: %d", static_cast<int>(frameCount));
    Log("\tAverage FPS: %d", static_cast<int>(averageFps));

    for (Block*& block : blocks) {
        delete block;
        block = nullptr;
    }
    if (device) {
        device->Release();
        device = nullptr;
    }
    if (direct3D) {
        direct3D->Release();
        direct3D = nullptr;
    }
}
