#pragma once

#include <QObject>
#include <optional>

#include "app/shell/app_context.h"

namespace quorvik {

class PlatformListView;

// Adding, editing, deleting and completing the platforms of the Profile
// Creation tab, and moving on to the next unfinished one.
class ProfileEditing : public QObject {
    Q_OBJECT
  public:
    ProfileEditing(TabContext ctx, PlatformListView& view, QObject* parent);

    void add_profile_platform();
    void bulk_add_profiles_dialog();
    void load_top_profile_platforms();
    void delete_profile_platform();
    void edit_profile_platform();
    void set_platform_credentials();
    void edit_platform_post();
    void skip_profile_platform();
    void mark_profile_completed();
    // The first platform not yet completed.
    std::optional<int> _find_next_unfinished_profile() const;

  private:
    void _move_to_next_profile();
    // The list redrawn and the whole state saved.
    void _finish_platform_change();
    // Adds `added` at the end of the list, under the lock.
    void _append(std::vector<ProfilePlatform> added);
    bool _bulk_add(const QString& text);

    TabContext m_ctx;
    PlatformListView& m_view;
};

}  // namespace quorvik
