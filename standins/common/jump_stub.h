// Exported functions that hand every call on to a function found at run time, by a jump through
// a pointer (a "slot") rather than a call: every argument, variadic ones included, and the return
// address arrive untouched, so the callee sees the original caller as its own. 32-bit ARM Thumb-2
// only (the artifact suite).
#pragma once

// Opens and closes an exported Thumb function `name` in the text section.
#define JUMP_STUB_BEGIN(name)                                   \
    ".pushsection .text\n.syntax unified\n.thumb\n.p2align 2\n" \
    ".globl " #name "\n.type " #name ", %function\n.thumb_func\n" #name ":\n"
#define JUMP_STUB_BODY(slot) \
    "ldr ip, 1f\n0: add ip, pc\nldr ip, [ip]\nbx ip\n.p2align 2\n1: .word " #slot " - (0b + 4)\n"
#define JUMP_STUB_END(name) ".size " #name ", . - " #name "\n.popsection\n"

// The function `name` jumping through the pointer variable `slot` (hidden, defined by the caller
// of the macro): exported, or hidden (seen only inside its own program or library). In Thumb
// code the pc reads as the address of the instruction plus 4.
#define JUMP_STUB(name, slot) __asm__(JUMP_STUB_BEGIN(name) JUMP_STUB_BODY(slot) JUMP_STUB_END(name))
#define JUMP_STUB_HIDDEN(name, slot) \
    __asm__(JUMP_STUB_BEGIN(name) ".hidden " #name "\n" JUMP_STUB_BODY(slot) JUMP_STUB_END(name))
