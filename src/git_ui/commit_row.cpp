/*
 * Lays out one commit as three blocks side by side, with empty labels that bind() fills again for
 * each commit the row is given. The constructor sets every label pointer and the divider, which
 * have no initial value in the class, so the accessors and bind() can rely on them.
 */
#include "git_ui/commit_row.h"

#include "git_rules/incoming_change_rules.h"
#include "git_ui/git_widgets.h"
#include "widgets/widget_style.h"

namespace vantry {

// Glib::ObjectBase is a virtual base, so the most derived class initializes it; the name given
// here registers a GObject type for this row.
CommitRow::CommitRow()
    : Glib::ObjectBase("VantryCommitRow"), Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    auto* content = GitWidgets::row(12, {"vantry-incoming-row"});
    initial_ = GitWidgets::text("", {"vantry-commit-avatar"});
    initial_->set_valign(Gtk::Align::CENTER);
    message_ = GitWidgets::text("", {"vantry-commit-message"});
    message_->set_xalign(0);
    message_->set_ellipsize(Pango::EllipsizeMode::END);
    message_->set_single_line_mode(true);
    author_ = GitWidgets::text("", {"vantry-incoming-detail"});
    time_ = GitWidgets::text("", {"vantry-incoming-detail"});
    auto* details = GitWidgets::row(6);
    details->append(*author_);
    details->append(*GitWidgets::text("•", {"vantry-incoming-detail"}));
    details->append(*time_);
    auto* texts = GitWidgets::column(2);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    texts->append(*message_);
    texts->append(*details);
    hash_ = GitWidgets::text("", {"vantry-commit-hash"});
    hash_->set_valign(Gtk::Align::CENTER);
    content->append(*initial_);
    content->append(*texts);
    content->append(*hash_);
    append(*content);
    divider_ = GitWidgets::divider(44);
    append(*divider_);
}

// Each text passes through validText() first, as GTK labels expect UTF-8. The divider is set on
// every call because a reused row may have been the last one before.
void CommitRow::bind(const IncomingCommit& commit, bool isLastRow) {
    initial_->set_text(validText(IncomingChangeRules::authorInitial(commit.author)));
    message_->set_text(validText(commit.message));
    author_->set_text(validText(commit.author));
    time_->set_text(validText(commit.timeAgo));
    hash_->set_text(validText(commit.shortHash));
    divider_->set_visible(!isLastRow);
}

}  // namespace vantry
