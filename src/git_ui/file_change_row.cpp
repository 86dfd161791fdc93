/*
 * Builds the row's widgets once in the constructor and refills the same widgets on every bind, so
 * no widget is created while a list reuses its rows. The file's status goes through
 * IncomingChangeRules, which gives the symbol, the label and one colour shared by both; the path
 * is split into the name and the folder. Since a row may have shown another change before, bind
 * also undoes what that change set: colour classes, the row's tint and the visibility of the
 * optional parts.
 */
#include "git_ui/file_change_row.h"

#include "git_rules/incoming_change_rules.h"
#include "git_rules/path_text.h"
#include "git_rules/symbol_icons.h"
#include "git_ui/git_widgets.h"
#include "platform/shown_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// The colours setColor clears before it sets one. A colour that a status style can have must be
// listed here, or its class would stay on the widget after the next bind.
constexpr SystemColor statusColors[] = {SystemColor::green, SystemColor::blue, SystemColor::red,
                                        SystemColor::purple};

// CSS classes add up, so the old colour is removed first: a row going from green to red would
// otherwise carry both classes, and the stylesheet would decide which one shows.
void setColor(Gtk::Widget& widget, SystemColor color) {
    for (auto other : statusColors) widget.remove_css_class(GitWidgets::colorClass(other));
    widget.add_css_class(GitWidgets::colorClass(color));
}

}  // namespace

FileChangeRow::FileChangeRow()
    : Glib::ObjectBase("VantryFileChangeRow"), Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    content_ = GitWidgets::row(12, {"vantry-incoming-row"});
    icon_ = GitWidgets::symbol("pencil.circle.fill", 14);
    icon_->set_size_request(20, -1);
    icon_->set_valign(Gtk::Align::CENTER);
    name_ = GitWidgets::text("", {"vantry-incoming-file-name"});
    name_->set_ellipsize(Pango::EllipsizeMode::END);
    name_->set_single_line_mode(true);
    // Kept as a box while it is filled, since badge_ is a plain widget pointer and has no append.
    auto* badge = GitWidgets::row(3, {"vantry-local-change-badge", "vantry-git-orange"});
    badge->append(*GitWidgets::symbol("exclamationmark.triangle.fill", 8));
    badge->append(*GitWidgets::text("You changed this"));
    badge->set_valign(Gtk::Align::CENTER);
    badge_ = badge;
    auto* nameLine = GitWidgets::row(6);
    nameLine->append(*name_);
    nameLine->append(*badge_);
    folder_ = GitWidgets::text("", {"vantry-incoming-detail"});
    folder_->set_xalign(0);
    folder_->set_ellipsize(Pango::EllipsizeMode::END);
    folder_->set_single_line_mode(true);
    auto* texts = GitWidgets::column(2);
    texts->set_valign(Gtk::Align::CENTER);
    texts->set_hexpand(true);
    texts->append(*nameLine);
    texts->append(*folder_);
    status_ = GitWidgets::text("", {"vantry-incoming-status"});
    status_->set_valign(Gtk::Align::CENTER);
    content_->append(*icon_);
    content_->append(*texts);
    content_->append(*status_);
    append(*content_);
    divider_ = GitWidgets::divider(44);
    append(*divider_);
}

void FileChangeRow::bind(const IncomingFileChange& file, bool isLastRow) {
    const auto style = IncomingChangeRules::statusStyle(file.status);
    icon_->set_from_icon_name(SymbolIcons::iconName(style.symbol));
    setColor(*icon_, style.color);
    name_->set_text(shownName(fileNameOf(file.path)));
    // A path without a folder part hides the label, so that the name is centred alone in the row
    // and not above an empty second line.
    const std::string folder = folderOf(file.path);
    folder_->set_text(shownName(folder));
    folder_->set_visible(!folder.empty());
    status_->set_text(std::string(style.label));
    setColor(*status_, style.color);
    badge_->set_visible(file.hasLocalChanges);
    if (file.hasLocalChanges)
        content_->add_css_class("vantry-local-change");
    else
        content_->remove_css_class("vantry-local-change");
    divider_->set_visible(!isLastRow);
}

}  // namespace vantry
