// What an X server's screen shows.
#pragma once

#include <string>

#include "tests/scene/demo_process.h"

namespace scene_test {

// The whole root window of display (":N") as opaque ARGB; empty when it cannot be read.
Picture ScreenShot(const std::string& display);

}  // namespace scene_test
