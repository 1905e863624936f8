// A field that is given must have its type and lie within its limits; one that is not takes its
// default. Answers come from the worker of the same build, so their fields are read as leniently
// as they are written: a missing one keeps its default, a wrong type is a broken answer.
#include "operations.h"

#include <math.h>
#include <stdio.h>

namespace studio {
namespace protocol {

namespace {

using nlohmann::json;

// Turns the structs of requests and answers into JSON objects and back. Encode builds the object;
// Decode first resets its target to the defaults, then reads field by field and stops at the first
// bad one, leaving one line in *error. Request numbers go through Take, which checks type and
// limits, while the fields of answers go through Read, which checks the type alone. A target is
// part filled after a failure, so its content counts only when Decode returns true. Failing steps
// return this function's constant false, which lets the checks be chained with && and ||.
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

std::string RangeText(const WholeField& f) {
    return std::string(f.name) + ": " + std::to_string(f.least) + " to " + std::to_string(f.most);
}

std::string RangeText(const RealField& f) {
    char text[128];
    snprintf(text, sizeof text, "%s: %g to %g", f.name, f.least, f.most);
    return text;
}

// The default is stored without a check against the limits: kAt's -1 lies outside 0 to 1439 and so
// tells "not given" from every minute. A field given as null counts as given and is refused.
bool Take(const json& j, const WholeField& f, long* out, std::string* error) {
    auto it = j.find(f.name);
    if (it == j.end()) {
        *out = f.byDefault;
        return true;
    }
    // The type is tested first, so 200.0 or "200" is refused rather than converted. The value is
    // compared as a long long, before it is narrowed to long.
    if (!it->is_number_integer() || it->get<long long>() < f.least || it->get<long long>() > f.most)
        return Fail(error, RangeText(f));
    *out = (long)it->get<long long>();
    return true;
}

bool Take(const json& j, const RealField& f, float* out, std::string* error) {
    auto it = j.find(f.name);
    if (it == j.end()) {
        *out = (float)f.byDefault;
        return true;
    }
    // NaN would pass both comparisons, since each is false for it, hence isfinite. Whole numbers
    // are taken too, and the limits are checked in double, before the rounding to float.
    if (!it->is_number() || !isfinite(it->get<double>()) || it->get<double>() < f.least || it->get<double>() > f.most)
        return Fail(error, RangeText(f));
    *out = it->get<float>();
    return true;
}

// The JSON values a field of each type takes, and what the line refusing another says.
template <typename T>
struct Kind;
template <>
struct Kind<long> {
    static bool Of(const json& v) { return v.is_number_integer(); }
    static constexpr const char* kText = "a whole number";
};
template <>
struct Kind<int> : Kind<long> {};
template <>
struct Kind<size_t> {
    // Parsing marks a number without a minus sign as unsigned, so 3 passes and -3 does not. An
    // object built in memory from a signed int holds 3 as signed and would be refused.
    static bool Of(const json& v) { return v.is_number_unsigned(); }
    static constexpr const char* kText = "a count";
};
template <>
struct Kind<double> {
    static bool Of(const json& v) { return v.is_number(); }
    static constexpr const char* kText = "a number";
};
template <>
struct Kind<bool> {
    static bool Of(const json& v) { return v.is_boolean(); }
    static constexpr const char* kText = "true or false";
};
template <>
struct Kind<std::string> {
    static bool Of(const json& v) { return v.is_string(); }
    static constexpr const char* kText = "a text";
};
template <>
struct Kind<json> {
    // Only a list passes: these fields default to empty lists, and a null or an object in their
    // place is an error.
    static bool Of(const json& v) { return v.is_array(); }
    static constexpr const char* kText = "a list";
};

// A field of an answer, kept as it is when not given.
template <typename T>
bool Read(const json& j, const char* name, T* out, std::string* error) {
    // On a value that is no object, find gives end(), so nothing is read and the result is true.
    // Callers therefore check with Object first.
    auto it = j.find(name);
    if (it == j.end()) return true;
    if (!Kind<T>::Of(*it)) return Fail(error, std::string(name) + ": " + Kind<T>::kText);
    *out = it->get<T>();
    return true;
}

// Without this check a list or a null would decode as a message with no fields given, all defaults
// and no error.
bool Object(const json& j, std::string* error) { return j.is_object() || Fail(error, "a message is a JSON object"); }

// The library makes an object of a braced list whose entries are all pairs starting with a string;
// the other braced returns below rely on the same rule.
json Request(const char* op) { return {{"op", op}}; }

// Writes one of the two keys, the minute winning when it is set: atMinute 600 gives {"at": 600},
// and -1 with frame 200 gives {"frame": 200}.
void Put(json* j, const FrameChoice& when) {
    if (when.atMinute >= 0)
        (*j)[kAt.name] = when.atMinute;
    else
        (*j)[kFrame.name] = when.frame;
}

// Both keys are checked and kept when both are given. The minute goes through a long because Take
// writes one; its limit of 1439 makes the cast to int lossless.
bool TakeWhen(const json& j, FrameChoice* out, std::string* error) {
    long at = kAt.byDefault;
    if (!Take(j, kFrame, &out->frame, error) || !Take(j, kAt, &at, error)) return false;
    out->atMinute = (int)at;
    return true;
}

const char* FormatName(PictureFormat f) { return f == PictureFormat::Png ? "png" : "rgba"; }

// The format already in *out serves as the default, so the caller must have set it; both Decodes
// that call this have just reset it to Png.
bool TakeFormat(const json& j, PictureFormat* out, std::string* error) {
    std::string name = FormatName(*out);
    if (!Read(j, "format", &name, error)) return false;
    if (name != "png" && name != "rgba") return Fail(error, "format: png or rgba");
    *out = name == "png" ? PictureFormat::Png : PictureFormat::Rgba;
    return true;
}

json Limit(const WholeField& f) { return {{"min", f.least}, {"max", f.most}, {"default", f.byDefault}}; }
json Limit(const RealField& f) { return {{"min", f.least}, {"max", f.most}, {"default", f.byDefault}}; }

}  // namespace

std::string Describe(const Crash& c) {
    // An empty signal means the process ended by itself, and the status is told instead: "ended
    // with status 3".
    std::string how = !c.signal.empty() ? "was killed by " + c.signal : "ended with status " + std::to_string(c.status);
    return how + " in the module (its " + c.role + " process, " + c.what + ")";
}

// With exceptions turned off, bad text parses to a discarded value, which is no object and so
// comes back as null like any other non-object.
json ParseHeader(const std::string& text) {
    json h = json::parse(text, nullptr, false);
    return h.is_object() ? h : json();
}

// Gives "" for a non-object, a missing "op" and an "op" that is not a string, so callers can
// compare the result without checks of their own.
std::string OpOf(const json& request) {
    auto it = request.is_object() ? request.find("op") : request.end();
    return it != request.end() && it->is_string() ? it->get<std::string>() : "";
}

json Encode(const PictureRequest& r) {
    json j = Request(PictureRequest::kOp);
    Put(&j, r.when);
    // Merged into the object that already holds the operation and the frame or minute; assigning
    // here would drop both. The numeric keys come from the same constants Decode reads with.
    j.update({{kWidth.name, r.width},
              {kHeight.name, r.height},
              {kYaw.name, r.yaw},
              {kPitch.name, r.pitch},
              {kFov.name, r.fov},
              {"caption", r.caption},
              {"format", FormatName(r.format)}});
    return j;
}

json Encode(const FrameRequest& r) {
    json j = Request(FrameRequest::kOp);
    Put(&j, r.when);
    return j;
}

// The operations after this one carry no fields, so their name is the whole request and OpOf is
// enough to read it.
json Encode(const EditsRequest& r) { return {{"op", EditsRequest::kOp}, {"edits", r.edits}}; }
json Encode(const ScenarioRequest&) { return Request(ScenarioRequest::kOp); }
json Encode(const StatusRequest&) { return Request(StatusRequest::kOp); }
json Encode(const TimelineRequest&) { return Request(TimelineRequest::kOp); }
json Encode(const CurvesRequest&) { return Request(CurvesRequest::kOp); }

json Encode(const PictureAnswer& a) {
    json j = {{"frame", a.frame},
              {"clock", a.clock},
              {"width", a.width},
              {"height", a.height},
              {"format", FormatName(a.format)},
              {"ms", {{"play", a.playMs}, {"draw", a.drawMs}, {"encode", a.encodeMs}}}};
    // Left out when 0; Decode then keeps its default of 0, which says that the picture is in the
    // payload.
    if (a.shared > 0) j["shared"] = a.shared;
    return j;
}

json Encode(const FrameAnswer& a) {
    return {{"frame", a.frame}, {"clock", a.clock}, {"caption", a.caption}, {"month", a.month}, {"fields", a.fields}};
}

json Encode(const EditsAnswer& a) { return {{"ok", true}, {"from", a.from}}; }
json Encode(const ScenarioAnswer& a) { return {{"text", a.text}, {"path", a.path}}; }

json Encode(const StatusAnswer& a) {
    // A negative count of frames, meaning no live process, is sent as null, and Decode turns null
    // back into -1.
    return {{"live", a.live >= 0 ? json(a.live) : json()}, {"snapshots", a.snapshots},   {"scoutDone", a.scoutDone},
            {"keepsSnapshots", a.keepsSnapshots},          {"generation", a.generation}, {"curves", a.curves}};
}

json Encode(const TimelineAnswer& a) { return {{"marks", a.marks}}; }

json Encode(const CurvesAnswer& a) {
    return {{"columns", a.columns}, {"frames", a.frames}, {"through", a.through}, {"generation", a.generation}};
}

json Encode(const Hello& h) {
    return {{"op", "hello"},    {"pid", h.pid},         {"frames", h.frames},     {"fps", h.fps},
            {"clock", h.clock}, {"columns", h.columns}, {"settings", h.settings}, {"settingsAdded", h.settingsAdded},
            {"slots", h.slots}, {"dome", h.dome},       {"scenario", h.scenario}};
}

// Just one of signal and status is filled and the other is null: a kill gives "SIGSEGV" and null,
// an exit with status 3 gives null and 3.
json Encode(const Crash& c) {
    return {{"op", "crash"},
            {"role", c.role},
            {"signal", c.signal.empty() ? json() : json(c.signal)},
            {"status", c.signal.empty() ? json(c.status) : json()},
            {"what", c.what}};
}

json ErrorAnswer(const std::string& text) { return {{"error", text}}; }

bool Decode(const json& j, PictureRequest* out, std::string* error) {
    *out = PictureRequest();
    long width = 0, height = 0;
    if (!Object(j, error) || !TakeWhen(j, &out->when, error) || !Take(j, kWidth, &width, error) ||
        !Take(j, kHeight, &height, error) || !Take(j, kYaw, &out->yaw, error) || !Take(j, kPitch, &out->pitch, error) ||
        !Take(j, kFov, &out->fov, error) || !Read(j, "caption", &out->caption, error) ||
        !TakeFormat(j, &out->format, error))
        return false;
    // Take has held both within kWidth and kHeight, at most 1920 and 1080, so the casts lose
    // nothing.
    out->width = (int)width;
    out->height = (int)height;
    return true;
}

bool Decode(const json& j, FrameRequest* out, std::string* error) {
    *out = FrameRequest();
    return Object(j, error) && TakeWhen(j, &out->when, error);
}

bool Decode(const json& j, EditsRequest* out, std::string* error) {
    *out = EditsRequest();
    if (!Object(j, error)) return false;
    auto it = j.find("edits");
    // The edits have no default: a missing key is an error, while an empty text is accepted.
    if (it == j.end() || !it->is_string()) return Fail(error, "edits: scenario lines");
    out->edits = it->get<std::string>();
    return true;
}

bool Decode(const json& j, PictureAnswer* out, std::string* error) {
    *out = PictureAnswer();
    json ms = json::object();
    if (!Object(j, error) || !Read(j, "frame", &out->frame, error) || !Read(j, "clock", &out->clock, error) ||
        !Read(j, "width", &out->width, error) || !Read(j, "height", &out->height, error) ||
        !TakeFormat(j, &out->format, error) || !Read(j, "shared", &out->shared, error))
        return false;
    auto it = j.find("ms");
    // Timings that are missing or not an object leave the empty object in place, so the three
    // times stay 0 and the answer is still good.
    if (it != j.end() && it->is_object()) ms = *it;
    return Read(ms, "play", &out->playMs, error) && Read(ms, "draw", &out->drawMs, error) &&
           Read(ms, "encode", &out->encodeMs, error);
}

bool Decode(const json& j, FrameAnswer* out, std::string* error) {
    *out = FrameAnswer();
    return Object(j, error) && Read(j, "frame", &out->frame, error) && Read(j, "clock", &out->clock, error) &&
           Read(j, "caption", &out->caption, error) && Read(j, "month", &out->month, error) &&
           Read(j, "fields", &out->fields, error);
}

bool Decode(const json& j, EditsAnswer* out, std::string* error) {
    *out = EditsAnswer();
    return Object(j, error) && Read(j, "from", &out->from, error);
}

bool Decode(const json& j, ScenarioAnswer* out, std::string* error) {
    *out = ScenarioAnswer();
    return Object(j, error) && Read(j, "text", &out->text, error) && Read(j, "path", &out->path, error);
}

bool Decode(const json& j, StatusAnswer* out, std::string* error) {
    *out = StatusAnswer();
    if (!Object(j, error)) return false;
    // Null must be skipped before Read, which would refuse it as no whole number; live then keeps
    // its -1.
    if (j.contains("live") && !j["live"].is_null() && !Read(j, "live", &out->live, error)) return false;
    return Read(j, "snapshots", &out->snapshots, error) && Read(j, "scoutDone", &out->scoutDone, error) &&
           Read(j, "keepsSnapshots", &out->keepsSnapshots, error) && Read(j, "generation", &out->generation, error) &&
           Read(j, "curves", &out->curves, error);
}

bool Decode(const json& j, TimelineAnswer* out, std::string* error) {
    *out = TimelineAnswer();
    return Object(j, error) && Read(j, "marks", &out->marks, error);
}

bool Decode(const json& j, CurvesAnswer* out, std::string* error) {
    *out = CurvesAnswer();
    return Object(j, error) && Read(j, "columns", &out->columns, error) && Read(j, "frames", &out->frames, error) &&
           Read(j, "through", &out->through, error) && Read(j, "generation", &out->generation, error);
}

bool Decode(const json& j, Hello* out, std::string* error) {
    *out = Hello();
    // The text set here replaces the one Object may have left.
    if (!Object(j, error) || OpOf(j) != "hello") return Fail(error, "not a hello");
    // Required, as the default of 0 would otherwise pass for the run's length.
    if (!j.contains("frames")) return Fail(error, "frames: the run's length");
    return Read(j, "pid", &out->pid, error) && Read(j, "frames", &out->frames, error) &&
           Read(j, "fps", &out->fps, error) && Read(j, "clock", &out->clock, error) &&
           Read(j, "columns", &out->columns, error) && Read(j, "settings", &out->settings, error) &&
           Read(j, "settingsAdded", &out->settingsAdded, error) && Read(j, "slots", &out->slots, error) &&
           Read(j, "dome", &out->dome, error) && Read(j, "scenario", &out->scenario, error);
}

// Once the operation is "crash" the result is true, whatever state the fields are in: the results
// of Read are dropped on purpose of the lenient reading, and a bad field keeps its default. Signal
// and status are tested by type, since one of them is normally null.
bool IsCrash(const json& j, Crash* out) {
    if (OpOf(j) != "crash") return false;
    std::string error;
    *out = Crash();
    Read(j, "role", &out->role, &error);
    Read(j, "what", &out->what, &error);
    if (j.contains("signal") && j["signal"].is_string()) out->signal = j["signal"].get<std::string>();
    if (j.contains("status") && j["status"].is_number_integer()) out->status = j["status"].get<int>();
    return true;
}

// The presence of the key decides, not its type; a value that is no string is given as its JSON
// text.
bool IsError(const json& j, std::string* text) {
    auto it = j.is_object() ? j.find("error") : j.end();
    if (it == j.end()) return false;
    *text = it->is_string() ? it->get<std::string>() : it->dump();
    return true;
}

// Covers the picture's size and view; the limits of "frame" and "at" are not included.
json Limits() {
    return {{kWidth.name, Limit(kWidth)},
            {kHeight.name, Limit(kHeight)},
            {kYaw.name, Limit(kYaw)},
            {kPitch.name, Limit(kPitch)},
            {kFov.name, Limit(kFov)}};
}

}  // namespace protocol
}  // namespace studio
