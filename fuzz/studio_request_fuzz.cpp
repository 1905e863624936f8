// The studio's request checks under libFuzzer: a target, a Host, an Origin and a body (each ended
// by a NUL, the body by the input's end) through every check the server makes. On top of the
// sanitizers, what a check lets through must hold: decoded parameters have no NUL, pictures are
// within their ranges, a texture name cannot leave the sky folder, and every change the server
// accepts is a scenario line the worker reads back as that change at that frame. The whole input
// is also a connection's bytes: read as requests at once and in pieces alike, each within its
// limits, its body within the cap, handed on with one Content-Length and no other framing.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framing.h"

#include "request.h"
#include "scenario.h"

namespace {

const long kFrames = 43200;

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    fprintf(stderr, "==== fuzz invariant broken: %s: %s\n", what, detail.c_str());
    abort();
}

// The requests of a connection that brings `in` in pieces of `piece` bytes: each request handed
// on, then the status of the refusal or -1 (more to come).
std::vector<std::string> Requests(const std::string& in, size_t piece) {
    std::vector<std::string> out;
    studio::RequestReader r;
    for (size_t at = 0; at < in.size() && r.state() != studio::RequestReader::kRefused; at += piece) {
        r.Add(in.data() + at, std::min(piece, in.size() - at));
        while (r.state() == studio::RequestReader::kWhole) {
            const std::string& q = r.request();
            size_t end = q.find("\r\n\r\n");
            size_t length = q.rfind("\r\nContent-Length: ", end);
            if (end == std::string::npos || length == std::string::npos ||
                q.compare(length + 18, end - length - 18, std::to_string(q.size() - end - 4)) != 0)
                Broken("a request without its one Content-Length", q.substr(0, 200));
            if (q.size() - end - 4 > studio::kMaxBody) Broken("a body over the cap", q.substr(0, 200));
            if (end + 4 > studio::kMaxHead + 64) Broken("a head over the limit", q.substr(0, 200));
            out.push_back(q);
            r.Next();
        }
        if (r.held() > studio::kMaxHead + studio::kMaxBody + 2 * piece + 64)
            Broken("held past the limits", in.substr(0, 200));
    }
    out.push_back(r.state() == studio::RequestReader::kRefused ? std::to_string(r.status()) : "-1");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    std::string field[4];
    size_t at = 0;
    for (int i = 0; i < 4; i++) {
        size_t nul = i < 3 ? in.find('\0', at) : std::string::npos;
        field[i] = in.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
        if (nul == std::string::npos) {
            at = in.size();
        } else {
            at = nul + 1;
        }
    }
    const std::string &target = field[0], &host = field[1], &origin = field[2], &body = field[3];

    bool hostOk = studio::HostAllowed(host, "127.0.0.1", 8080);
    if (hostOk && host != "127.0.0.1:8080" && host != "localhost:8080") Broken("a Host let through", host);
    if (studio::OriginAllowed(origin, "127.0.0.1", 8080) && !origin.empty() && origin != "http://127.0.0.1:8080" &&
        origin != "http://localhost:8080")
        Broken("an Origin let through", origin);
    studio::HostAllowed(host, "::1", 8080);

    std::string path, error;
    studio::Params params;
    if (studio::SplitTarget(target, &path, &params, &error)) {
        for (const auto& p : params) {
            if (p.first.find('\0') != std::string::npos || p.second.find('\0') != std::string::npos)
                Broken("a NUL in a parameter", p.first);
        }
        studio::PictureQuery q;
        if (studio::ParsePictureQuery(params, kFrames, &q, &error)) {
            if (q.width < 16 || q.width > 1920 || q.height < 16 || q.height > 1080) Broken("a picture's size", target);
            if (!(q.yaw >= -360.0f && q.yaw <= 360.0f) || !(q.pitch >= -89.0f && q.pitch <= 89.0f) ||
                !(q.fov >= 10.0f && q.fov <= 120.0f))
                Broken("a picture's view", target);
            if (q.when.frame < 0 || q.when.frame >= kFrames || q.when.atMinute >= 1440) Broken("a frame", target);
        }
        studio::FrameChoice when;
        studio::ParseFrameQuery(params, kFrames, &when, &error);
        std::string name;
        if (studio::ParseTextureQuery(params, &name, &error)) {
            if (name.empty() || name.find('/') != std::string::npos || name[0] == '.' || name.size() > 31)
                Broken("a texture name that leaves the sky folder", name);
        }
        studio::NoParams(params, &error);
    } else if (error.empty()) {
        Broken("a refusal without its line", target);
    }

    studio::Change change;
    if (studio::ParseChange(body, kFrames, &change, &error)) {
        sim::Scenario scenario;
        std::string why;
        if (!sim::ParseScenario(change.line + "\n", "change", &scenario, &why) || scenario.events.size() != 1)
            Broken("a change the worker cannot read", change.line + ": " + why);
        if (scenario.events[0].frame != change.frame) Broken("a change at another frame", change.line);
    } else if (error.empty()) {
        Broken("a refusal without its line", body);
    }
    studio::SettingChange setting;
    if (studio::ParseSettingChange(body, &setting, &error)) {
        for (const std::string* s : {&setting.section, &setting.key, &setting.value}) {
            for (unsigned char c : *s) {
                if (c < 32 || c == 127) Broken("a control character in a setting", *s);
            }
        }
    }

    const std::vector<std::string> whole = Requests(in, in.size() + 1);
    const size_t piece = 1 + (size ? data[0] % 13 : 0);
    if (Requests(in, piece) != whole) Broken("requests that depend on how the bytes came", in.substr(0, 200));
    return 0;
}
