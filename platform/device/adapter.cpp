// The adapter's configuration and the modes it reports.
#include "platform/device/adapter.h"

namespace platform {
namespace {

AdapterConfig& Config() {
    static AdapterConfig config;
    return config;
}

}  // namespace

void SetAdapterConfig(const AdapterConfig& config) { Config() = config; }

const AdapterConfig& CurrentAdapterConfig() { return Config(); }

void ResetAdapterConfig() { Config() = AdapterConfig{}; }

std::vector<DisplayMode> AdapterModes() {
    return Config().overrideModes ? Config().modes : ActiveBackend().DisplayModes();
}

}  // namespace platform
