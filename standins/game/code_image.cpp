// The game's code image and its three hookable routines.
//
// The image is a page-aligned block that stands where libGTASA.so's code lies: the fixed code
// offsets of the one game build the module is made for are offsets into it. The three hookable
// routines are reached only through pointer-sized dispatch slots inside the image at their hook
// offsets, so that swapping a slot (the loader's hook) reroutes every call the game makes.
#include <string.h>

#include "engine.h"

uint32_t game_init3_result;
uint32_t game_pass_time_result;

namespace {

alignas(4096) uint8_t image[GAME_IMAGE_SIZE];

const uintptr_t slotOffsets[3] = {GAME_SLOT_INIT3, GAME_SLOT_CLOUDS, GAME_SLOT_PASS_TIME};

void slot_set(uintptr_t offset, void* value) { memcpy(image + offset, &value, sizeof value); }

int slot_of(uintptr_t address) {
    for (uintptr_t offset : slotOffsets) {
        if (address == (uintptr_t)image + offset) return 1;
    }
    return 0;
}

// The game is ready as soon as it is loaded, before any caller can reach it.
__attribute__((constructor)) void game_load() { gtasa_reset(); }

}  // namespace

void* game_slot_get(uintptr_t offset) {
    void* value;
    memcpy(&value, image + offset, sizeof value);
    return value;
}

int game_in_image(uintptr_t address) {
    return address >= (uintptr_t)image && address < (uintptr_t)image + GAME_IMAGE_SIZE;
}

void game_image_reset() {
    slot_set(GAME_SLOT_INIT3, (void*)&game_init3_original);
    slot_set(GAME_SLOT_CLOUDS, (void*)&game_clouds_original);
    slot_set(GAME_SLOT_PASS_TIME, (void*)&game_pass_time_original);
    game_init3_result = 1;
    game_pass_time_result = 0;
}

uint32_t game_init3_original(void* arg) {
    game_record(GE_ROUTINE, "Init3")->a = (intptr_t)arg;
    return game_init3_result;
}

uint32_t game_pass_time_original(uint32_t amount) {
    game_record(GE_ROUTINE, "PassTime")->a = (intptr_t)amount;
    return game_pass_time_result;
}

extern "C" uintptr_t gtasa_code_base(void) { return (uintptr_t)image; }

extern "C" int gtasa_install_hook(uintptr_t target, void* replacement, void** original) {
    if (!slot_of(target)) return 0;
    uintptr_t offset = target - (uintptr_t)image;
    if (original) *original = game_slot_get(offset);
    slot_set(offset, replacement);
    return 1;
}

extern "C" uint32_t gtasa_run_init3(void* arg) {
    uint32_t (*routine)(void*) = (uint32_t(*)(void*))game_slot_get(GAME_SLOT_INIT3);
    return routine ? routine(arg) : 0;
}

extern "C" void gtasa_run_clouds(void) {
    void (*routine)() = (void (*)())game_slot_get(GAME_SLOT_CLOUDS);
    if (routine) routine();
}

extern "C" uint32_t gtasa_run_pass_time(uint32_t amount) {
    uint32_t (*routine)(uint32_t) = (uint32_t(*)(uint32_t))game_slot_get(GAME_SLOT_PASS_TIME);
    return routine ? routine(amount) : 0;
}

extern "C" void gtasa_run_frame(void) {
    gtasa_run_clouds();
    CClouds::VolumetricCloudsRender();
    CClouds::RenderBottomFromHeight();
}
