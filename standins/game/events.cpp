// What the game saw: one list of events, each stamped from the sequence shared by every stand-in.
//
// A deque, so that an event handed out stays where it is while later ones are appended.
#include <string.h>

#include <deque>

#include "engine.h"
#include "standin/log.h"

namespace {

// Made on first use, so that the order in which the library's parts are initialised at load
// does not matter.
std::deque<GtasaEvent>& list() {
    static std::deque<GtasaEvent> events;
    return events;
}

}  // namespace

GtasaEvent* game_record(int kind, const char* name) {
    std::deque<GtasaEvent>& events = list();
    events.emplace_back();
    GtasaEvent* e = &events.back();
    memset(e, 0, sizeof *e);
    e->seq = standin_seq_next();
    e->kind = kind;
    if (name) strncpy(e->name, name, sizeof e->name - 1);
    return e;
}

extern "C" int gtasa_event_count(void) { return (int)list().size(); }

extern "C" const GtasaEvent* gtasa_event_get(int index) {
    std::deque<GtasaEvent>& events = list();
    if (index < 0 || index >= (int)events.size()) return nullptr;
    return &events[index];
}

extern "C" void gtasa_events_clear(void) { list().clear(); }

extern "C" int gtasa_event_find(int from, int kind, const char* name) {
    std::deque<GtasaEvent>& events = list();
    if (from < 0) from = 0;
    for (int i = from; i < (int)events.size(); i++) {
        if (events[i].kind != kind) continue;
        if (name && strcmp(events[i].name, name) != 0) continue;
        return i;
    }
    return -1;
}
