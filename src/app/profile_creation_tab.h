#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include "app/app_context.h"

class QWidget;

namespace quorvik {

// The "Profile Creation" tab: the platform list, generated profile content
// and the auto-fill run's messages.
class ProfileCreationTab : public QObject {
    Q_OBJECT
  public:
    // Builds the tab into `page`, which then owns this object.
    ProfileCreationTab(TabContext ctx, QWidget* page);

    // The tab's part of the state file.
    Json _profile_creation_snapshot() const;

    BoundBool* wait_for_signup_ready = nullptr;
    int current_profile_progress_index = 0;
    // An auto-fill worker runs.
    bool profile_processing = false;
    Json last_profile_content_pack = Json::object();
    int profile_content_generation_count = 0;
    QSet<QString> generated_profile_signatures;

  signals:
    // A line for the Automation Log.
    void log_line(const QString& line);

  private:
    void _register_handlers();

    TabContext m_ctx;
};

}  // namespace quorvik
