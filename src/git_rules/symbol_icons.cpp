/*
 * Finds the desktop icon for a design symbol in one fixed table. iconName searches it from the top
 * and falls back to a placeholder icon, and symbols lists the table's left-hand names, so a new
 * entry reaches both without further change.
 */
#include "git_rules/symbol_icons.h"

#include <algorithm>
#include <utility>

namespace vantry::SymbolIcons {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Built at the first call and kept for the rest of the run. The entries are views of string
// literals, which live as long; a view of a temporary string would dangle here.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {"arrow.triangle.branch", ownBranchIcon},
        {"arrow.down", "vantry-arrow-down-symbolic"},
        {"arrow.up", "vantry-arrow-up-symbolic"},
        {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic"},
        {"plus.circle", "list-add-symbolic"},
        {"link", "insert-link-symbolic"},
        {"link.circle.fill", "insert-link-symbolic"},
        {"arrow.up.circle", "vantry-arrow-up-circle-symbolic"},
        {"arrow.down.circle", "vantry-arrow-down-circle-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
        {"arrow.right.circle.fill", "go-next-symbolic"},
        {"checkmark.circle", "object-select-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"doc.text.magnifyingglass", "edit-find-symbolic"},
        {"arrow.uturn.backward", "edit-undo-symbolic"},
        {"wifi.slash", "network-offline-symbolic"},
        {"shield.checkered", "security-high-symbolic"},
        {"plus.circle.fill", "list-add-symbolic"},
        {"pencil.circle.fill", "document-edit-symbolic"},
        {"minus.circle.fill", "list-remove-symbolic"},
    };
    return entries;
}

}  // namespace

std::string iconName(std::string_view symbol) {
    const auto& entries = table();
    // The match is exact: "plus" finds nothing although "plus.circle" is there. Symbols may share
    // an icon, as "link" and "link.circle.fill" do, so an icon does not lead back to one symbol.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.first == symbol; });
    return std::string(found == entries.end() ? "image-missing-symbolic" : found->second);
}

const std::vector<std::string_view>& symbols() {
    // Filled once, in the table's order.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> all;
        for (const auto& entry : table()) all.push_back(entry.first);
        return all;
    }();
    return names;
}

}  // namespace vantry::SymbolIcons
