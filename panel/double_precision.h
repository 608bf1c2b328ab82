// Double arithmetic that gives the same bits on the x87 FPU as with SSE2.
//
// The x87 rounds every result to the precision its control word names, and
// the host may have left 24 or 64 bits there (3D drivers commonly leave
// single precision). A value callback that computes with doubles opens a
// DoublePrecision first and hands its result through Return(): in between,
// the FPU rounds to 53 bits, to nearest, as SSE2 does; after, the host's own
// control word is back. Where doubles are not computed on the x87 (the
// x86-64 build), both are no-ops.
#pragma once

#include <stdint.h>

#if defined(__i386__) && !defined(__SSE2_MATH__)

class DoublePrecision {
public:
    DoublePrecision() {
        // 53-bit precision, round to nearest, every exception masked.
        static const uint16_t kDoubleToNearest = 0x027F;
        __asm__ __volatile__("fnstcw %0" : "=m"(caller_));
        // The clobber keeps every later read of the module's memory (and so
        // every computation from it) below this instruction.
        __asm__ __volatile__("fldcw %0" : : "m"(kDoubleToNearest) : "memory");
    }
    DoublePrecision(const DoublePrecision&) = delete;
    DoublePrecision& operator=(const DoublePrecision&) = delete;

    // Restores the caller's control word. Taking the result in ST0 as an
    // operand makes all the arithmetic that built it happen before.
    double Return(double result) const {
        __asm__ __volatile__("fldcw %1" : "+t"(result) : "m"(caller_) : "memory");
        return result;
    }

private:
    uint16_t caller_;
};

#else

class DoublePrecision {
public:
    DoublePrecision() = default;
    DoublePrecision(const DoublePrecision&) = delete;
    DoublePrecision& operator=(const DoublePrecision&) = delete;
    double Return(double result) const { return result; }
};

#endif
