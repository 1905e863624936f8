// The studio's requests as the server takes them: the target (path and query), the Host and
// Origin headers, and the JSON bodies of its changes, each checked and turned into what the
// server does, or refused with one line naming the bad part. No I/O here, so that it can be
// fuzzed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "operations.h"

namespace studio {

using Params = std::vector<std::pair<std::string, std::string>>;

// Limits of what a request may hold.
const size_t kMaxTarget = 4096;
const size_t kMaxParams = 32;

// "/path?a=1&b=two" into the decoded path and parameters ('+' is a space, %XX a byte); false for
// a target that is not one (too long, no leading '/', a bad escape, a NUL, too many parameters, a
// name given twice).
bool SplitTarget(const std::string& target, std::string* path, Params* params, std::string* error);

// Whether a request's Host is the address the studio listens on, with its port, or
// localhost:PORT; `listenHost` as given to --host (an IPv6 address without brackets). Listening on
// every address (0.0.0.0, ::), any address written as digits with the port, never a name.
bool HostAllowed(const std::string& host, const std::string& listenHost, int port);
// Whether an Origin header (absent: empty) allows a change: none, or this studio's own page.
bool OriginAllowed(const std::string& origin, const std::string& listenHost, int port);

// The frame a request is about: "frame=N" (0 to frames - 1) or "at=HH:MM" (a clock time, the
// first frame that shows it); neither: frame 0.
using protocol::FrameChoice;

// The JPEG's quality: the server encodes the JPEG, the worker never sees it.
constexpr protocol::WholeField kQuality = {"quality", 1, 100, 80};

// The worker's picture request, and how the server hands the picture on: the worker's PNG, or
// a JPEG of its raw picture.
struct PictureQuery : protocol::PictureRequest {
    bool lossless = true;  // PNG; else JPEG
    int quality = (int)kQuality.byDefault;
    bool before = false;  // as it was before the page's changes
};

// What the page asks for, within the worker's limits: pictures as wide as its box on screen, but
// not narrower than `kPageNarrowest` nor wider than `kPageWidest` at rest (the pace the studio is
// measured at), nor wider than the batch preview's while it plays.
constexpr int kPageNarrowest = 160;
constexpr int kPageWidest = 960;
static_assert(protocol::kWidth.least <= kPageNarrowest && kPageWidest <= protocol::kWidth.most &&
                  kPageWidest * 9 / 16 <= protocol::kHeight.most,
              "the page's pictures are pictures the worker draws");

// The values of the page's changes (POST /api/change, below).
constexpr protocol::WholeField kWeatherType = {"weather", 0, 65535, 0};
constexpr protocol::RealField kInterp = {"interp", 0.0, 1.0, 0.0};
constexpr protocol::WholeField kRegionNumber = {"region", 0, 65535, 0};
constexpr protocol::RealField kWind = {"wind", -1000.0, 1000.0, 0.0};
constexpr protocol::RealField kUnderwater = {"underwater", 0.0, 1.0, 0.0};
constexpr protocol::WholeField kMonth = {"month", 1, 12, 1};

// Every limit above, and the worker's, as the page reads them in /api/state.
nlohmann::json PageLimits();

// GET /picture: frame or at, width, height, yaw, pitch and fov within the worker's limits, format
// (png or jpeg), quality, caption (0 or 1), before (0 or 1: the picture without the page's changes).
bool ParsePictureQuery(const Params& params, long frames, PictureQuery* out, std::string* error);
// GET /api/frame: frame or at.
bool ParseFrameQuery(const Params& params, long frames, FrameChoice* out, std::string* error);
// GET /texture: name, a texture name as the manifest gives it (1 to 31 of A-Z a-z 0-9 _ - .,
// not starting with a dot), and v, any whole number the page adds to ask again after a change.
bool ParseTextureQuery(const Params& params, std::string* name, std::string* error);
// A request that takes no parameters.
bool NoParams(const Params& params, std::string* error);

// POST /api/change: {"frame": N, "event": E, ...} with E one of
//   "weather" {"old": a weather type, "new": a weather type, "interp"}
//   "region"  {"value": a region's number or "countryside", "la", "sf", "vegas", "desert"}
//   "wind"    {"value"}
//   "underwater" {"value"}
//   "month"   {"value"}
// each within its limits above, as the scenario line it makes ("f10500 wind 2"), and the kind of change it is (the event).
struct Change {
    long frame = 0;
    std::string event;
    std::string line;
};
bool ParseChange(const std::string& body, long frames, Change* out, std::string* error);

// POST /api/settings: {"section": S, "key": K, "value": V}: a value of at most 64 characters,
// none of them a control character; "anyway": true takes a value the module reads otherwise than
// it is written, or one past the values that make sense.
struct SettingChange {
    std::string section, key, value;
    bool anyway = false;
};
bool ParseSettingChange(const std::string& body, SettingChange* out, std::string* error);

// "HH:MM" (00:00 to 23:59) to minutes of the day; -1 when it is not one.
int ParseClockMinute(const std::string& text);

}  // namespace studio
