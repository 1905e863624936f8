// Every value is checked whole: a number must be all digits (and a point, for the few that take
// one) within its range, finite; names and texts are checked character by character.
#include "request.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nlohmann/json.hpp>

namespace studio {

namespace {

using nlohmann::json;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes percent escapes in one pass, so "%2541" becomes "%41" and not "A". On failure out holds
// what was decoded up to the bad place.
bool Decode(const std::string& in, std::string* out, bool plusIsSpace) {
    out->clear();
    for (size_t i = 0; i < in.size(); i++) {
        char c = in[i];
        if (c == '%') {
            // Both digits must be inside the text: "%4" at the end is refused, not read past.
            if (i + 2 >= in.size()) return false;
            int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = (char)(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            c = ' ';
        }
        // Tested after decoding, so that "%00" is refused like a raw zero byte. Either would cut
        // the text short for code that takes it as a C string.
        if (c == '\0') return false;
        out->push_back(c);
    }
    return true;
}

// Returns false so that a check can set the error and leave in one statement.
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// A whole number within [lo, hi], digits only (a leading '-' when lo < 0).
bool WholeNumber(const std::string& s, long lo, long hi, long* out) {
    // The length limit comes before strtol sees the text. Leading zeros are taken within it: "007"
    // is 7.
    if (s.empty() || s.size() > 12) return false;
    // When lo is not negative the '-' is not skipped, and the digit test below refuses it.
    size_t i = s[0] == '-' && lo < 0 ? 1 : 0;
    // A lone "-" has no digits.
    if (i == s.size()) return false;
    for (size_t k = i; k < s.size(); k++) {
        if (s[k] < '0' || s[k] > '9') return false;
    }
    long v = strtol(s.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A decimal number within [lo, hi]: digits with at most one point, a leading '-' when lo < 0.
bool DecimalNumber(const std::string& s, double lo, double hi, double* out) {
    // The characters are checked by hand because strtod alone would also take "1e5", "0x10",
    // "inf", "nan" and leading spaces.
    if (s.empty() || s.size() > 24) return false;
    size_t i = s[0] == '-' && lo < 0 ? 1 : 0;
    bool digits = false, point = false;
    for (size_t k = i; k < s.size(); k++) {
        if (s[k] >= '0' && s[k] <= '9') {
            digits = true;
        } else if (s[k] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Refuses "." and "-."; ".5" and "5." have a digit and pass.
    if (!digits) return false;
    double v = strtod(s.c_str(), nullptr);
    if (!isfinite(v) || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// "host:port" of an allowed name; the port must be the studio's own.
bool IsHostPort(const std::string& value, const std::string& name, int port) {
    // An exact match: the letter case counts and the port cannot be left out, so with port 8080
    // "localhost" alone does not match.
    return value == name + ":" + std::to_string(port);
}

// An IPv6 address has colons of its own, so it is bracketed before a port is added: "::1" becomes
// "[::1]".
std::string Bracketed(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

// The callers pass "frame" or "at", and a name other than "frame" is read as a clock time. An
// atMinute of -1 says that the frame was chosen by its number; a clock time leaves out->frame as
// it was.
bool TakeFrame(const std::string& name, const std::string& value, long frames, FrameChoice* out, std::string* error) {
    if (name == "frame") {
        long f;
        // With no frames the upper limit is -1, so no number is accepted.
        if (!WholeNumber(value, 0, frames - 1, &f))
            return Fail(error, "frame: a frame of the run, 0 to " + std::to_string(frames - 1));
        out->frame = f;
        out->atMinute = -1;
        return true;
    }
    int m = ParseClockMinute(value);
    if (m < 0) return Fail(error, "at: a clock time HH:MM, 00:00 to 23:59");
    out->atMinute = m;
    return true;
}

// A parameter within a field's limits, or the line saying them ("width: 16 to 1920 pixels").
bool TakeWhole(const std::string& value, const protocol::WholeField& f, const char* unit, long* out,
               std::string* error) {
    // On failure out is left as it was, and the error is built from the same field that was
    // checked, so the limits shown are the ones applied.
    if (WholeNumber(value, f.least, f.most, out)) return true;
    return Fail(error, std::string(f.name) + ": " + std::to_string(f.least) + " to " + std::to_string(f.most) +
                           (*unit ? std::string(" ") + unit : std::string()));
}

// Angles, in degrees ("yaw: -360 to 360 degrees").
bool TakeDecimal(const std::string& value, const protocol::RealField& f, float* out, std::string* error) {
    // The range is checked as a double, before the value is narrowed to float.
    double d;
    if (DecimalNumber(value, f.least, f.most, &d)) {
        *out = (float)d;
        return true;
    }
    char text[128];
    snprintf(text, sizeof text, "%s: %g to %g degrees", f.name, f.least, f.most);
    return Fail(error, text);
}

// Reads a JSON number, not text: 1 passes as well as 1.0, but "1" in quotes does not. A missing
// field gets the same error as one of the wrong type or out of range.
bool Number(const json& body, const char* name, double lo, double hi, double* out, std::string* error) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_number() || !isfinite(it->get<double>()) || it->get<double>() < lo ||
        it->get<double>() > hi) {
        char text[128];
        snprintf(text, sizeof text, "%s: a number from %g to %g", name, lo, hi);
        return Fail(error, text);
    }
    *out = it->get<double>();
    return true;
}

// A JSON number written with a point is not an integer here, so 3.0 is refused even though its
// value is whole. The range is checked as long long before the cast to long, which may be
// narrower.
bool Whole(const json& body, const char* name, long lo, long hi, long* out, std::string* error) {
    auto it = body.find(name);
    if (it == body.end() || !it->is_number_integer() || it->get<long long>() < lo || it->get<long long>() > hi)
        return Fail(error,
                    std::string(name) + ": a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = (long)it->get<long long>();
    return true;
}

// A number as the scenario reader takes it back exactly enough: shortest round trip.
std::string Decimal(double v) {
    char text[64];
    // Tries more digits until the text reads back as the same double: 0.1 stops at one digit,
    // while 0.25 first gives "0.2" and stops at two. Seventeen digits are enough for any finite
    // double, so the loop ends with an exact text.
    for (int digits = 1; digits <= 17; digits++) {
        snprintf(text, sizeof text, "%.*g", digits, v);
        if (strtod(text, nullptr) == v) break;
    }
    // The scenario reader takes "1e-05" as well, but a point is plainer.
    return text;
}

// A misspelled field becomes an error instead of being silently ignored. body must be an object,
// as key() throws on the items of an array; both callers check that first.
bool OnlyKeys(const json& body, std::initializer_list<const char*> keys, std::string* error) {
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool known = false;
        for (const char* k : keys) known = known || it.key() == k;
        if (!known) return Fail(error, "unknown field " + it.key());
    }
    return true;
}

// The bytes are taken as unsigned so that those from 128 up, as in UTF-8 text, pass; as signed
// chars they would be negative and look like control characters.
bool Printable(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 32 || c == 127) return false;
    }
    return true;
}

}  // namespace

// Cuts the target at '?', '&' and '=' before decoding the pieces, so an escaped separator stays
// part of its value: "/a?x=1%262" gives the path "/a" and x as "1&2". On failure path and params
// may be partly filled.
bool SplitTarget(const std::string& target, std::string* path, Params* params, std::string* error) {
    params->clear();
    if (target.empty() || target.size() > kMaxTarget) return Fail(error, "the request's target is too long");
    if (target[0] != '/') return Fail(error, "the request's target is not a path");
    size_t q = target.find('?');
    // A '+' is kept in the path; in the query it stands for a space. With no '?', q is npos and
    // substr takes the whole target.
    if (!Decode(target.substr(0, q), path, false)) return Fail(error, "the request's path has a bad escape");
    if (q == std::string::npos) return true;
    std::string query = target.substr(q + 1);
    size_t pos = 0;
    // pos may equal the size, which gives an empty last item after a closing '&'. For "a=1&" the
    // second round starts at 4, skips the empty item and sets pos to 5, which ends the loop.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        pos = amp == std::string::npos ? query.size() + 1 : amp + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string name, value;
        // An item without '=' is a name with an empty value, so "a" and "a=" mean the same.
        if (!Decode(item.substr(0, eq), &name, true) ||
            (eq != std::string::npos && !Decode(item.substr(eq + 1), &value, true)))
            return Fail(error, "a parameter has a bad escape");
        if (name.empty()) return Fail(error, "a parameter has no name");
        // Names are compared decoded, so "%61=1&a=2" counts as a given twice. The query parsers
        // below rely on this: they see each name at most once.
        for (const auto& p : *params) {
            if (p.first == name) return Fail(error, name + ": given twice");
        }
        if (params->size() >= kMaxParams) return Fail(error, "too many parameters");
        params->push_back({name, value});
    }
    return true;
}

namespace {

// An address written as digits: four dotted numbers 0 to 255, or a bracketed IPv6 address.
bool IsAddressLiteral(const std::string& name) {
    // Between the brackets the characters are checked, not the address's form. "[]" is too short
    // for this branch and fails as dotted numbers below.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        for (size_t i = 1; i + 1 < name.size(); i++) {
            char c = name[i];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
                return false;
        }
        return true;
    }
    int parts = 0;
    size_t pos = 0;
    while (pos <= name.size()) {
        size_t dot = name.find('.', pos);
        std::string part = name.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        long v;
        // An empty part fails here as well, so "1..2.3" and a point at the end are refused.
        if (!WholeNumber(part, 0, 255, &v)) return false;
        parts++;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    // Exactly four: "1.2.3" counts three and "1.2.3.4.5" five, and both are refused.
    return parts == 4;
}

}  // namespace

// "localhost" with the right port passes whatever address is listened on. Beyond that, a server on
// one address takes that address, and one on every address takes any written in digits.
bool HostAllowed(const std::string& host, const std::string& listenHost, int port) {
    if (IsHostPort(host, "localhost", port)) return true;
    if (listenHost == "0.0.0.0" || listenHost == "::") {
        // Listening on every address: any of them written as digits, with the port. A name is
        // refused, as it could be another site's pointed at this machine.
        size_t colon = host.rfind(':');
        // The last colon is the port's, since an IPv6 address has others before it: "[::1]:8080"
        // splits into "[::1]" and "8080".
        return colon != std::string::npos && host.substr(colon + 1) == std::to_string(port) &&
               IsAddressLiteral(host.substr(0, colon));
    }
    return IsHostPort(host, Bracketed(listenHost), port);
}

bool OriginAllowed(const std::string& origin, const std::string& listenHost, int port) {
    if (origin.empty()) return true;
    const std::string scheme = "http://";
    // compare stops at the end of a shorter origin, which then differs, so the substr below starts
    // inside the text.
    if (origin.compare(0, scheme.size(), scheme) != 0) return false;
    return HostAllowed(origin.substr(scheme.size()), listenHost, port);
}

// Gives the minute of the day, or -1, which no clock time yields: "07:30" is 7 * 60 + 30 = 450,
// and "24:00" is -1.
int ParseClockMinute(const std::string& text) {
    // Both hour digits are needed, so "7:30" is refused. The fixed length also makes the indexing
    // below valid.
    if (text.size() != 5 || text[2] != ':') return -1;
    for (int i : {0, 1, 3, 4}) {
        if (text[i] < '0' || text[i] > '9') return -1;
    }
    int h = (text[0] - '0') * 10 + (text[1] - '0'), m = (text[3] - '0') * 10 + (text[4] - '0');
    if (h > 23 || m > 59) return -1;
    return h * 60 + m;
}

// Starts from PictureQuery's defaults and lets each parameter replace its own field, so what is
// not given keeps its default. When it returns false, out may already hold some of the parameters.
bool ParsePictureQuery(const Params& params, long frames, PictureQuery* out, std::string* error) {
    *out = PictureQuery();
    bool framed = false;
    for (const auto& p : params) {
        const std::string& n = p.first;
        const std::string& v = p.second;
        long l;
        if (n == "frame" || n == "at") {
            // SplitTarget refuses a repeated name, so a second one here is the other of the two.
            if (framed) return Fail(error, n + ": frame and at together");
            framed = true;
            if (!TakeFrame(n, v, frames, &out->when, error)) return false;
        } else if (n == protocol::kWidth.name) {
            if (!TakeWhole(v, protocol::kWidth, "pixels", &l, error)) return false;
            out->width = (int)l;
        } else if (n == protocol::kHeight.name) {
            if (!TakeWhole(v, protocol::kHeight, "pixels", &l, error)) return false;
            out->height = (int)l;
        } else if (n == protocol::kYaw.name) {
            if (!TakeDecimal(v, protocol::kYaw, &out->yaw, error)) return false;
        } else if (n == protocol::kPitch.name) {
            if (!TakeDecimal(v, protocol::kPitch, &out->pitch, error)) return false;
        } else if (n == protocol::kFov.name) {
            if (!TakeDecimal(v, protocol::kFov, &out->fov, error)) return false;
        } else if (n == "format") {
            if (v != "png" && v != "jpeg") return Fail(error, "format: png or jpeg");
            out->lossless = v == "png";
        } else if (n == kQuality.name) {
            if (!TakeWhole(v, kQuality, "", &l, error)) return false;
            out->quality = (int)l;
        } else if (n == "caption") {
            // Just the two digits are taken; "true" or an empty value is an error, not a guess.
            if (v != "0" && v != "1") return Fail(error, "caption: 0 or 1");
            out->caption = v == "1";
        } else if (n == "before") {
            if (v != "0" && v != "1") return Fail(error, "before: 0 or 1");
            out->before = v == "1";
        } else {
            // An unknown name is refused, so that a mistyped parameter does not quietly give a
            // picture with the default.
            return Fail(error, "unknown parameter " + n);
        }
    }
    // Worked out after the loop so that it follows lossless also when no format parameter was
    // given.
    out->format = out->lossless ? protocol::PictureFormat::Png : protocol::PictureFormat::Rgba;
    return true;
}

// Takes at most one of frame and at. With neither, out stays the default FrameChoice and the query
// is still accepted.
bool ParseFrameQuery(const Params& params, long frames, FrameChoice* out, std::string* error) {
    *out = FrameChoice();
    bool framed = false;
    for (const auto& p : params) {
        if (p.first != "frame" && p.first != "at") return Fail(error, "unknown parameter " + p.first);
        if (framed) return Fail(error, p.first + ": frame and at together");
        framed = true;
        if (!TakeFrame(p.first, p.second, frames, out, error)) return false;
    }
    return true;
}

// The name is required: without it name stays empty and the check after the loop fails. That check
// runs on the decoded text, so an escaped slash is refused like a plain one.
bool ParseTextureQuery(const Params& params, std::string* name, std::string* error) {
    name->clear();
    for (const auto& p : params) {
        long version;
        if (p.first == "v") {
            // The page's way to ask again for a texture that may have changed; any whole number.
            if (!WholeNumber(p.second, 0, 2000000000L, &version)) return Fail(error, "v: a whole number");
            // The number is checked and then dropped; it has no effect on the name returned.
            continue;
        }
        if (p.first != "name") return Fail(error, "unknown parameter " + p.first);
        *name = p.second;
    }
    // The test for an empty name comes first, before its first character is read. Refusing a
    // leading point rules out "." and "..", and names that start with one.
    bool ok = !name->empty() && name->size() <= 31 && (*name)[0] != '.';
    for (char c : *name) {
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.');
    }
    if (!ok) return Fail(error, "name: a texture name, 1 to 31 of A-Z a-z 0-9 _ - .");
    return true;
}

// For requests that take no parameters; the error names the first one given.
bool NoParams(const Params& params, std::string* error) {
    if (!params.empty()) return Fail(error, "unknown parameter " + params[0].first);
    return true;
}

// Checks one change and writes it as a scenario line: frame 120, event "region" and value "sf"
// give "f120 region sf". The line is made from checked numbers and known words, so no free text of
// the body gets into it.
bool ParseChange(const std::string& text, long frames, Change* out, std::string* error) {
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object, so the
    // one test below covers both cases.
    json body = json::parse(text, nullptr, false);
    if (!body.is_object()) return Fail(error, "the body is not a JSON object");
    long frame;
    if (!Whole(body, "frame", 0, frames - 1, &frame, error)) return false;
    auto event = body.find("event");
    if (event == body.end() || !event->is_string())
        return Fail(error, "event: weather, region, wind, underwater or month");
    std::string e = event->get<std::string>();
    std::string line = "f" + std::to_string(frame) + " ";
    if (e == "weather") {
        long a, b;
        double interp;
        // The allowed fields depend on the event, so "old" is refused outside weather. The chain
        // stops at the first failure, which leaves that check's error in place and the later
        // numbers unset, so they must not be used before it has passed.
        if (!OnlyKeys(body, {"frame", "event", "old", "new", "interp"}, error) ||
            !Whole(body, "old", kWeatherType.least, kWeatherType.most, &a, error) ||
            !Whole(body, "new", kWeatherType.least, kWeatherType.most, &b, error) ||
            !Number(body, "interp", kInterp.least, kInterp.most, &interp, error))
            return false;
        line += "weather " + std::to_string(a) + " " + std::to_string(b) + " " + Decimal(interp);
    } else if (e == "region") {
        if (!OnlyKeys(body, {"frame", "event", "value"}, error)) return false;
        auto v = body.find("value");
        static const char* const names[] = {"countryside", "la", "sf", "vegas", "desert"};
        std::string region;
        if (v != body.end() && v->is_string()) {
            for (const char* n : names) {
                // Compared exactly, letter case included. A number has to be a JSON number: "1" in
                // quotes matches no name.
                if (v->get<std::string>() == n) region = n;
            }
        } else if (v != body.end() && v->is_number_integer() && v->get<long long>() >= kRegionNumber.least &&
                   v->get<long long>() <= kRegionNumber.most) {
            region = std::to_string(v->get<long long>());
        }
        // Still empty when the value is missing, of another type, an unknown name or a number out
        // of range; one error serves for them all.
        if (region.empty())
            return Fail(error, "value: a region: countryside, la, sf, vegas, desert or " +
                                   std::to_string(kRegionNumber.least) + " to " + std::to_string(kRegionNumber.most));
        line += "region " + region;
    } else if (e == "wind" || e == "underwater") {
        // These two differ just in their limits. e is already known to be one of the two words, so
        // it can go into the line as it is.
        const protocol::RealField& f = e == "wind" ? kWind : kUnderwater;
        double v;
        if (!OnlyKeys(body, {"frame", "event", "value"}, error) || !Number(body, "value", f.least, f.most, &v, error))
            return false;
        line += e + " " + Decimal(v);
    } else if (e == "month") {
        long m;
        if (!OnlyKeys(body, {"frame", "event", "value"}, error) ||
            !Whole(body, "value", kMonth.least, kMonth.most, &m, error))
            return false;
        line += "month " + std::to_string(m);
    } else {
        return Fail(error, "event: weather, region, wind, underwater or month");
    }
    // out is filled after the last check, so a refused change leaves it as it was.
    out->frame = frame;
    out->event = e;
    out->line = line;
    return true;
}

// Gives the page the limits from the same constants the parsers above check against, so that
// changing one moves both. A field added to ParseChange with its own limits needs an entry here
// too, or the page is not told of them.
json PageLimits() {
    // The JSON library makes a brace list an object when each item is a pair that starts with a
    // string, and an array otherwise. The entries below depend on that, so each has to stay a name
    // and a value.
    auto range = [](json least, json most) { return json{{"min", least}, {"max", most}}; };
    return {{"picture", protocol::Limits()},
            {"quality", {{"min", kQuality.least}, {"max", kQuality.most}, {"default", kQuality.byDefault}}},
            {"page", {{"narrowest", kPageNarrowest}, {"widest", kPageWidest}, {"playing", protocol::kWidth.byDefault}}},
            {"change",
             {{kWeatherType.name, range(kWeatherType.least, kWeatherType.most)},
              {kInterp.name, range(kInterp.least, kInterp.most)},
              {kRegionNumber.name, range(kRegionNumber.least, kRegionNumber.most)},
              {kWind.name, range(kWind.least, kWind.most)},
              {kUnderwater.name, range(kUnderwater.least, kUnderwater.most)},
              {kMonth.name, range(kMonth.least, kMonth.most)}}}};
}

// Unlike ParseChange, this fills out as it goes, so out may be partly set when it returns false.
// The section and key are checked for form alone; whether such a setting exists is not looked at
// here.
bool ParseSettingChange(const std::string& text, SettingChange* out, std::string* error) {
    json body = json::parse(text, nullptr, false);
    if (!body.is_object()) return Fail(error, "the body is not a JSON object");
    if (!OnlyKeys(body, {"section", "key", "value", "anyway"}, error)) return false;
    auto anyway = body.find("anyway");
    if (anyway != body.end() && !anyway->is_boolean()) return Fail(error, "anyway: true or false");
    // Left out, anyway counts as false; given, it must be a real boolean, so 1 or "true" is
    // refused above.
    out->anyway = anyway != body.end() && anyway->get<bool>();
    // All three must be present and be strings before they are read below: on a missing name
    // body[...] would add a null, and get<std::string> throws on one.
    for (const char* f : {"section", "key", "value"}) {
        auto it = body.find(f);
        if (it == body.end() || !it->is_string()) return Fail(error, std::string(f) + ": a text");
    }
    out->section = body["section"].get<std::string>();
    out->key = body["key"].get<std::string>();
    out->value = body["value"].get<std::string>();
    // Refusing control characters keeps line breaks out, so each of the three texts stays on one
    // line.
    if (out->section.empty() || out->section.size() > 64 || !Printable(out->section))
        return Fail(error, "section: a settings section");
    if (out->key.empty() || out->key.size() > 64 || !Printable(out->key)) return Fail(error, "key: a settings key");
    // The value may be empty, unlike the section and the key.
    if (out->value.size() > 64 || !Printable(out->value))
        return Fail(error, "value: at most 64 characters, none a control character");
    return true;
}

}  // namespace studio
