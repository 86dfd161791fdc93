/*
 * Keeps the session's change lists and project facts, and merges the lists into one row per file
 * on request. Each mutator packs its arguments into a closure for the main queue; there the
 * closure updates the fields, notifies observers and writes a log line. Because the fields are
 * touched on that one thread, they carry no lock, and observers are told only after a whole update
 * is in place.
 */
#include "tracking/session_state.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/debug_log.h"
#include "platform/main_queue.h"

namespace vantry {

namespace {

// Canonical composed form, so that "é" typed two ways is one path. Text that is not valid
// UTF-8 is kept as it is.
std::string canonicalForm(const std::string& path) {
    // Returns null for invalid UTF-8, otherwise a new string that has to be freed here.
    gchar* normal =
        g_utf8_normalize(path.data(), static_cast<gssize>(path.size()), G_NORMALIZE_NFC);
    if (!normal) return path;
    std::string result(normal);
    g_free(normal);
    return result;
}

// The first n characters (not bytes) of a UTF-8 text.
std::string prefixCharacters(const std::string& text, size_t n) {
    // Stepping by character relies on valid UTF-8, so other text is cut by bytes.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text.substr(0, n);
    }
    const char* end = text.data();
    const char* const limit = text.data() + text.size();
    // Each step skips a whole character: for "éa" and n = 1, end moves 2 bytes and the result is
    // "é". The limit stops texts shorter than n.
    for (size_t i = 0; i < n && end < limit; ++i) end = g_utf8_next_char(end);
    return std::string(text.data(), static_cast<size_t>(end - text.data()));
}

}  // namespace

SessionState& SessionState::shared() {
    // Never released: the queued changes below capture it without a weak reference.
    static SessionState* instance = new SessionState();
    return *instance;
}

SessionState::SessionState() { debugLog("[SessionState] Initialized"); }

std::vector<ChangedFile> SessionState::allChangedFiles() const {
    struct Entry {
        std::string path;  // the first spelling met
        int added = 0;
        int removed = 0;
    };
    // Keyed by the canonical form; UTF-8 byte order is code-point order.
    std::map<std::string, Entry> merged;
    // Counts add up across both lists: a file recorded with +3 -1 and uncommitted with +2 -0 comes
    // out as +5 -1. A later spelling of the same path adds its counts but does not replace the
    // path shown.
    auto add = [&](const FileChange& file) {
        auto [it, inserted] = merged.try_emplace(canonicalForm(file.path));
        if (inserted) it->second.path = file.path;
        it->second.added += file.added;
        it->second.removed += file.removed;
    };
    for (const auto& change : sessionChanges_) {
        for (const auto& file : change.files) add(file);
    }
    for (const auto& file : uncommittedChanges_) add(file);

    std::vector<ChangedFile> files;
    files.reserve(merged.size());
    // Walking the map yields the sorted order, so no separate sort is needed; the paths can be
    // moved out because the map is discarded afterwards.
    for (auto& [key, entry] : merged) {
        files.push_back(ChangedFile{
            .path = std::move(entry.path), .added = entry.added, .removed = entry.removed});
    }
    return files;
}

void SessionState::recordChange(ChangeSource source, std::vector<FileChange> files,
                                std::optional<std::string> commitHash, std::string description) {
    if (files.empty()) return;
    // Built before queueing, so the timestamp is the moment of the call, not the later moment when
    // the main queue applies it.
    SessionChange change{.source = source,
                         .files = std::move(files),
                         .timestamp = std::chrono::system_clock::now(),
                         .commitHash = std::move(commitHash),
                         .description = std::move(description)};
    MainQueue::post([this, change = std::move(change)]() mutable {
        // The log text is put together first because the record is moved into the list below and
        // must not be read after that.
        const std::string line =
            "[SessionState] Recorded change: " + std::string(rawValue(change.source)) + " - " +
            std::to_string(change.files.size()) + " files - " +
            prefixCharacters(change.description, 30);
        sessionChanges_.push_back(std::move(change));
        notifyChanged();
        debugLog(line);
    });
}

void SessionState::updateUncommittedChanges(std::vector<FileChange> changes) {
    MainQueue::post([this, changes = std::move(changes)]() mutable {
        uncommittedChanges_ = std::move(changes);
        notifyChanged();
        debugLog("[SessionState] Updated uncommitted changes: " +
                 std::to_string(uncommittedChanges_.size()) + " files");
    });
}

void SessionState::resetForProject(std::string path, std::optional<GitBaseline> baseline,
                                   bool isGitRepo) {
    MainQueue::post(
        [this, path = std::move(path), baseline = std::move(baseline), isGitRepo]() mutable {
            // Copied, not moved, since the log line below still needs the path.
            currentProjectPath_ = path;
            projectBaseline_ = std::move(baseline);
            isGitRepo_ = isGitRepo;
            sessionChanges_.clear();
            uncommittedChanges_.clear();
            notifyChanged();
            debugLog("[SessionState] Reset for project: " + path +
                     ", git: " + (isGitRepo ? "true" : "false") + ", baseline: " +
                     (projectBaseline_ ? projectBaseline_->commitHash : std::string("none")));
        });
}

void SessionState::clearSession() {
    // All fields go back in one queued step, so main-thread readers never meet a cleared list
    // beside the old project path.
    MainQueue::post([this] {
        sessionChanges_.clear();
        uncommittedChanges_.clear();
        projectBaseline_.reset();
        currentProjectPath_.reset();
        isGitRepo_ = false;
        notifyChanged();
        debugLog("[SessionState] Session cleared");
    });
}

}  // namespace vantry
