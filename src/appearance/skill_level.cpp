/*
 * Converts the user's skill level to and from the "app_settings" section of a JSON config, and
 * builds a self-deleting dialog for picking a new level. The selector only reports the pick
 * through level_chosen; it leaves current_level for the receiver to change.
 */
#include "appearance/skill_level.h"

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ui_kit.h"

namespace quorvik {

SkillLevelManager::SkillLevelManager(SkillLevel level, QObject* parent)
    : QObject(parent), current_level(level) {}

SkillLevel SkillLevelManager::stored_level(const Json& app_config) {
    // This default covers a non-object config, a missing or non-object section, and a missing key.
    // The final text goes through skill_level_from_text, so "expert" gives Expert and any unknown
    // text gives Beginner.
    QString text = "Beginner";
    if (app_config.is_object()) {
        auto it = app_config.find("app_settings");
        if (it != app_config.end() && it->is_object()) {
            auto level = it->find("skill_level");
            if (level != it->end()) text = QString::fromStdString(json_to_text(*level));
        }
    }
    return skill_level_from_text(text);
}

void SkillLevelManager::store_level(Json& app_config, SkillLevel level) {
    // Indexing creates the section when it is absent. A section that exists but is not an object
    // is replaced by an empty object, and its old value is lost.
    Json& settings = app_config["app_settings"];
    if (!settings.is_object()) settings = Json::object();
    // The level is stored as its display name, for example "Intermediate", which stored_level
    // reads back without regard to letter case.
    settings["skill_level"] = skill_level_text(level).toStdString();
}

QDialog* SkillLevelManager::open_selector(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("skill_selector");
    dialog->setWindowTitle("Choose Your Experience Level");
    dialog->resize(500, 300);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    auto* question = new QLabel("What's your experience level?", dialog);
    question->setAlignment(Qt::AlignHCenter);
    question->setStyleSheet("font-family: Arial; font-size: 16pt; font-weight: bold;");
    layout->addWidget(question);
    layout->addSpacing(20);
    auto* help = new QLabel(
        "Beginner: Simplified interface with essential features\n"
        "Intermediate: More options and controls\n"
        "Expert: All advanced features visible",
        dialog);
    help->setAlignment(Qt::AlignLeft);
    help->setStyleSheet("color: #AAAAAA; font-family: Arial; font-size: 11pt;");
    layout->addWidget(help, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    auto* frame = new QFrame(dialog);
    auto* buttons = new QVBoxLayout(frame);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(5);
    // Exclusive, so a click on the current level leaves it checked.
    auto* group = new QButtonGroup(frame);
    // There is one button per level, in a fixed order. The current level gets a check-mark prefix
    // and the blue colour; the others are grey.
    for (SkillLevel level : {SkillLevel::BEGINNER, SkillLevel::INTERMEDIATE, SkillLevel::EXPERT}) {
        const bool current = level == current_level;
        const QString name = skill_level_text(level);
        auto* button = new QPushButton(current ? QString::fromUtf8("\u2713 ") + name : name, frame);
        button->setObjectName(name);
        button->setAccessibleName(name);
        button->setAutoDefault(false);
        button->setFixedSize(120, 40);
        // The check mark is seen; the checked state is what a screen reader says.
        button->setCheckable(true);
        button->setChecked(current);
        group->addButton(button);
        ui::set_button_colour(button, current ? "#2E9BDE" : "#555555",
                              current ? "#1a6fa0" : "#666666");
        // A click emits even when the current level is chosen again, and current_level is not
        // touched here. Using dialog as the context drops the connection once the dialog is
        // deleted.
        connect(button, &QPushButton::clicked, dialog, [this, dialog, level] {
            emit level_chosen(level);
            dialog->close();
        });
        buttons->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addWidget(frame);
    layout->addStretch(1);

    ui::show_dialog(dialog);
    // The returned pointer dangles once the dialog closes, because the dialog deletes itself.
    return dialog;
}

}  // namespace quorvik
