// The payload: the state and the day's values, then the draws of each list, all as the structs lie
// in memory (the same program on both ends); the header gives the lists' lengths.
#include "frame_data.h"

#include <string.h>

#include <nlohmann/json.hpp>
#include <type_traits>

namespace studio {

namespace {

// Turns a played frame into a JSON header and a block of raw bytes, and back again. FramePayload
// and ReadFrame must keep the same order: state, day, then the lists all, stars, previous and
// next, whose lengths stand in that order in the header. A type that cannot be copied as bytes
// stops the build here.
static_assert(std::is_trivially_copyable<sim::GameState>::value, "the state is sent by value");
static_assert(std::is_trivially_copyable<sim::DayValues>::value, "the day is sent by value");
static_assert(std::is_trivially_copyable<GtasaDraw>::value, "draws are sent by value");

template <typename T>
void Put(std::string* out, const T& value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutDraws(std::string* out, const std::vector<GtasaDraw>& draws) {
    if (!draws.empty()) out->append(reinterpret_cast<const char*>(draws.data()), draws.size() * sizeof(GtasaDraw));
}

}  // namespace

std::string FrameHeader(const FrameData& d) {
    nlohmann::json h = {
        {"frame", d.frame},
        {"skipped", d.skipped},
        {"draws", {d.draws.all.size(), d.draws.stars.size(), d.draws.previous.size(), d.draws.next.size()}}};
    return h.dump();
}

std::string FramePayload(const FrameData& d) {
    std::string out;
    Put(&out, d.state);
    Put(&out, d.day);
    PutDraws(&out, d.draws.all);
    PutDraws(&out, d.draws.stars);
    PutDraws(&out, d.draws.previous);
    PutDraws(&out, d.draws.next);
    return out;
}

bool ReadFrame(const std::string& header, const std::string& payload, FrameData* out) {
    nlohmann::json h = nlohmann::json::parse(header, nullptr, false);
    // A failed parse gives a value that is not an object, and asking for a missing key adds a
    // null, so both end in this refusal without an exception.
    if (!h.is_object() || !h["draws"].is_array() || h["draws"].size() != 4) return false;
    size_t counts[4];
    size_t total = sizeof(sim::GameState) + sizeof(sim::DayValues);
    for (int i = 0; i < 4; i++) {
        if (!h["draws"][i].is_number_unsigned()) return false;
        counts[i] = h["draws"][i].get<size_t>();
        // The limit keeps the sum below from overflowing and bounds the resize of each list.
        if (counts[i] > 1024) return false;
        total += counts[i] * sizeof(GtasaDraw);
    }
    // The size must match to the byte before anything is copied, so the reads below cannot run
    // past the payload, and *out is untouched when the message is refused.
    if (payload.size() != total || !h["frame"].is_number_integer() || !h["skipped"].is_number_integer()) return false;
    out->frame = h["frame"].get<long>();
    out->skipped = h["skipped"].get<long>();
    const char* p = payload.data();
    memcpy(&out->state, p, sizeof out->state);
    p += sizeof out->state;
    memcpy(&out->day, p, sizeof out->day);
    p += sizeof out->day;
    std::vector<GtasaDraw>* lists[4] = {&out->draws.all, &out->draws.stars, &out->draws.previous, &out->draws.next};
    for (int i = 0; i < 4; i++) {
        lists[i]->resize(counts[i]);
        // An empty list may have no storage, so nothing is copied for it.
        if (counts[i]) memcpy(lists[i]->data(), p, counts[i] * sizeof(GtasaDraw));
        p += counts[i] * sizeof(GtasaDraw);
    }
    return true;
}

}  // namespace studio
