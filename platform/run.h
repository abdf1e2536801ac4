// The run as the platform watches it: the limits after which Escape is released for the
// application, and the frames the device presents (the last one kept for capture).
#pragma once

#include <cstdint>

namespace platform {

// A negative value means no limit.
struct RunLimits {
    double seconds = -1;
    int64_t frames = -1;
};

// Starts a run: sets the limits, forgets every presented frame; its seconds start again at
// the next peek.
void StartRun(const RunLimits& limits);

// Called on every message peek: once a limit is reached (the seconds counted from the first
// peek), Escape is pressed and released on the shown window, once per run.
void CheckRunLimits();

// The buffer a presenter converts a width x height frame into before presenting it.
// *holdsLast tells whether it still holds, unchanged, what the same presenter converted into
// it last (same size, same run, no other presenter since), so that a presenter may write
// only what changed.
uint32_t* PresentBuffer(int width, int height, uint64_t presenter, bool* holdsLast);

// A presenter token for PresentBuffer, never handed out before in this process.
uint64_t NewPresenter();

// A frame the presenter keeps in its own memory (width x height ARGB words, no padding),
// presented where it lies: it is the last presented frame until another one is presented or
// the presenter calls KeepPresentedFrame.
void PresentedInPlace(const uint32_t* argb, int width, int height, uint64_t presenter);

// Called by a presenter before it changes or frees the memory of a frame it presented in
// place: while that is still the last presented frame, a copy of it is kept instead.
void KeepPresentedFrame(uint64_t presenter);

// Marks the frame in the present buffer as presented.
void FramePresented();

uint64_t PresentedFrameCount();

// Seconds since the run's first message peek, when the application's loop begins, by the
// system's monotonic clock; 0 before it. Set-up before the loop does not count.
double RunSeconds();

// The last presented frame: ARGB rows, no padding; false when none was presented this run.
bool LastPresentedFrame(const uint32_t** argb, int* width, int* height);

}  // namespace platform
