#pragma once

// What the filler reads from a page: its boxes, described as a person sees
// them, and the values they hold.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "automation/browser/browser.h"
#include "automation/field_purpose.h"

namespace quorvik::fields {

struct PageField {
    int key = 0;
    int position = 0;  // document order
    FieldFacts facts;
    bool typeable = false;
    QString unseen;
    bool disabled = false;
    bool readonly = false;
    bool hidden_step = false;  // hidden with other boxes: a step not shown yet
    int max_length = -1;

    bool usable() const { return typeable && unseen.isEmpty() && !disabled && !readonly; }
    QString display() const;
    QString selector() const { return QString("[data-quorvik-field=\"%1\"]").arg(key); }
};

struct PageSnapshot {
    std::vector<PageField> fields;
    std::map<int, size_t> by_key;
    std::vector<std::vector<int>> rows;   // the keys each row selector matches
    std::vector<std::vector<int>> links;  // the keys each link selector matches

    const PageField* field(int key) const {
        auto it = by_key.find(key);
        return it == by_key.end() ? nullptr : &fields[it->second];
    }
};

// Describes every input and text area of the page in one call, and which of
// them each selector matches. Each box is tagged with a number, so that a
// fill reaches the same element even if the page has changed meanwhile.
PageSnapshot collect_fields(browser::Page& page, const QStringList& row_selectors,
                            const QStringList& link_selectors);

// The values of the boxes with these keys, in their order; nullopt for a
// box that is gone.
std::vector<std::optional<QString>> read_values(browser::Page& page, const std::vector<int>& keys);

}  // namespace quorvik::fields
