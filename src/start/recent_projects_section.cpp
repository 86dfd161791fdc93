/*
 * Shows a header above a list of row buttons and turns their clicks into signals. show rebuilds
 * the rows from scratch on each call, while RecentProjectsLayout decides from the count alone how
 * many there are and whether "View all" appears.
 */
#include "start/recent_projects_section.h"

#include "platform/shown_name.h"
#include "start/open_options_view.h"
#include "start_logic/recent_projects_layout.h"
#include "widgets/accessible_name.h"

namespace vantry {

RecentProjectsSection::RecentProjectsSection()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      header_(Gtk::Orientation::HORIZONTAL),
      title_("Recent projects"),
      rowBox_(Gtk::Orientation::VERTICAL, 3) {
    title_.add_css_class("vantry-recents-title");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    header_.append(title_);
    viewAllButton_.add_css_class("vantry-plain");
    viewAllButton_.add_css_class("vantry-recents-view-all");
    viewAllButton_.signal_clicked().connect([this] { viewAll_.emit(); });
    header_.append(viewAllButton_);
    append(header_);
    append(rowBox_);
}

void RecentProjectsSection::show(const std::vector<RecentProject>& projects) {
    const auto layout = RecentProjectsLayout::forCount(projects.size());
    viewAllButton_.set_visible(layout.viewAllLabel.has_value());
    viewAllButton_.set_label(layout.viewAllLabel.value_or(""));

    while (auto* child = rowBox_.get_first_child()) rowBox_.remove(*child);
    // The old buttons are managed and go when removed from the box, so their pointers must be
    // dropped as well.
    rows_.clear();
    // Indexing is unchecked, so the layout's row count must not exceed the number of projects.
    for (std::size_t i = 0; i < layout.rowCount; ++i) {
        const RecentProject& project = projects[i];
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        // shownName affects only the label; a click reports the project's path as stored.
        auto* name = Gtk::make_managed<Gtk::Label>(shownName(project.name));
        name->add_css_class("vantry-recent-name");
        name->set_xalign(0);
        name->set_hexpand(true);
        OpenOptionsView::ellipsizedName(*name);
        content->append(*name);
        auto* arrow = Gtk::make_managed<Gtk::Image>();
        AccessibleName::hide(*arrow);
        arrow->set_from_icon_name("go-next-symbolic");
        arrow->add_css_class("vantry-recent-arrow");
        content->append(*arrow);

        auto* row = Gtk::make_managed<Gtk::Button>();
        row->set_child(*content);
        // The button has a box as its child instead of a label of its own, so its accessible name
        // is taken from that content.
        AccessibleName::fromContent(*row);
        row->add_css_class("vantry-plain");
        row->add_css_class("vantry-recent-row");
        // The path is copied into the handler because the list belongs to the caller and may
        // change or go while the row remains.
        row->signal_clicked().connect([this, path = project.path] { open_.emit(path); });
        rowBox_.append(*row);
        rows_.push_back(row);
    }
}

}  // namespace vantry
