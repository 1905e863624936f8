// The wrap of a rotation, inside the module (not exported).
#pragma once

struct SkyboxSlot;

// The rotation brought back to at most 360 degrees: exactly the value that taking off 360 one
// turn at a time leaves, in a bounded number of steps. Where a turn no longer changes the value
// (above 2^33), the largest 360 * 2^n not above it is taken off instead until one does. Values of
// 360 or less, NaN and infinity come back as they are.
float WrappedRotation(float rotation);

// The slot's rotation, wrapped.
void WrapRotation(SkyboxSlot* slot);
