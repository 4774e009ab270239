// The PLD programmer's run flags in word 0 of the execution settings header (the precompiled run,
// no logo, the overridden verbose level), as the PLD programmer dialogs store and read them. The
// other bits of the word stay as they are.
#pragma once

#include <qvframework/qvappdlg.h>

#include <cstdint>

namespace pldflags {

inline constexpr std::uint32_t kUsePrecompiled = 0x20000;
inline constexpr std::uint32_t kNoLogo = 0x40000;
inline constexpr std::uint32_t kOverrideVerbose = 0x80000;

inline void setFlag(InstrSettings& settings, std::uint32_t mask, bool on)
{
    std::uint32_t word = static_cast<std::uint32_t>(settings.header[0]);
    word = on ? (word | mask) : (word & ~mask);
    settings.header[0] = static_cast<std::int32_t>(word);
}

inline bool hasFlag(const InstrSettings& settings, std::uint32_t mask)
{
    return (static_cast<std::uint32_t>(settings.header[0]) & mask) != 0;
}

} // namespace pldflags
