// Where the game's camera stands: a street corner; the dome follows the camera.
#pragma once

namespace sim {

constexpr float kCameraPosition[3] = {2488.0f, -1666.0f, 20.0f};

}  // namespace sim
