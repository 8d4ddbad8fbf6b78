#pragma once

#include <optional>

namespace quorvik {

// What the Profile Creation tab's helpers ask of its platform list. The tab
// implements it, so the helpers never depend on the tab itself.
class PlatformListView {
  public:
    // The list redrawn from the records, the selection kept inside it.
    virtual void refresh_profile_platforms_tree() = 0;
    // The details box and the statistics follow the selected platform.
    virtual void update_profile_details() = 0;
    // The selected position when it lies inside the list.
    virtual std::optional<int> _selected_platform() const = 0;
    // The same, or the "Select Platform" notice when there is none.
    virtual std::optional<int> _require_selected_platform() = 0;

  protected:
    ~PlatformListView() = default;
};

}  // namespace quorvik
