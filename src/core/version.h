#pragma once

namespace quorvik {

inline constexpr const char* APP_NAME = "Quorvik Link Builder";
inline constexpr const char* APP_VERSION = "1.0";
inline constexpr const char* APP_AUTHOR = "Quorvik";
// The desktop entry's name without ".desktop", and the AppStream id.
inline constexpr const char* APP_DESKTOP_ID = "example.quorvik.LinkBuilder";
// The icon's name in the desktop's icon theme, as the desktop entry gives it.
inline constexpr const char* APP_ICON_NAME = "quorvik-link-builder";
// Shown in About; settings with made-up values under a reserved domain.
inline constexpr const char* APP_SUPPORT_EMAIL = "support@quorvik.example";
inline constexpr const char* APP_WEBSITE = "https://quorvik.example";

}  // namespace quorvik
