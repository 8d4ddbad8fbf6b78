/*
 * Loads the eight outreach inputs from the "outreach" config section into BoundText children of
 * the tab, and writes them back trimmed as the tab's state. No widgets are built here, so `page`
 * serves only as the Qt parent that owns the object.
 */
#include "app/outreach_tab.h"

#include <QWidget>

namespace quorvik {

namespace {

const char* const OUTREACH_KEYS[] = {"outreach_type",  "selected_site_name", "recipient_name",
                                     "recipient_role", "target_page_url",    "broken_link_url",
                                     "angle",          "call_to_action"};

}  // namespace

OutreachTab::OutreachTab(TabContext ctx, QWidget* page) : QObject(page), m_ctx(std::move(ctx)) {
    const Json outreach = m_ctx.state.app_config.value("outreach", Json::object());
    for (const char* key : OUTREACH_KEYS) {
        QString value;
        if (outreach.is_object() && outreach.contains(key)) value = qs(json_to_text(outreach[key]));
        // Only outreach_type has a default; the other keys stay empty when they are absent.
        if (std::string(key) == "outreach_type" && value.isEmpty()) value = "Guest Post";
        outreach_vars.insert(key, new BoundText(value, this));
    }
}

Json OutreachTab::_outreach_snapshot() const {
    Json snap = Json::object();
    for (const char* key : OUTREACH_KEYS) snap[key] = ss(outreach_vars.value(key)->get().trimmed());
    return snap;
}

}  // namespace quorvik
