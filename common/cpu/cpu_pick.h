// Choosing the fastest form of a kernel that this processor runs. Each
// library keeps a portable form of every kernel as the reference and may add
// SSE2 and AVX2 forms; these helpers ask the processor once and pick.
#pragma once

#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cpu {

enum class Feature { Sse2, Avx2, Bmi1, Bmi2, Lzcnt };

// True when the processor runs instructions of `feature` (always false off x86).
inline bool Has(Feature feature)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    switch (feature) {
    case Feature::Sse2:
        return __builtin_cpu_supports("sse2");
    case Feature::Avx2:
        return __builtin_cpu_supports("avx2");
    case Feature::Bmi1:
        return __builtin_cpu_supports("bmi");
    case Feature::Bmi2:
        return __builtin_cpu_supports("bmi2");
    case Feature::Lzcnt: {
        // Reported in the extended leaf (ABM bit); the builtin has no name for it.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 5)) != 0;
    }
    }
#else
    (void)feature;
#endif
    return false;
}

// `form` when the processor has every feature listed, null otherwise.
template <typename Pointer>
Pointer IfRuns(std::initializer_list<Feature> needs, Pointer form)
{
    for (Feature feature : needs)
        if (!Has(feature))
            return nullptr;
    return form;
}

// The first of the forms given (fastest first, null where the processor
// cannot run one), or the portable form when none is given.
template <typename Pointer>
Pointer Fastest(std::initializer_list<Pointer> fastestFirst, Pointer portable)
{
    for (Pointer form : fastestFirst)
        if (form)
            return form;
    return portable;
}

}  // namespace cpu
