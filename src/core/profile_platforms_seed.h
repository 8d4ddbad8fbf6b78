#pragma once

#include "core/json_text.h"

namespace quorvik {

// The 25 starter profile platforms, in the map form of ProfilePlatform.
extern const Json TOP_PROFILE_PLATFORMS;

}  // namespace quorvik
