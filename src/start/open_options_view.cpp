/*
 * Assembles the start card from top to bottom: the "Open project" button, the GitHub section and
 * the recent projects, with dividers between them. The card only passes the button's click on as a
 * signal and opens nothing itself.
 */
#include "start/open_options_view.h"

#include "widgets/accessible_name.h"

namespace vantry {

OpenOptionsView::OpenOptionsView()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      openProjectLabel_(Gtk::Orientation::HORIZONTAL, 10),
      openProjectText_("Open project") {
    add_css_class("vantry-start-card");
    // This is a minimum width, not a limit. The card stays at 240 only because its contents ask
    // for no more.
    set_size_request(cardWidth, -1);
    set_halign(Gtk::Align::CENTER);

    AccessibleName::hide(folderIcon_);
    folderIcon_.set_from_icon_name("folder-symbolic");
    folderIcon_.add_css_class("vantry-open-project-icon");
    openProjectLabel_.append(folderIcon_);
    openProjectText_.add_css_class("vantry-open-project-text");
    openProjectText_.set_xalign(0);
    // The text takes the spare width, which pushes the arrow to the button's right edge.
    openProjectText_.set_hexpand(true);
    openProjectLabel_.append(openProjectText_);
    AccessibleName::hide(arrowIcon_);
    arrowIcon_.set_from_icon_name("go-next-symbolic");
    arrowIcon_.add_css_class("vantry-open-project-arrow");
    openProjectLabel_.append(arrowIcon_);
    openProjectButton_.set_child(openProjectLabel_);
    AccessibleName::fromContent(openProjectButton_);
    openProjectButton_.add_css_class("vantry-plain");
    openProjectButton_.add_css_class("vantry-open-project");
    openProjectButton_.signal_clicked().connect([this] { openProject_.emit(); });
    append(openProjectButton_);

    divider_.add_css_class("vantry-start-divider");
    append(divider_);
    append(gitHub_);
    recentsDivider_.add_css_class("vantry-start-divider");
    append(recentsDivider_);
    append(recents_);
    // Starts with the recent projects and their divider hidden, until a list that is not empty is
    // given.
    showRecentProjects({});
}

// The label still fills the width its row gives it; only the width it asks for is reduced.
void OpenOptionsView::ellipsizedName(Gtk::Label& label) {
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_single_line_mode(true);
    // A cut label asks for its whole text as its natural width, which would widen the card.
    label.set_max_width_chars(1);
}

void OpenOptionsView::showRecentProjects(const std::vector<RecentProject>& projects) {
    // Without recent projects neither their divider nor their section is there.
    recentsDivider_.set_visible(!projects.empty());
    recents_.set_visible(!projects.empty());
    // Called for an empty list too, so rows of an earlier list do not linger in the hidden
    // section.
    recents_.show(projects);
}

}  // namespace vantry
