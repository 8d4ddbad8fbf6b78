#pragma once

#include <QMap>
#include <QObject>

#include "app/app_context.h"

class QWidget;

namespace quorvik {

// The "Outreach Emails" tab and its inputs.
class OutreachTab : public QObject {
    Q_OBJECT
  public:
    // Builds the tab into `page`, which then owns this object.
    OutreachTab(TabContext ctx, QWidget* page);

    // The tab's part of the state file.
    Json _outreach_snapshot() const;

    QMap<QString, BoundText*> outreach_vars;

  private:
    TabContext m_ctx;
};

}  // namespace quorvik
