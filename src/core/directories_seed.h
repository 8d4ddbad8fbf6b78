#pragma once

#include "core/json_text.h"

namespace quorvik {

// The 20 starter directories, in the map form of BacklinkSite.
extern const Json TOP_CRYPTO_FINTECH_DIRECTORIES;

}  // namespace quorvik
