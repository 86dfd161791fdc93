#pragma once

#include <gtkmm.h>

#include "git/pull_preview.h"
#include "widgets/keyboard_row.h"

namespace vantry {

// One incoming commit in the incoming-updates sheet: the author's initial in a circle, the
// subject over the author and the time, and the short hash at the right end. Bound to a
// commit, again whenever its list shows it anew; a divider follows every row but the last.
class CommitRow : public KeyboardRow, public Gtk::Box {
  public:
    CommitRow();

    void bind(const IncomingCommit& commit, bool isLastRow);

    Gtk::Label& initialLabel() { return *initial_; }
    Gtk::Label& messageLabel() { return *message_; }
    Gtk::Label& authorLabel() { return *author_; }
    Gtk::Label& timeLabel() { return *time_; }
    Gtk::Label& hashLabel() { return *hash_; }
    bool hasDivider() const { return divider_->get_visible(); }

  private:
    Gtk::Label* initial_;
    Gtk::Label* message_;
    Gtk::Label* author_;
    Gtk::Label* time_;
    Gtk::Label* hash_;
    Gtk::Widget* divider_;
};

}  // namespace vantry
