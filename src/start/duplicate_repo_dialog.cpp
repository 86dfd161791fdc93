/*
 * Builds a question with three answers, each passed on as a signal, and leaves acting on them to
 * the owner. The constructor sets the fixed parts, and show() fills in the repository, the path
 * and the pulling state, so it can be called again when a pull starts or ends. It changes only the
 * content and does not present the window.
 */
#include "start/duplicate_repo_dialog.h"

#include "platform/shown_name.h"
#include "widgets/accessible_name.h"

namespace vantry {

// The pull icon and the spinner are both visible by default, so show() has to run before the
// dialog is seen for just one of them to remain.
DuplicateRepoDialog::DuplicateRepoDialog(Gtk::Window* parent)
    : SheetWindow(parent, "Repository Already Exists"),
      layout_(Gtk::Orientation::VERTICAL, 20),
      title_("Repository Already Exists"),
      openAndPullLabel_(Gtk::Orientation::HORIZONTAL, 6),
      cloneFreshCopyButton_("Clone Fresh Copy"),
      cancelButton_("Cancel") {
    layout_.add_css_class("vantry-duplicate-dialog");
    layout_.set_size_request(320, -1);

    // This box and the two below are managed: the layout owns them once they are appended, so the
    // local pointers need no clean-up.
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    AccessibleName::hide(icon_);
    icon_.set_from_icon_name("folder-symbolic");
    icon_.add_css_class("vantry-duplicate-icon");
    heading->append(icon_);
    title_.add_css_class("vantry-duplicate-title");
    heading->append(title_);
    layout_.append(*heading);

    auto* where = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    detail_.add_css_class("vantry-duplicate-detail");
    detail_.set_wrap(true);
    detail_.set_max_width_chars(36);
    detail_.set_justify(Gtk::Justification::CENTER);
    where->append(detail_);
    path_.add_css_class("vantry-duplicate-path");
    path_.set_wrap(true);
    // A path may have no spaces to break at, so it wraps between any two characters. With two
    // lines of about 36 characters, a path of 50 fits whole, while one of 100 loses part of its
    // middle and keeps its start and its end.
    path_.set_wrap_mode(Pango::WrapMode::CHAR);
    path_.set_lines(2);
    path_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    path_.set_max_width_chars(36);
    path_.set_halign(Gtk::Align::CENTER);
    where->append(path_);
    layout_.append(*where);

    auto* answers = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    AccessibleName::hide(pullIcon_);
    pullIcon_.set_from_icon_name("folder-download-symbolic");
    openAndPullLabel_.append(pullIcon_);
    AccessibleName::hide(pullSpinner_);
    pullSpinner_.set_size_request(14, 14);
    openAndPullLabel_.append(pullSpinner_);
    openAndPullLabel_.append(*Gtk::make_managed<Gtk::Label>("Open & Pull Latest"));
    openAndPullLabel_.set_halign(Gtk::Align::CENTER);
    // The child is a box of icon, spinner and text instead of a plain label, so the button's
    // accessible name is taken from that content.
    openAndPullButton_.set_child(openAndPullLabel_);
    AccessibleName::fromContent(openAndPullButton_);
    openAndPullButton_.add_css_class("vantry-plain");
    openAndPullButton_.add_css_class("vantry-duplicate-pull");
    openAndPullButton_.signal_clicked().connect([this] { openAndPull_.emit(); });
    answers->append(openAndPullButton_);
    cloneFreshCopyButton_.add_css_class("vantry-plain");
    cloneFreshCopyButton_.add_css_class("vantry-duplicate-fresh");
    cloneFreshCopyButton_.signal_clicked().connect([this] { cloneFreshCopy_.emit(); });
    answers->append(cloneFreshCopyButton_);
    cancelButton_.add_css_class("vantry-plain");
    cancelButton_.add_css_class("vantry-duplicate-cancel");
    cancelButton_.set_halign(Gtk::Align::CENTER);
    cancelButton_.signal_clicked().connect([this] { cancel_.emit(); });
    answers->append(cancelButton_);
    layout_.append(*answers);
    set_child(layout_);

    // A question: Cancel has the keyboard and answers Return and Escape.
    setDefaultButton(&cancelButton_);
    // Dismissing the sheet is reported as Cancel, so the owner has one signal to handle for both.
    signalDismiss().connect([this] { cancel_.emit(); });
}

// Sets every changing part on each call, so nothing from an earlier repository or pull stays
// visible. A missing repository or path hides its own line only.
void DuplicateRepoDialog::show(const std::optional<GitHubRepo>& repo,
                               const std::optional<std::string>& path, bool isPulling) {
    detail_.set_visible(repo.has_value());
    if (repo) detail_.set_text("'" + shownName(repo->name) + "' is already cloned at:");
    path_.set_visible(path.has_value());
    path_.set_text(shownName(path.value_or("")));
    // Icon and spinner take turns in the same place in the button.
    pullIcon_.set_visible(!isPulling);
    pullSpinner_.set_visible(isPulling);
    pullSpinner_.set_spinning(isPulling);
    // While pulling, none of the three buttons can be clicked, so a click cannot start a second
    // pull or a clone beside it; a later call with isPulling false enables them again.
    for (auto* button : {&openAndPullButton_, &cloneFreshCopyButton_, &cancelButton_})
        button->set_sensitive(!isPulling);
}

}  // namespace vantry
