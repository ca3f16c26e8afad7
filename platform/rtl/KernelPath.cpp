/*
 * Settles which vector width the byte kernels use: the widest that build and processor share,
 * which the environment can lower but not raise. The answer sits in a function-local static, so
 * later changes to the environment have no effect.
 */
#include "platform/rtl/KernelPath.h"

#include "platform/rtl/PlainPaths.h"

#include <cstdlib>
#include <string_view>

TKernelPath WidestKernelPath()
{
#if QUELM_KERNELS_WIDE
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (wide)
        return TKernelPath::avx2;
#endif
#if defined(__SSE2__)
    return TKernelPath::sse2;
#else
    return TKernelPath::plain;
#endif
}

bool KernelGathersBits(TKernelPath path)
{
#if QUELM_KERNELS_WIDE
    static const bool gathers = __builtin_cpu_supports("bmi2");
    return path == TKernelPath::avx2 && gathers && path <= WidestKernelPath();
#else
    (void)path;
    return false;
#endif
}

TKernelPath KernelPath()
{
    static const TKernelPath path = [] {
        if (PlainPaths())
            return TKernelPath::plain;
        TKernelPath widest = WidestKernelPath();
        if (const char* asked = std::getenv("QUELM_KERNEL_PATH")) {
            const std::string_view name(asked);
            // The test p < widest relies on the enumerators running from narrow to wide: asking
            // for avx2 on an sse2 machine changes nothing, and an unknown name matches no way.
            for (TKernelPath p : {TKernelPath::plain, TKernelPath::sse2, TKernelPath::avx2})
                if (name == KernelPathName(p) && p < widest)
                    widest = p;
        }
        return widest;
    }();
    return path;
}

const char* KernelPathName(TKernelPath path)
{
    switch (path) {
    case TKernelPath::plain:
        return "plain";
    case TKernelPath::sse2:
        return "sse2";
    case TKernelPath::avx2:
        return "avx2";
    }
    return "plain";
}
