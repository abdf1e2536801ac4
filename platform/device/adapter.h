// What the default adapter reports and how it answers, beyond what the backend's display
// gives: the session fills the modes from --modes, tests add faults.
#pragma once

#include <utility>
#include <vector>

#include "graphics/d3d8.h"
#include "platform/backend.h"

namespace platform {

struct AdapterConfig {
    bool overrideModes = false;  // report modes below instead of the backend's
    std::vector<DisplayMode> modes;
    bool failCreate = false;        // Direct3DCreate8 returns null
    bool failCreateDevice = false;  // CreateDevice answers D3DERR_NOTAVAILABLE
    // CheckDeviceFormat's answer for these depth formats, instead of its own.
    std::vector<std::pair<D3DFORMAT, HRESULT>> depthCheckResults;
};

void SetAdapterConfig(const AdapterConfig& config);
const AdapterConfig& CurrentAdapterConfig();
void ResetAdapterConfig();

// The modes the adapter reports now: the configured ones or the backend's.
std::vector<DisplayMode> AdapterModes();

}  // namespace platform
