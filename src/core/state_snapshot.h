#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json_text.h"
#include "core/models.h"

namespace quorvik {

// A record as it stood when a save was asked for, and its file text once the
// writer made it. Snapshots share the entry of a record that did not change,
// so each record is turned into text once.
template <typename Record>
struct RecordEntry {
    explicit RecordEntry(const Record& r) : record(r) {}
    const Record record;
    // Written by the saver thread only; the main thread reads `record` alone.
    std::string text;             // file form at depth 0, empty until made
    std::string stored_password;  // the protected password `text` holds
};
using SiteEntry = RecordEntry<BacklinkSite>;
using PlatformEntry = RecordEntry<ProfilePlatform>;

// Files written besides config.json.
enum SaveMirror : unsigned { NO_MIRROR = 0, SITES_MIRROR = 1, PROFILE_MIRROR = 2 };

// Everything one save writes, taken on the main thread and written on the
// saver thread.
struct StateSnapshot {
    Json state;  // the whole state with empty "sites" and "profiles" lists
    std::vector<std::shared_ptr<SiteEntry>> sites;
    std::vector<std::shared_ptr<PlatformEntry>> profiles;
    unsigned mirrors = NO_MIRROR;
};

// Keeps the entries of the last snapshot, by record, so that taking the next
// one copies only the records that changed. Main thread, under the lock that
// guards the records.
class RecordCache {
  public:
    std::vector<std::shared_ptr<SiteEntry>> take(
        const std::vector<std::shared_ptr<BacklinkSite>>& sites) {
        return take_list(sites, m_sites);
    }
    std::vector<std::shared_ptr<PlatformEntry>> take(
        const std::vector<std::shared_ptr<ProfilePlatform>>& profiles) {
        return take_list(profiles, m_profiles);
    }

  private:
    template <typename Record>
    struct Last {
        std::vector<const Record*> owners;
        std::vector<std::shared_ptr<RecordEntry<Record>>> entries;
    };

    template <typename Record>
    static std::vector<std::shared_ptr<RecordEntry<Record>>> take_list(
        const std::vector<std::shared_ptr<Record>>& records, Last<Record>& last) {
        std::vector<std::shared_ptr<RecordEntry<Record>>> out;
        out.reserve(records.size());
        std::vector<const Record*> owners;
        owners.reserve(records.size());
        // Built only once a record has moved, e.g. after a delete or an insert.
        std::unordered_map<const Record*, size_t> moved;
        for (size_t i = 0; i < records.size(); ++i) {
            const Record* owner = records[i].get();
            std::shared_ptr<RecordEntry<Record>> entry;
            size_t at = i;
            if (at >= last.owners.size() || last.owners[at] != owner) {
                if (moved.empty()) {
                    for (size_t j = 0; j < last.owners.size(); ++j)
                        moved.emplace(last.owners[j], j);
                }
                auto it = moved.find(owner);
                at = it == moved.end() ? last.owners.size() : it->second;
            }
            if (at < last.owners.size() && last.entries[at]->record == *owner) {
                entry = last.entries[at];
            } else {
                entry = std::make_shared<RecordEntry<Record>>(*owner);
            }
            owners.push_back(owner);
            out.push_back(entry);
        }
        last.owners = std::move(owners);
        last.entries = out;
        return out;
    }

    Last<BacklinkSite> m_sites;
    Last<ProfilePlatform> m_profiles;
};

}  // namespace quorvik
