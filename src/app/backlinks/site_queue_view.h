#pragma once

#include <QString>
#include <optional>

namespace quorvik {

// What the first tab's helpers need of the site queue on screen. The tab
// implements it, so the helpers never include the tab.
class SiteQueueView {
  public:
    virtual ~SiteQueueView() = default;

    // With `changed`, only that row is redrawn when the rows still match.
    virtual void refresh_site_tree(std::optional<int> changed = std::nullopt) = 0;
    virtual void update_site_details() = 0;
    virtual void _append_profile_log(const QString& message) = 0;
    // The whole state with the sites mirror: asked of the saver, or, with
    // show_message, written at once with its outcome shown.
    virtual bool persist_sites(bool show_message = true) = 0;
    virtual std::optional<int> _selected_site_index() const = 0;
    // Selects the row of `position` and remembers it; the caller fills the details.
    virtual void select_site(int position) = 0;
    // Shows that "Verify Selected" runs: its button waits for the verdict.
    virtual void set_verifying(bool running) = 0;
    // The progress row of a "Verify All" pass: shown with the counts, or
    // hidden when `total` is 0.
    virtual void show_verify_progress(int done, int total) = 0;
};

}  // namespace quorvik
