/*
 * Fills one reusable row for a changed file, from its path, its counts and an optional diff
 * excerpt. showFile compares what it is given with what the row holds and touches only the parts
 * that differ, so binding the same file again is cheap and leaves a running slide alone. The
 * static helpers turn paths, counts and lines into the shown text and colour, without any row
 * state. The excerpt is revealed only while there is one and the caller wants it; setShowDiff
 * changes just that wish, with an animation.
 */
#include "chat/changed_file_row.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "chat/diff_excerpt_view.h"
#include "platform/perceived_text.h"
#include "platform/shown_name.h"
#include "widgets/palette.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

struct Badge {
    std::string_view label;
    double red, green, blue;
};

// "Foo.TSX" gives "tsx". A path without an extension gives an empty string, and so does
// ".gitignore", because std::filesystem takes a leading dot as part of the name.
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

}  // namespace

std::string ChangedFileRow::fileTypeLabel(std::string_view path) {
    const std::string extension = lowerCasedExtension(path);
    if (const auto badge = knownBadge(extension)) return std::string(badge->label);
    // These three have a label of their own but no entry in knownBadge, so fileTypeColor gives
    // them the grey of unknown types.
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
    // A line of exactly 60 characters stays whole; one of 61 becomes its first 60 and the three
    // dots.
    if (perceivedLength(whole) <= lineCharacterLimit) return whole;
    return perceivedPrefix(whole, lineCharacterLimit) + "...";
}

bool ChangedFileRow::showsMoreChanges(const AddedAndRemovedLines& excerpt) {
    // Reaching the limit is enough, because ChangedFilesPanel cuts each list to 10 lines before it
    // gets here and a test for more than 10 would not hold for its excerpts. 9 added and 9 removed
    // lines give false; 10 of either kind give true.
    return excerpt.added.size() >= excerptLineLimit || excerpt.removed.size() >= excerptLineLimit;
}

// A count of 0 or less adds no label, so the box may come back empty. It is a managed widget: the
// container it is appended to takes it over.
Gtk::Box* makeLineCountPair(int added, int removed) {
    auto* pair = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    pair->set_valign(Gtk::Align::CENTER);
    if (const auto text = ChangedFileRow::addedText(added))
        pair->append(*makeLabel(*text, "vantry-count-added"));
    if (const auto text = ChangedFileRow::removedText(removed))
        pair->append(*makeLabel(*text, "vantry-count-removed"));
    return pair;
}

ChangedFileRow::ChangedFileRow()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), line_(Gtk::Orientation::HORIZONTAL, 8) {
    add_css_class("vantry-changed-row");

    line_.add_css_class("vantry-changed-file-line");
    for (auto* label : {&badge_, &name_}) {
        label->set_use_markup(false);
        label->set_use_underline(false);
    }
    badge_.add_css_class("vantry-file-badge");
    badge_.set_valign(Gtk::Align::CENTER);
    line_.append(badge_);
    name_.add_css_class("vantry-changed-file-name");
    name_.set_single_line_mode(true);
    name_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    // The name asks for next to no natural width and takes what is left over through hexpand, so a
    // long name is shortened in the middle instead of widening the row.
    name_.set_max_width_chars(1);
    name_.set_xalign(0.0f);
    name_.set_hexpand(true);
    line_.append(name_);
    append(line_);

    revealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    revealer_.set_transition_duration(0);
    revealer_.set_reveal_child(false);
    revealer_.set_visible(false);
    append(revealer_);

    divider_.add_css_class("vantry-row-divider");
    divider_.set_size_request(-1, 1);
    divider_.set_margin_start(14);
    append(divider_);
}

ChangedFileRow::~ChangedFileRow() = default;

void ChangedFileRow::showFile(const ChangedFile& file,
                              const std::optional<AddedAndRemovedLines>& diffContent, bool showDiff,
                              bool last) {
    // hasFile_ is needed besides the comparison: a new row's file_ is a default value, which an
    // incoming file could equal, and the badge or counts would then not be filled.
    if (!hasFile_ || file.path != file_.path) {
        badge_.set_text(validText(fileTypeLabel(file.path)));
        const std::string style = "background-color: " + cssColour(fileTypeColor(file.path)) + ";";
        if (style != badgeStyle_) {
            // The row is reused for other files, so the previous colour is taken off before the
            // next goes on. badgeStyle_ holds the exact text that was applied, which removal
            // needs.
            if (!badgeStyle_.empty()) removeWidgetStyle(badge_, badgeStyle_);
            applyWidgetStyle(badge_, style);
            badgeStyle_ = style;
        }
        name_.set_text(shownName(std::filesystem::path(file.path).filename().string()));
    }
    if (!hasFile_ || file.added != file_.added || file.removed != file_.removed)
        showCounts(file.added, file.removed);
    // Stored only after the comparisons above, which need the file shown before.
    file_ = file;
    hasFile_ = true;

    // The view is filled again only for a different excerpt. When there is none it keeps its old
    // lines, out of sight; as excerpt_ is then empty, the next excerpt counts as different and
    // replaces them.
    if (diffContent && diffContent != excerpt_) {
        if (!excerptView_) {
            excerptView_ = Gtk::make_managed<DiffExcerptView>();
            revealer_.set_child(*excerptView_);
        }
        excerptView_->setExcerpt(*diffContent);
    }
    excerpt_ = diffContent;
    revealer_.set_visible(excerpt_.has_value());
    const bool reveal = showDiff && excerpt_.has_value();
    // get_reveal_child gives the state being moved to, even in mid-slide, so an equal value means
    // there is nothing to do and the animation runs on.
    if (revealer_.get_reveal_child() != reveal) {
        revealer_.set_transition_duration(0);
        revealer_.set_reveal_child(reveal);
    }
    divider_.set_visible(!last);
}

void ChangedFileRow::showCounts(int added, int removed) {
    // The old pair is managed and line_ holds it, so removal ends it. counts_ must be given the
    // new pair straight away.
    if (counts_) line_.remove(*counts_);
    counts_ = makeLineCountPair(added, removed);
    line_.append(*counts_);
}

bool ChangedFileRow::showsExcerpt() const {
    return revealer_.get_visible() && revealer_.get_reveal_child();
}

void ChangedFileRow::setShowDiff(bool show, unsigned durationMs) {
    // Without an excerpt there is nothing to reveal. If one arrives later, showFile reveals it
    // according to the showDiff it is passed.
    const bool reveal = show && excerpt_.has_value();
    if (revealer_.get_reveal_child() == reveal) return;
    revealer_.set_transition_duration(durationMs);
    revealer_.set_reveal_child(reveal);
}

}  // namespace vantry
