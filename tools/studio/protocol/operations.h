// The worker's protocol: what the server asks of its worker and what the worker answers, one
// framed message each way (message.h) with a JSON object as its header. Each operation is declared
// here once, with its fields, their defaults and their limits; the server's routes write the
// requests and read the answers through it, the worker's conductor reads the requests and writes
// the answers through it, and the page is told the limits (/api/state).
//
//   picture   the picture of a frame in a view: the PNG file as the batch preview writes it, or
//             raw RGBA (in the memory the server shares with the worker where it fits)
//   frame     a frame's values, as the trace holds them
//   edits     the page's changes, one scenario line each ("f10500 wind 2")
//   scenario  the scenario file's text with the changes put in
//   status    the worker's processes: the live one's frame, the snapshots, whether the scout is done
//   timeline  the run's events and the previews' frames, as the page's timeline marks them
//   curves    trace columns of every frame the scout has played (as floats: the payload)
//
// The worker's first message is its hello: the run, the settings the module read, the slots and
// the trace's columns. An answer that cannot be given is {"error": "..."}. When the module ends one
// of the worker's game processes, the worker's last message is a crash report, in place of the
// answer to the request it was on.
#pragma once

#include <stddef.h>

#include <nlohmann/json.hpp>
#include <string>

#include "preview_picture.h"

