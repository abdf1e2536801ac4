// The application object: owns the device and the scene's blocks, runs the message loop,
// counts frames, keeps the run log and reports the run's statistics when it is destroyed.
#pragma once

#include "graphics/d3d8.h"
#include "platform/window.h"

class Block;

class Demo {
  public:
    Demo();
    virtual ~Demo();

    // Sets up the device (width x height, full screen) and then the scene; true when both
    // are ready.
    bool Initialise(HWND window, UINT width, UINT height);
    // Handles one waiting message per pass, or renders a frame when none waits, until
    // WM_QUIT has been taken from the queue.
    void RunLoop();
    // Renders and presents one frame; nothing without a device.
    void RenderFrame();

    // Run log (run_log.cpp): empties "log.txt" and switches logging on.
    void StartLog();
    // Appends one line, the printf-style formatted text and a newline, when logging is on.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Device set-up (graphics/device_setup.cpp).
    HRESULT InitialiseD3D(HWND window, UINT width, UINT height);
    // Format of the first display mode of exactly width x height in class bitDepth (32 or
    // 16); D3DFMT_UNKNOWN when there is none.
    D3DFORMAT FindBackBufferFormat(UINT width, UINT height, UINT bitDepth);

    // Scene: the blocks and the transforms of every frame.
    bool InitialiseScene();
    void BuildWorldTransform();
    void BuildViewTransform();
    void BuildProjectionTransform();

    static constexpr int kBlockCount = 12;

    bool loggingEnabled;
    IDirect3D8* direct3D;
    IDirect3DDevice8* device;
    DWORD frameCount;
    DWORD startTime;             // ms, when RunLoop began
    DWORD endTime;               // ms, when the destructor began
    Block* blocks[kBlockCount];  // slot order is drawing and deletion order
};
