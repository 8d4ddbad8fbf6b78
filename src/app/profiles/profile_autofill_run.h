#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/shell/app_context.h"

namespace quorvik {

class PlatformListView;

// The "AutoFill" button and its worker, and the handling of the worker's
// messages. The worker never touches widgets or the platform list.
class ProfileAutofillRun : public QObject {
    Q_OBJECT
  public:
    ProfileAutofillRun(TabContext ctx, PlatformListView& view, QObject* parent);

    // Checks, marks the platform, starts the worker.
    void open_selected_platform_in_browser();

    // Whether the run waits for the user to reach the signup page; saved.
    BoundBool* wait_for_signup_ready() const { return m_wait_for_signup_ready; }
    // An auto-fill worker runs.
    bool profile_processing() const { return m_profile_processing; }
    // For a test that posts a result without a worker.
    void set_profile_processing(bool running) { m_profile_processing = running; }

  signals:
    // A line for the Automation Log.
    void log_line(const QString& line);

  private:
    void _register_handlers();

    TabContext m_ctx;
    PlatformListView& m_view;
    BoundBool* m_wait_for_signup_ready = nullptr;
    bool m_profile_processing = false;
};

}  // namespace quorvik
