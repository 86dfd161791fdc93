/*
 * Lays out the row's widgets and connects its controllers once, then lets bind swap the file, the
 * selection and the callbacks under them. The signal handlers capture only the row and look up the
 * callbacks when they run, so they need no reconnecting after a bind. Hover, keyboard focus and
 * the bound file together decide whether the discard button shows; whichever of them changes,
 * showDiscardButton works the answer out anew from all three.
 */
#include "git_ui/file_list_row.h"

#include "git_rules/changed_file_rules.h"
#include "git_rules/path_text.h"
#include "git_ui/git_widgets.h"
#include "platform/shown_name.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// No text means no count to show: the label is hidden, and also emptied so that it doesn't keep
// the count of the file shown before.
void setCount(Gtk::Label& label, const std::optional<std::string>& text) {
    label.set_visible(text.has_value());
    label.set_text(text.value_or(""));
}

}  // namespace

FileListRow::FileListRow()
    : Glib::ObjectBase("VantryFileListRow"), Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    add_css_class("vantry-file-list-item");
    content_ = GitWidgets::row(10, {"vantry-file-list-row"});
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->add_css_class("vantry-git-dot");
    dot->add_css_class("vantry-file-list-dot");
    dot->set_valign(Gtk::Align::CENTER);
    dot_ = dot;
    badge_ = GitWidgets::text("", {"vantry-file-list-badge"});
    badge_->set_valign(Gtk::Align::CENTER);
    name_ = GitWidgets::text("", {"vantry-file-list-name"});
    folder_ = GitWidgets::text("", {"vantry-file-list-folder"});
    for (auto* label : {name_, folder_}) {
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_single_line_mode(true);
    }
    auto* names = GitWidgets::column(1);
    names->set_valign(Gtk::Align::CENTER);
    names->append(*name_);
    names->append(*folder_);
    auto* space = GitWidgets::flexibleSpace();
    // GTK passes a child's expand flag up to its parents, so a vertically expanding spacer would
    // make the whole row claim spare height in the list.
    space->set_vexpand(false);
    added_ = GitWidgets::text("", {"vantry-git-count", "vantry-git-added"});
    removed_ = GitWidgets::text("", {"vantry-git-count", "vantry-git-removed"});
    auto* counts = GitWidgets::row(3);
    counts->set_valign(Gtk::Align::CENTER);
    counts->append(*added_);
    counts->append(*removed_);
    discardButton_ = GitWidgets::plainButton(
        *GitWidgets::symbol("arrow.uturn.backward", 10, {"vantry-git-secondary"}),
        {"vantry-file-list-discard"});
    discardButton_->set_tooltip_text("Discard changes");
    discardButton_->set_valign(Gtk::Align::CENTER);
    discardButton_->set_visible(false);
    // The callback is checked because it is empty until the first bind, and a caller may bind
    // without one; calling an empty std::function throws.
    discardButton_->signal_clicked().connect([this] {
        if (onDiscard_) onDiscard_();
    });
    content_->append(*dot_);
    content_->append(*badge_);
    content_->append(*names);
    content_->append(*space);
    content_->append(*counts);
    content_->append(*discardButton_);
    append(*content_);
    divider_ = GitWidgets::divider(40);
    append(*divider_);

    // The whole row is the click target, its empty parts included; the discard button
    // claims its own clicks first.
    auto click = Gtk::GestureClick::create();
    // The explicit this is needed: inside this constructor the bare name click means the gesture
    // declared above, not the method.
    click->signal_released().connect([this](int, double, double) { this->click(); });
    content_->add_controller(click);
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovering(true); });
    motion->signal_leave().connect([this] { setHovering(false); });
    content_->add_controller(motion);
}

void FileListRow::bind(const ChangedFile& file, bool isSelected, bool isLastRow,
                       std::function<void()> onSelect, std::function<void()> onDiscard) {
    // The file is copied because showDiscardButton needs it later, when the pointer or the
    // keyboard moves without a new bind.
    file_ = file;
    isSelected_ = isSelected;
    onSelect_ = std::move(onSelect);
    onDiscard_ = std::move(onDiscard);

    // The dot keeps the colour class of the file bound before, so all the candidates are removed
    // before the new one is added. A further colour from statusDotColor would have to be added to
    // this list too.
    for (auto color : {SystemColor::red, SystemColor::green, SystemColor::orange, SystemColor::gray,
                       SystemColor::blue, SystemColor::purple})
        dot_->remove_css_class(GitWidgets::colorClass(color));
    dot_->add_css_class(GitWidgets::colorClass(ChangedFileRules::statusDotColor(file)));
    badge_->set_text(ChangedFileRules::badgeLabel(file));
    badge_->set_visible(true);
    GitWidgets::setBackground(*badge_, ChangedFileRules::badgeColor(file));
    name_->set_text(shownName(fileNameOf(file.path)));
    folder_->set_text(shownName(ChangedFileRules::detailText(file)));
    const auto counts = ChangedFileRules::countTexts(file);
    setCount(*added_, counts.added);
    setCount(*removed_, counts.removed);
    if (isSelected)
        content_->add_css_class("vantry-git-selected");
    else
        content_->remove_css_class("vantry-git-selected");
    divider_->set_visible(!isLastRow);
    // Comes after file_ is replaced, since the new file may not offer discarding. Hover and focus
    // are left as they were: a row bound again under a resting pointer gets no new enter event and
    // still shows its button.
    showDiscardButton();
}

void FileListRow::setHovering(bool hovering) {
    isHovering_ = hovering;
    showDiscardButton();
}

void FileListRow::setKeyboardFocus(bool focused) {
    hasKeyboardFocus_ = focused;
    showDiscardButton();
}

// Either hover or focus is enough, but the file must allow it. With both set, the pointer leaving
// keeps the button, as focus still holds; when the focus goes too, it hides.
void FileListRow::showDiscardButton() {
    discardButton_->set_visible((isHovering_ || hasKeyboardFocus_) &&
                                ChangedFileRules::offersDiscard(file_));
}

void FileListRow::click() {
    if (onSelect_) onSelect_();
}

}  // namespace vantry
