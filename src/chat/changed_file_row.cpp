#include "chat/changed_file_row.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "app/palette.h"
#include "chat/widget_style.h"
#include "platform/perceived_text.h"

namespace vantry {

namespace {

struct Badge {
    std::string_view label;
    double red, green, blue;
};

std::string lowerCasedExtension(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    gchar* lower = g_utf8_strdown(extension.c_str(), static_cast<gssize>(extension.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

// The fixed badges; everything else is grey with the extension's start.
std::optional<Badge> knownBadge(const std::string& extension) {
    if (extension == "ts" || extension == "tsx") return Badge{"TS", 0.2, 0.5, 0.9};
    if (extension == "js" || extension == "jsx") return Badge{"JS", 0.9, 0.75, 0.2};
    if (extension == "css" || extension == "scss" || extension == "sass")
        return Badge{"CSS", 0.6, 0.4, 0.8};
    if (extension == "json") return Badge{"JSON", 0.85, 0.55, 0.15};
    if (extension == "html") return Badge{"HTML", 0.9, 0.4, 0.3};
    return std::nullopt;
}

Gtk::Label* makeLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_use_markup(false);
    label->set_use_underline(false);
    label->set_text(validText(text));
    label->add_css_class(cssClass);
    return label;
}

Gtk::Widget* makeExcerptLine(const std::string& line, bool added) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    row->add_css_class(added ? "vantry-diff-added" : "vantry-diff-removed");
    auto* marker = makeLabel(added ? "+" : "-", "vantry-diff-marker");
    marker->set_size_request(16, -1);
    row->append(*marker);
    auto* text = makeLabel(ChangedFileRow::excerptLineText(line), "vantry-diff-text");
    text->set_single_line_mode(true);
    text->set_ellipsize(Pango::EllipsizeMode::END);
    // Asks for no width of its own: it fills the row and ellipsizes, never widens the panel.
    text->set_max_width_chars(1);
    text->set_xalign(0.0f);
    text->set_hexpand(true);
    row->append(*text);
    return row;
}

}  // namespace

std::string ChangedFileRow::fileTypeLabel(std::string_view path) {
    const std::string extension = lowerCasedExtension(path);
    if (const auto badge = knownBadge(extension)) return std::string(badge->label);
    if (extension == "md") return "MD";
    if (extension == "py") return "PY";
    if (extension == "swift") return "SW";
    const std::string start = perceivedPrefix(extension, 3);
    gchar* upper = g_utf8_strup(start.c_str(), static_cast<gssize>(start.size()));
    std::string result(upper);
    g_free(upper);
    return result;
}

Gdk::RGBA ChangedFileRow::fileTypeColor(std::string_view path) {
    if (const auto badge = knownBadge(lowerCasedExtension(path)))
        return Gdk::RGBA(badge->red, badge->green, badge->blue, 1.0);
    return Palette::textSecondary();
}

std::optional<std::string> ChangedFileRow::addedText(int added) {
    if (added <= 0) return std::nullopt;
    return "+" + std::to_string(added);
}

std::optional<std::string> ChangedFileRow::removedText(int removed) {
    if (removed <= 0) return std::nullopt;
    return "-" + std::to_string(removed);
}

std::string ChangedFileRow::excerptLineText(std::string_view line) {
    // Whole, with any bad byte replaced, so that the count below is of real characters.
    const std::string whole = perceivedPrefix(line, line.size());
    if (perceivedLength(whole) <= lineCharacterLimit) return whole;
    return perceivedPrefix(whole, lineCharacterLimit) + "...";
}

bool ChangedFileRow::showsMoreChanges(const AddedAndRemovedLines& excerpt) {
    return excerpt.added.size() >= excerptLineLimit || excerpt.removed.size() >= excerptLineLimit;
}

Gtk::Box* makeLineCountPair(int added, int removed) {
    auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    pair->set_valign(Gtk::Align::CENTER);
    if (const auto text = ChangedFileRow::addedText(added))
        pair->append(*makeLabel(*text, "vantry-count-added"));
    if (const auto text = ChangedFileRow::removedText(removed))
        pair->append(*makeLabel(*text, "vantry-count-removed"));
    return pair;
}

ChangedFileRow::ChangedFileRow(const ChangedFile& file, bool showDiff,
                               const std::optional<AddedAndRemovedLines>& diffContent)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), added_(file.added), removed_(file.removed) {
    add_css_class("vantry-changed-row");

    line_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line_->add_css_class("vantry-changed-file-line");
    auto* badge = makeLabel(fileTypeLabel(file.path), "vantry-file-badge");
    badge->set_valign(Gtk::Align::CENTER);
    applyWidgetStyle(*badge, "background-color: " + cssColour(fileTypeColor(file.path)) + ";");
    line_->append(*badge);
    auto* name =
        makeLabel(std::filesystem::path(file.path).filename().string(), "vantry-changed-file-name");
    name->set_single_line_mode(true);
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_max_width_chars(1);
    name->set_xalign(0.0f);
    name->set_hexpand(true);
    line_->append(*name);
    counts_ = makeLineCountPair(file.added, file.removed);
    line_->append(*counts_);
    append(*line_);

    setDiffContent(diffContent, showDiff);
}

void ChangedFileRow::setFile(const ChangedFile& file) {
    if (file.added == added_ && file.removed == removed_) return;
    added_ = file.added;
    removed_ = file.removed;
    line_->remove(*counts_);
    counts_ = makeLineCountPair(added_, removed_);
    line_->append(*counts_);
}

void ChangedFileRow::setDiffContent(const std::optional<AddedAndRemovedLines>& diffContent,
                                    bool showDiff) {
    if (excerpt_) {
        remove(*excerpt_);
        excerpt_ = nullptr;
    }
    if (!diffContent) return;
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    for (const auto& text : diffContent->removed) lines->append(*makeExcerptLine(text, false));
    for (const auto& text : diffContent->added) lines->append(*makeExcerptLine(text, true));
    if (showsMoreChanges(*diffContent)) {
        auto* more = makeLabel("... more changes", "vantry-diff-more");
        more->set_xalign(0.0f);
        lines->append(*more);
    }
    excerpt_ = Gtk::make_managed<Gtk::Revealer>();
    excerpt_->set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    excerpt_->set_transition_duration(0);
    excerpt_->set_child(*lines);
    excerpt_->set_reveal_child(showDiff);
    append(*excerpt_);
}

void ChangedFileRow::setShowDiff(bool show, unsigned durationMs) {
    if (!excerpt_) return;
    excerpt_->set_transition_duration(durationMs);
    excerpt_->set_reveal_child(show);
}

}  // namespace vantry
