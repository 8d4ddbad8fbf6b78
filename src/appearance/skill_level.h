#pragma once

#include <QObject>
#include <QString>

#include "core/json_text.h"

class QDialog;
class QWidget;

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

// Holds the user's declared experience level and offers the selector.
// Nothing in the window depends on the level; it is a stored preference.
class SkillLevelManager : public QObject {
    Q_OBJECT
  public:
    explicit SkillLevelManager(SkillLevel level = SkillLevel::BEGINNER, QObject* parent = nullptr);

    SkillLevel current_level;

    // The level kept under "app_settings"/"skill_level" of a state; Beginner
    // when the section or the key is missing.
    static SkillLevel stored_level(const Json& app_config);
    // Puts the level's display value into the state's "app_settings",
    // creating the section when it is missing.
    static void store_level(Json& app_config, SkillLevel level);

    // The selector, built hidden over `parent` and revealed 50 ms later. A
    // click on a level emits level_chosen and closes it; closing it by its
    // frame changes nothing.
    QDialog* open_selector(QWidget* parent);

  signals:
    void level_chosen(SkillLevel level);
};

}  // namespace quorvik
