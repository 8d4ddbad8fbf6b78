#pragma once

#include <QString>

namespace quorvik {

enum class SkillLevel { BEGINNER, INTERMEDIATE, EXPERT };

// A stored level name, any letter case; anything else is Beginner.
inline SkillLevel skill_level_from_text(const QString& text) {
    const QString name = text.toUpper();
    if (name == "INTERMEDIATE") return SkillLevel::INTERMEDIATE;
    if (name == "EXPERT") return SkillLevel::EXPERT;
    return SkillLevel::BEGINNER;
}

inline QString skill_level_text(SkillLevel level) {
    switch (level) {
        case SkillLevel::INTERMEDIATE:
            return "Intermediate";
        case SkillLevel::EXPERT:
            return "Expert";
        default:
            return "Beginner";
    }
}

}  // namespace quorvik
