#pragma once

#include <QString>
#include <array>

namespace quorvik {

// The health of a backlink on its page, worst first. `none` is a check with
// no expected URL. Stored and shown as text (health_text); files written by
// every version hold these texts.
enum class Health { none, blocked, error, missing, text_only, hidden, weak, counts };

inline constexpr std::array<Health, 7> HEALTH_CODES = {
    Health::blocked, Health::error, Health::missing, Health::text_only,
    Health::hidden,  Health::weak,  Health::counts};

inline QString health_text(Health h) {
    switch (h) {
        case Health::none:
            return {};
        case Health::blocked:
            return QStringLiteral("Blocked");
        case Health::error:
            return QStringLiteral("Error");
        case Health::missing:
            return QStringLiteral("Missing");
        case Health::text_only:
            return QStringLiteral("Text only");
        case Health::hidden:
            return QStringLiteral("Hidden");
        case Health::weak:
            return QStringLiteral("Weak");
        case Health::counts:
            return QStringLiteral("Counts");
    }
    return {};
}

// A stored text back to its code; an unknown text reads as none.
inline Health health_from_text(const QString& text) {
    for (const Health h : HEALTH_CODES)
        if (health_text(h) == text) return h;
    return Health::none;
}

// The page had the links: what "first seen" and a later loss are judged on.
inline bool health_had_links(Health h) {
    return h == Health::counts || h == Health::weak;
}

// No verdict on the links could be had: Blocked or Error.
inline bool health_unconfirmed(Health h) {
    return h == Health::blocked || h == Health::error;
}

}  // namespace quorvik
