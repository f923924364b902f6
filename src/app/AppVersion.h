#pragma once

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be defined by the build (the text of the VERSION file)"
#endif

namespace velmora
{
// The version of the running build, the same in both editions and all four deliverables.
inline constexpr const char* appVersion = VELMORA_VERSION;
} // namespace velmora
