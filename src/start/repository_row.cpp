/*
 * Builds a button with a repository's name and description on the left and a download mark or
 * spinner on the right. The constructor lays everything out once from its own copy of the
 * repository. Afterwards setCloning() swaps the two marks, and the widgets' visibility is the only
 * record of that state.
 */
#include "start/repository_row.h"

#include "start/open_options_view.h"
#include "widgets/accessible_name.h"

namespace vantry {

RepositoryRow::RepositoryRow(const GitHubRepo& repo)
    : repo_(repo),
      content_(Gtk::Orientation::HORIZONTAL, 8),
      texts_(Gtk::Orientation::VERTICAL, 2),
      name_(repo.name) {
    add_css_class("vantry-plain");
    add_css_class("vantry-repo-row");

    name_.add_css_class("vantry-repo-name");
    name_.set_xalign(0);
    OpenOptionsView::ellipsizedName(name_);
    texts_.append(name_);
    description_.add_css_class("vantry-repo-description");
    description_.set_xalign(0);
    OpenOptionsView::ellipsizedName(description_);
    // A missing and an empty description count the same. The label is added to the box either way,
    // but hidden, which is what showsDescription() reads.
    const bool hasDescription = repo.description && !repo.description->empty();
    description_.set_text(hasDescription ? *repo.description : "");
    description_.set_visible(hasDescription);
    texts_.append(description_);
    // The texts take the spare width, which pushes the marks to the row's end.
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    content_.append(texts_);

    AccessibleName::hide(download_);
    download_.set_from_icon_name("folder-download-symbolic");
    download_.add_css_class("vantry-repo-download");
    download_.set_valign(Gtk::Align::CENTER);
    content_.append(download_);
    AccessibleName::hide(spinner_);
    spinner_.set_size_request(14, 14);
    spinner_.set_valign(Gtk::Align::CENTER);
    // A new row is not cloning: isCloning() reads this visibility.
    spinner_.set_visible(false);
    content_.append(spinner_);
    set_child(content_);
    // Announced by the repository's name; its description follows.
    AccessibleName::labelledBy(*this, {&name_});
    if (hasDescription) AccessibleName::describe(*this, *repo.description);
}

// One flag drives both marks, so exactly one of them is visible after a call. Repeating a call
// with the same value changes nothing.
void RepositoryRow::setCloning(bool cloning) {
    download_.set_visible(!cloning);
    spinner_.set_visible(cloning);
    // Stopped as well as hidden, so an idle row keeps no animation going.
    spinner_.set_spinning(cloning);
}

}  // namespace vantry
