// A settings entry: one key's value cached as text, integer and float, written through to the
// owning store's service by every setter that changes it. Setters never save.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "loader/loader.h"
#include "sdk/sdk.h"
#include "target.h"

// Marks the store changed and hands the entry's text to the service.
static void WriteThrough(ConfigEntry* entry) {
    Config* owner = entry->owner;
    owner->unsaved = true;
    entry->hasValue = true;
    owner->service->WriteValue(owner->handle, entry->section, entry->key, entry->text);
}

static rgba_t UnpackColor(int32_t packed) {
    uint32_t bits = (uint32_t)packed;
    rgba_t colour = {(uint8_t)bits, (uint8_t)(bits >> 8), (uint8_t)(bits >> 16), (uint8_t)(bits >> 24)};
    return colour;
}

static int32_t PackColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return (int32_t)(r | (g << 8) | (b << 16) | (a << 24));
}

void ConfigEntry::SetString(const char* value) {
    if (hasValue && strcmp(value, text) == 0) return;
    if (value != text) {
        // 383 characters and a terminator: longer values are cut.
        strncpy(text, value, sizeof(text) - 1);
        text[sizeof(text) - 1] = '\0';
    }
    intValue = atoi(text);
    floatValue = (float)atof(text);
    WriteThrough(this);
}

void ConfigEntry::SetInt(int value) {
    if (hasValue && intValue == value) return;
    intValue = value;
    floatValue = (float)value;
    snprintf(text, sizeof(text), "%d", value);
    WriteThrough(this);
}

void ConfigEntry::SetFloat(float value) {
    if (hasValue && floatValue == value) return;
    floatValue = value;
    intValue = TargetTruncateToInt(value);
    snprintf(text, sizeof(text), "%f", (double)value);
    WriteThrough(this);
}

void ConfigEntry::SetBool(bool value) {
    int32_t asInt = value ? 1 : 0;
    if (hasValue && intValue == asInt) return;
    text[0] = value ? '1' : '0';
    text[1] = '\0';
    intValue = asInt;
    floatValue = value ? 1.0f : 0.0f;
    WriteThrough(this);
}

void ConfigEntry::SetColor(rgba_t value, bool fractionForm) {
    intValue = value.r;
    floatValue = (float)value.r;
    if (fractionForm) {
        snprintf(text, sizeof(text), "%.3f %.3f %.3f %.3f", (double)(value.r / 255.0f), (double)(value.g / 255.0f),
                 (double)(value.b / 255.0f), (double)(value.a / 255.0f));
    } else {
        snprintf(text, sizeof(text), "%d %d %d %d", value.r, value.g, value.b, value.a);
    }
    WriteThrough(this);
}

// A fraction times 255, truncated; a negative product gives 0.
static uint32_t FractionToByte(float fraction) {
    float product = fraction * 255.0f;
    return product > 0.0f ? (uint32_t)product : 0u;
}

rgba_t ConfigEntry::ParseColor() {
    int n[4];
    int count = sscanf(text, "%d %d %d %d", &n[0], &n[1], &n[2], &n[3]);
    if (count == 3 || count == 4) {
        bool inRange = true;
        for (int i = 0; i < count; ++i) inRange = inRange && n[i] >= 0 && n[i] <= 255;
        if (inRange) {
            intValue = PackColor((uint32_t)n[0], (uint32_t)n[1], (uint32_t)n[2], count == 4 ? (uint32_t)n[3] : 255u);
            return UnpackColor(intValue);
        }
    }

    float f[4];
    count = sscanf(text, "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]);
    if (count == 3 || count == 4) {
        bool inRange = true;
        for (int i = 0; i < count; ++i) inRange = inRange && f[i] <= 1.0f;  // a NaN fails too
        if (inRange) {
            intValue = PackColor(FractionToByte(f[0]), FractionToByte(f[1]), FractionToByte(f[2]),
                                 count == 4 ? FractionToByte(f[3]) : 255u);
        }
    }
    return UnpackColor(intValue);
}

// strncpy's bound: a text of `size` characters or more arrives without a terminator.
void ConfigEntry::GetString(char* buffer, unsigned int size) { strncpy(buffer, text, size); }
