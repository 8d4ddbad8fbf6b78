/*
 * Reads and stores the opt-in setting for a second look at blocked or script-built pages in a
 * browser, kept as "1" or "0" under app_config's "app_settings". Maps the Browser menu's choice to
 * a browser kind. Builds the check box bound to the setting, which reads it once when built and
 * writes it back on each toggle under the state's records mutex before calling the changed
 * callback.
 */
#include "app/backlinks/browser_verify_setting.h"

#include <QCheckBox>

#include "app/shell/app_context.h"
#include "monitor/link_check.h"

namespace quorvik {

bool verify_in_browser(const Json& app_config) {
    // The command line's check reads the same setting.
    return verify_in_browser_setting(app_config);
}

void store_verify_in_browser(Json& app_config, bool on) {
    // Creates "app_settings" when it is absent and replaces a non-object value, so the write below
    // cannot fail on the value's type.
    Json& settings = app_config["app_settings"];
    if (!settings.is_object()) settings = Json::object();
    settings[VERIFY_IN_BROWSER_KEY] = on ? "1" : "0";
}

// Any other choice, such as "Default", gives Chromium.
browser::BrowserKind browser_kind_of_choice(const QString& choice) {
    if (choice == "Chrome") return browser::BrowserKind::Chrome;
    if (choice == "Edge") return browser::BrowserKind::Edge;
    if (choice == "Firefox") return browser::BrowserKind::Firefox;
    return browser::BrowserKind::Chromium;
}

QCheckBox* build_verify_in_browser_box(QWidget* parent, SharedState& state,
                                       std::function<void()> changed) {
    auto* box = new QCheckBox(VERIFY_IN_BROWSER_LABEL, parent);
    box->setObjectName("verify_in_browser");
    box->setAccessibleName(VERIFY_IN_BROWSER_LABEL);
    box->setToolTip(
        "Changes the verification verdicts. A page behind a bot challenge, or one that "
        "lacks links and looks built by scripts, is opened once more in a hidden window of "
        "the browser chosen above and judged as the browser shows it, as search engines "
        "render pages. Such a page can then count as Verified where a plain fetch could not "
        "see its links. At most 25 pages per pass.");
    box->setChecked(verify_in_browser(state.app_config));
    // Captures the state by reference, so it must outlive the box. The lock covers only the write,
    // and the callback runs after the lock is released.
    QObject::connect(box, &QCheckBox::toggled, box, [&state, changed](bool on) {
        {
            std::lock_guard lock(state.records_mutex);
            store_verify_in_browser(state.app_config, on);
        }
        if (changed) changed();
    });
    return box;
}

}  // namespace quorvik
