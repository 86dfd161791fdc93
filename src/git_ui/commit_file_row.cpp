/*
 * Builds the row's widgets once, with empty texts, and refills them for each file, so a row that
 * its list reuses keeps its widgets and changes only what they show. The name and the path are
 * both taken from the file's path and pass through shownName() on their way to the labels.
 */
#include "git_ui/commit_file_row.h"

#include "git_rules/changed_file_rules.h"
#include "git_rules/path_text.h"
#include "git_ui/git_widgets.h"
#include "platform/shown_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// A hidden label takes neither width nor spacing in its box, so a file with removals only shows no
// gap where the added count would be. The text is emptied too, so nothing of the previous file
// stays in a reused row.
void showOptional(Gtk::Label& label, const std::optional<std::string>& text) {
    label.set_visible(text.has_value());
    label.set_text(text.value_or(""));
}

}  // namespace

CommitFileRow::CommitFileRow() : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    auto* line = GitWidgets::row(12);
    line->set_margin_start(16);
    line->set_margin_end(16);
    line->set_margin_top(10);
    line->set_margin_bottom(10);
    line->append(tile_);

    auto* names = GitWidgets::column(2);
    names->set_valign(Gtk::Align::CENTER);
    names->set_hexpand(true);
    name_ = GitWidgets::text("", {"vantry-git-font-13", "vantry-git-primary"});
    path_ = GitWidgets::text("", {"vantry-git-font-11", "vantry-git-secondary"});
    for (auto* label : {name_, path_}) {
        label->set_halign(Gtk::Align::START);
        label->set_xalign(0);
        // An ellipsizing label may become narrower than its text, so a long path is cut at its end
        // instead of widening the row.
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
        names->append(*label);
    }
    line->append(*names);

    auto* counts = GitWidgets::row(4);
    counts->set_valign(Gtk::Align::CENTER);
    added_ = GitWidgets::text(
        "", {"vantry-git-font-11", "vantry-git-medium", "vantry-git-mono", "vantry-count-added"});
    removed_ = GitWidgets::text(
        "", {"vantry-git-font-11", "vantry-git-medium", "vantry-git-mono", "vantry-count-removed"});
    counts->append(*added_);
    counts->append(*removed_);
    line->append(*counts);

    append(*line);
    divider_ = GitWidgets::divider(44);
    append(*divider_);
}

void CommitFileRow::bind(const ChangedFile& file, bool isLastRow) {
    tile_.setPath(file.path);
    name_->set_text(shownName(fileNameOf(file.path)));
    path_->set_text(shownName(file.path));
    const auto counts = ChangedFileRules::countTexts(file);
    showOptional(*added_, counts.added);
    showOptional(*removed_, counts.removed);
    divider_->set_visible(!isLastRow);
}

}  // namespace vantry
