// The controller family this serializer library is built for (one build per family).
#pragma once

#include "quorvel/bsxformat.h"

#if defined(QV_FAMILY_58X2) == defined(QV_FAMILY_5820)
#error "define exactly one of QV_FAMILY_58X2 and QV_FAMILY_5820"
#endif

namespace quorvel {

#ifdef QV_FAMILY_5820
inline constexpr const bsx::FamilyConstants& kFamily = bsx::kQV5820;
#else
inline constexpr const bsx::FamilyConstants& kFamily = bsx::kQV58x2;
#endif

} // namespace quorvel
