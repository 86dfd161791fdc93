/*
 * Holds file contents as a list parallel to a shared path list: the bytes at an index belong to
 * the path at that index, and an empty entry means none are held. Lookup and iteration both pass
 * over empty entries. Checkpoint::make joins such a set with a new identifier and the current
 * time.
 */
#include "agent/checkpoint.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace vantry {

namespace {

std::string newIdentifier() {
    gchar* text = g_uuid_string_random();
    std::string id(text);
    g_free(text);
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

const std::vector<SharedBytes>& noContents() {
    static const std::vector<SharedBytes> none;
    return none;
}

}  // namespace

FileSnapshots::FileSnapshots(std::shared_ptr<const TrackedPaths> paths,
                             std::vector<SharedBytes> contents)
    : paths_(std::move(paths)) {
    // Keeps both lists equally long, so an index found in paths_ is valid in contents_; missing
    // entries become empty and surplus ones are dropped.
    contents.resize(paths_ ? paths_->size() : 0);
    count_ = static_cast<std::size_t>(std::count_if(
        contents.begin(), contents.end(), [](const SharedBytes& bytes) { return bool(bytes); }));
    contents_ = std::make_shared<const std::vector<SharedBytes>>(std::move(contents));
}

const std::vector<SharedBytes>& FileSnapshots::contents() const {
    return contents_ ? *contents_ : noContents();
}

const SharedBytes* FileSnapshots::find(std::string_view path) const {
    if (!paths_) return nullptr;
    // The binary search needs paths_ in ascending order; among a, c, e, a search for d lands on e,
    // which differs, so null is returned.
    const auto found = std::lower_bound(paths_->begin(), paths_->end(), path);
    if (found == paths_->end() || *found != path) return nullptr;
    const SharedBytes& bytes = (*contents_)[static_cast<std::size_t>(found - paths_->begin())];
    return bytes ? &bytes : nullptr;
}

FileSnapshots::Iterator FileSnapshots::end() const { return Iterator(this, contents().size()); }

FileSnapshots::Iterator::Iterator(const FileSnapshots* owner, std::size_t index)
    : owner_(owner), index_(index) {
    skipEmpty();
}

FileSnapshot FileSnapshots::Iterator::operator*() const {
    return {(*owner_->paths_)[index_], (*owner_->contents_)[index_]};
}

FileSnapshots::Iterator& FileSnapshots::Iterator::operator++() {
    ++index_;
    skipEmpty();
    return *this;
}

// Stops at the next filled entry or at the list's size, which is where end() stands; from 0 over
// empty, empty, filled it stops at 2.
void FileSnapshots::Iterator::skipEmpty() {
    const auto& contents = owner_->contents();
    while (index_ < contents.size() && !contents[index_]) ++index_;
}

Checkpoint Checkpoint::make(std::string description, FileSnapshots fileSnapshots) {
    return Checkpoint{newIdentifier(), std::chrono::system_clock::now(), std::move(description),
                      std::nullopt, std::move(fileSnapshots)};
}

}  // namespace vantry
