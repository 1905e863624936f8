// The game's clouds: the clouds routine drawn part by part, and the two cloud functions.
//
// The routine's body is a run of parts at fixed code offsets, walked in address order. A branch
// written into the image is taken when the walk reaches its address, so the parts it jumps over
// are not drawn, as with a branch patched into real code. A part counts as drawn when its first
// address is reached. A return patch makes a cloud function do nothing from then on.
#include <string.h>

#include "engine.h"

namespace {

struct Part {
    const char* name;
    uintptr_t begin, end;  // code offsets, [begin, end)
};

const Part parts[] = {
    {"sun", 0x59EF00, 0x59F002},     {"stars", 0x59F002, 0x59F20A},   {"moon", 0x59F20A, 0x59F338},
    {"horizon", 0x59F338, 0x59F40A}, {"rainbow", 0x59F40A, 0x59F4E0}, {"clouds", 0x59F4E0, 0x59F600},
};
const int partCount = sizeof parts / sizeof parts[0];
const uintptr_t bodyBegin = GAME_CLOUDS_BODY, bodyEnd = 0x59F600;

// Plain storage, so that nothing depends on the order of initialisation at load.
enum { BRANCH_MAX = 64 };
struct Branch {
    uintptr_t from, to;  // code offsets; `to` may lie outside the image
} branches[BRANCH_MAX];
int branchCount;

bool volumetricReturns, bottomReturns;

const Branch* branch_in(uintptr_t from, uintptr_t end) {
    const Branch* first = nullptr;
    for (int i = 0; i < branchCount; i++) {
        if (branches[i].from >= from && branches[i].from < end && (!first || branches[i].from < first->from))
            first = &branches[i];
    }
    return first;
}

const Part* part_at(uintptr_t offset) {
    for (const Part& p : parts) {
        if (offset >= p.begin && offset < p.end) return &p;
    }
    return nullptr;
}

uintptr_t thumb_clear(uintptr_t address) { return address & ~(uintptr_t)1; }

}  // namespace

void game_patches_reset() {
    branchCount = 0;
    volumetricReturns = false;
    bottomReturns = false;
}

void game_clouds_original() {
    game_record(GE_ROUTINE, "RenderClouds");
    uintptr_t pc = bodyBegin;
    // A branch back into the body would loop for ever in real code; here the walk gives up.
    for (int steps = 0; pc >= bodyBegin && pc < bodyEnd && steps < 4 * (partCount + BRANCH_MAX); steps++) {
        const Part* part = part_at(pc);
        const Branch* here = branch_in(pc, pc + 1);
        if (here) {
            pc = here->to;
            continue;
        }
        if (pc == part->begin) game_record(GE_CLOUD_PART, part->name);
        const Branch* next = branch_in(pc + 1, part->end);
        pc = next ? next->from : part->end;
    }
}

void CClouds::VolumetricCloudsRender() {
    if (volumetricReturns) return;
    game_record(GE_ROUTINE, "VolumetricCloudsRender");
}

void CClouds::RenderBottomFromHeight() {
    if (bottomReturns) return;
    game_record(GE_ROUTINE, "RenderBottomFromHeight");
}

extern "C" int gtasa_write_branch(uintptr_t from, uintptr_t to) {
    from = thumb_clear(from);
    to = thumb_clear(to);
    if (!game_in_image(from)) return 0;
    uintptr_t base = gtasa_code_base();
    for (int i = 0; i < branchCount; i++) {
        if (branches[i].from == from - base) {
            branches[i].to = to - base;
            return 1;
        }
    }
    if (branchCount == BRANCH_MAX) return 0;
    branches[branchCount++] = Branch{from - base, to - base};
    return 1;
}

extern "C" int gtasa_write_return(uintptr_t function) {
    // Thumb functions' symbols carry bit 0; compare the code addresses.
    uintptr_t f = thumb_clear(function);
    if (f == thumb_clear((uintptr_t)&CClouds::VolumetricCloudsRender)) {
        volumetricReturns = true;
        return 1;
    }
    if (f == thumb_clear((uintptr_t)&CClouds::RenderBottomFromHeight)) {
        bottomReturns = true;
        return 1;
    }
    return 0;
}
