// The active backend.
#include "platform/backend.h"

namespace platform {
namespace {

const Backend* g_active = nullptr;

}  // namespace

const Backend& ActiveBackend() {
    if (!g_active) {
        // The headless backend always opens.
        std::string why;
        HeadlessBackend().Open(&why);
        g_active = &HeadlessBackend();
    }
    return *g_active;
}

void SetActiveBackend(const Backend& backend) { g_active = &backend; }

void ForgetActiveBackend() { g_active = nullptr; }

}  // namespace platform
