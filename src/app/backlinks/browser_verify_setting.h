#pragma once

// The opt-in second look in the browser: its check box, its value in the
// state's "app_settings", and the browser it uses.

#include <QString>
#include <functional>

#include "automation/browser/browser.h"
#include "core/json_text.h"

class QCheckBox;
class QWidget;

namespace quorvik {

class SharedState;

inline constexpr const char* VERIFY_IN_BROWSER_LABEL =
    "Verify in the browser when a page is blocked or built by scripts";
inline constexpr const char* VERIFY_IN_BROWSER_KEY = "verify_in_browser";

// Off unless the state says "1".
bool verify_in_browser(const Json& app_config);
void store_verify_in_browser(Json& app_config, bool on);

// The browser of the "Browser" menu: "Default" is the program's own Chromium.
browser::BrowserKind browser_kind_of_choice(const QString& choice);

// The check box, bound to the state; `changed` runs after each toggle
// (to save). Main thread.
QCheckBox* build_verify_in_browser_box(QWidget* parent, SharedState& state,
                                       std::function<void()> changed);

}  // namespace quorvik
