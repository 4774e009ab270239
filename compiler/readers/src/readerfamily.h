// The controller family this reader library is built for (one build per family): its test-clock
// frequency range in kHz.
#pragma once

#if defined(QV_FAMILY_58X2) == defined(QV_FAMILY_5820)
#error "define exactly one of QV_FAMILY_58X2 and QV_FAMILY_5820"
#endif

namespace quorvel {

#ifdef QV_FAMILY_5820
inline constexpr int kFrequencyMinimum = 100;
inline constexpr int kFrequencyMaximum = 25000;
#else
inline constexpr int kFrequencyMinimum = 1;
inline constexpr int kFrequencyMaximum = 40000;
#endif

} // namespace quorvel
