#include "platform/git_lists.h"

#include <charconv>

namespace vantry::GitLists {

namespace {

// Walks NUL-terminated fields; a last field without its NUL still counts.
class Fields {
  public:
    explicit Fields(std::string_view output) : output_(output) {}

    std::optional<std::string_view> next() {
        if (at_ >= output_.size()) return std::nullopt;
        auto end = output_.find('\0', at_);
        if (end == std::string_view::npos) end = output_.size();
        const auto field = output_.substr(at_, end - at_);
        at_ = end + 1;
        return field;
    }

  private:
    std::string_view output_;
    size_t at_ = 0;
};

// Which path a rename or copy names first.
enum class FirstPath { newPath, originalPath };

// Reads entries with readEntry until the output ends; an entry whose status names a rename
// or copy takes one more field, its second path.
template <typename ReadEntry>
std::vector<PathEntry> pathEntries(std::string_view output, FirstPath first, ReadEntry readEntry) {
    std::vector<PathEntry> entries;
    Fields fields(output);
    while (auto entry = readEntry(fields)) {
        if (entry->status.find_first_of("RC") != std::string::npos) {
            const auto second = fields.next();
            if (!second) break;
            if (first == FirstPath::newPath) {
                entry->originalPath = std::string(*second);
            } else {
                entry->originalPath = std::move(entry->path);
                entry->path = std::string(*second);
            }
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace

std::vector<std::string> paths(std::string_view output) {
    std::vector<std::string> found;
    Fields fields(output);
    while (const auto field = fields.next())
        if (!field->empty()) found.emplace_back(*field);
    return found;
}

std::string NumstatRow::arrowPath() const {
    return renamedFrom ? *renamedFrom + " => " + path : path;
}

std::vector<NumstatRow> numstatRows(std::string_view output) {
    std::vector<NumstatRow> rows;
    Fields fields(output);
    while (const auto field = fields.next()) {
        // "added<TAB>removed<TAB>path", or for a rename "added<TAB>removed<TAB>" followed by
        // the old and the new path as fields of their own.
        const auto firstTab = field->find('\t');
        const auto secondTab =
            firstTab == std::string_view::npos ? firstTab : field->find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        NumstatRow row{
            .added = std::string(field->substr(0, firstTab)),
            .removed = std::string(field->substr(firstTab + 1, secondTab - firstTab - 1)),
            .path = std::string(field->substr(secondTab + 1)),
            .renamedFrom = std::nullopt};
        if (row.path.empty()) {
            const auto from = fields.next();
            const auto to = fields.next();
            if (!from || !to) break;
            row.renamedFrom = std::string(*from);
            row.path = std::string(*to);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PathEntry> statusEntries(std::string_view output) {
    // "XY path"; a rename or copy is followed by its old path as a field of its own.
    return pathEntries(output, FirstPath::newPath, [](Fields& fields) -> std::optional<PathEntry> {
        while (const auto field = fields.next()) {
            if (field->size() >= 4)
                return PathEntry{.status = std::string(field->substr(0, 2)),
                                 .path = std::string(field->substr(3)),
                                 .originalPath = std::nullopt};
        }
        return std::nullopt;
    });
}

std::vector<PathEntry> nameStatusEntries(std::string_view output) {
    // The status as a field of its own, then the path; a rename or copy names the old path
    // first and the new one after it.
    return pathEntries(
        output, FirstPath::originalPath, [](Fields& fields) -> std::optional<PathEntry> {
            while (const auto status = fields.next()) {
                if (status->empty()) continue;
                const auto path = fields.next();
                if (!path) return std::nullopt;
                return PathEntry{
                    .status = std::string(*status), .path = std::string(*path), .originalPath = {}};
            }
            return std::nullopt;
        });
}

namespace {

// The text after the first `count` blank-separated fields of the line.
std::optional<std::string_view> afterFields(std::string_view line, int count) {
    size_t at = 0;
    for (int field = 0; field < count; ++field) {
        const size_t blank = line.find(' ', at);
        if (blank == std::string_view::npos) return std::nullopt;
        at = blank + 1;
    }
    return line.substr(at);
}

}  // namespace

std::vector<StatusEntryV2> statusEntriesV2(std::string_view output) {
    // "1 XY sub mH mI mW hH hI path", "2 XY sub mH mI mW hH hI Xscore path" followed by the
    // original path as a field of its own, "u XY sub m1 m2 m3 mW h1 h2 h3 path", "? path",
    // "! path"; "# ..." headers carry no entry.
    std::vector<StatusEntryV2> entries;
    Fields fields(output);
    while (const auto field = fields.next()) {
        if (field->size() < 3 || (*field)[1] != ' ') continue;
        const char kind = field->front();
        StatusEntryV2 entry{.kind = kind};
        if (kind == '?' || kind == '!') {
            entry.path = std::string(field->substr(2));
            entries.push_back(std::move(entry));
            continue;
        }
        const int before = kind == '1' ? 8 : kind == '2' ? 9 : kind == 'u' ? 10 : 0;
        if (before == 0) continue;
        const auto rest = afterFields(*field, before);
        if (!rest) continue;
        // Present once the fields before the path are.
        entry.status = std::string(afterFields(*field, 1)->substr(0, 2));
        entry.isSubmodule = afterFields(*field, 2)->starts_with('S');
        entry.path = std::string(*rest);
        if (kind == '2') {
            const auto original = fields.next();
            if (!original) break;
            entry.originalPath = std::string(*original);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

int countOrZero(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace vantry::GitLists