namespace studio {
namespace protocol {

// A field of a request: its name, the values it takes and its value when not given.
struct WholeField {
    const char* name;
    long least, most, byDefault;
};
struct RealField {
    const char* name;
    double least, most, byDefault;
};

// The frame a request is about: "frame" (a frame of the run; the run's length limits it) or "at"
// (a minute of the day: the first frame whose clock shows it, as a preview is taken); neither:
// frame 0.
constexpr WholeField kFrame = {"frame", 0, 2147483647L, 0};
constexpr WholeField kAt = {"at", 0, 24 * 60 - 1, -1};

// A picture's size and view. The size is the studio's live pictures' (a frame of a full HD
// screen at most, the largest the server keeps memory for), within what the engine draws; without
// them, the batch preview's.
constexpr WholeField kWidth = {"width", sim::kPictureSideMin, 1920, sim::kPreviewWidth};
constexpr WholeField kHeight = {"height", sim::kPictureSideMin, 1080, sim::kPreviewHeight};
constexpr RealField kYaw = {"yaw", -360.0, 360.0, 0.0};
constexpr RealField kPitch = {"pitch", -89.0, 89.0, sim::kPreviewPitchDegrees};
constexpr RealField kFov = {"fov", 10.0, 120.0, sim::kPreviewFovDegrees};
static_assert(kWidth.most <= sim::kPictureSideMax && kHeight.most <= sim::kPictureSideMax,
              "the studio's pictures are pictures the engine draws");
static_assert(kWidth.least <= kWidth.byDefault && kWidth.byDefault <= kWidth.most &&
                  kHeight.least <= kHeight.byDefault && kHeight.byDefault <= kHeight.most,
              "the batch preview's size is a size the studio serves");
// The largest raw picture: RGBA of the largest size.
constexpr size_t kLargestPicture = (size_t)kWidth.most * kHeight.most * 4;

// "when": {"frame": N} or {"at": MINUTE}.
struct FrameChoice {
    long frame = kFrame.byDefault;
    int atMinute = (int)kAt.byDefault;  // 0 to 1439 when given as a clock time
};

enum class PictureFormat { Png, Rgba };

struct PictureRequest {
    static constexpr const char* kOp = "picture";
    FrameChoice when;
    int width = (int)kWidth.byDefault, height = (int)kHeight.byDefault;
    float yaw = (float)kYaw.byDefault, pitch = (float)kPitch.byDefault, fov = (float)kFov.byDefault;
    bool caption = true;  // the batch preview's caption in the lower left corner
    PictureFormat format = PictureFormat::Png;
};
struct PictureAnswer {
    long frame = 0;
    std::string clock;  // "HH:MM:SS"
    int width = 0, height = 0;
    PictureFormat format = PictureFormat::Png;
    // A raw picture written into the shared memory: its bytes; 0: the picture is the payload.
    size_t shared = 0;
    // Where the time went, for the benchmarks: playing to the frame, drawing, encoding.
    double playMs = 0, drawMs = 0, encodeMs = 0;
};

struct FrameRequest {
    static constexpr const char* kOp = "frame";
    FrameChoice when;
};
struct FrameAnswer {
    long frame = 0;
    std::string clock, caption;
    int month = 0;
    nlohmann::json fields = nlohmann::json::array();  // in the order of the hello's columns
};

struct EditsRequest {
    static constexpr const char* kOp = "edits";
    std::string edits;  // scenario lines
};
struct EditsAnswer {
    long from = 0;  // the first frame the changes change
};

struct ScenarioRequest {
    static constexpr const char* kOp = "scenario";
};
struct ScenarioAnswer {
    std::string text, path;
};

struct StatusRequest {
    static constexpr const char* kOp = "status";
};
struct StatusAnswer {
    long live = -1;  // frames the live process has played; -1: there is none
    size_t snapshots = 0;
    bool scoutDone = false;
    bool keepsSnapshots = true;  // false where the worker cannot be the reaper of its processes
    int generation = 0;          // of the changes
    long curves = 0;             // frames of the curves played
};

struct TimelineRequest {
    static constexpr const char* kOp = "timeline";
};
struct TimelineAnswer {
    // [{"frame", "kind", "label", "page"}]: kind "weather", "region", "wind", "underwater",
    // "month", "clock", "skip" or "preview"; page: one of the page's changes.
    nlohmann::json marks = nlohmann::json::array();
};

// The payload: 32-bit floats in the machine's order (little-endian, x86 and ARM alike), column
// after column, `through` values each (frames 0 to through - 1); NaN where a pass is not drawn.
struct CurvesRequest {
    static constexpr const char* kOp = "curves";
};
struct CurvesAnswer {
    nlohmann::json columns = nlohmann::json::array();  // [{"name", "format"}]: trace columns and their printf formats
    long frames = 0;                                   // the run's length
    long through = 0;                                  // frames played so far, from frame 0
    int generation = 0;                                // of the changes
};

struct Hello {
    long pid = 0;
    long frames = 0;                                    // the run's length
    int fps = 30;                                       // frames a game minute
    nlohmann::json clock = nlohmann::json::array();     // [frame, clock] where the clock jumps
    nlohmann::json columns = nlohmann::json::array();   // the trace's
    nlohmann::json settings = nlohmann::json::array();  // each key the module read, and its value
    bool settingsAdded = false;                         // the module wrote keys the file missed
    nlohmann::json slots = nlohmann::json::array();     // each weather's texture
    bool dome = false;
    std::string scenario;  // its path
};

// A game process the module ended: its role ("live", "scout", "snapshot"), how it ended (a signal
// as "SIGSEGV", else an exit status) and what it was doing ("playing to frame 200").
struct Crash {
    std::string role, signal;
    int status = -1;
    std::string what;
};
// "was killed by SIGSEGV in the module (its live process, playing to frame 200)"
std::string Describe(const Crash& crash);

// A message's header as JSON: an object, or null when it is not one.
nlohmann::json ParseHeader(const std::string& text);
// The operation a request asks for; "" for none.
std::string OpOf(const nlohmann::json& request);

nlohmann::json Encode(const PictureRequest& r);
nlohmann::json Encode(const FrameRequest& r);
nlohmann::json Encode(const EditsRequest& r);
nlohmann::json Encode(const ScenarioRequest& r);
nlohmann::json Encode(const StatusRequest& r);
nlohmann::json Encode(const TimelineRequest& r);
nlohmann::json Encode(const CurvesRequest& r);
nlohmann::json Encode(const PictureAnswer& a);
nlohmann::json Encode(const FrameAnswer& a);
nlohmann::json Encode(const EditsAnswer& a);
nlohmann::json Encode(const ScenarioAnswer& a);
nlohmann::json Encode(const StatusAnswer& a);
nlohmann::json Encode(const TimelineAnswer& a);
nlohmann::json Encode(const CurvesAnswer& a);
nlohmann::json Encode(const Hello& h);
nlohmann::json Encode(const Crash& c);
nlohmann::json ErrorAnswer(const std::string& text);

// Each reads a message's header back, a field not given taking its default; false with one line
// naming the bad field in *error.
bool Decode(const nlohmann::json& j, PictureRequest* out, std::string* error);
bool Decode(const nlohmann::json& j, FrameRequest* out, std::string* error);
bool Decode(const nlohmann::json& j, EditsRequest* out, std::string* error);
bool Decode(const nlohmann::json& j, PictureAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, FrameAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, EditsAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, ScenarioAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, StatusAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, TimelineAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, CurvesAnswer* out, std::string* error);
bool Decode(const nlohmann::json& j, Hello* out, std::string* error);
// Whether a message is a crash report, and which.
bool IsCrash(const nlohmann::json& j, Crash* out);
// Whether an answer is an error, and its text.
bool IsError(const nlohmann::json& j, std::string* text);

// The limits above as the page reads them: {"width": {"least", "most", "default"}, ...}.
nlohmann::json Limits();

}  // namespace protocol
}  // namespace studio
