/*
 * Builds the frame shared by the browsers and keeps its list in step with the search field. Each
 * change of the search text, typed, set by code or cleared, runs the same handler, which calls
 * refill(), which asks the subclass for entries() and makes one row for each. The constructor does
 * not fill the list, so a subclass calls refill() itself once it can answer.
 */
#include "start/browser_sheet.h"

#include "widgets/accessible_name.h"

namespace vantry {

// entries() is pure virtual and the subclass does not exist yet while this runs, so refill() must
// not be called directly from here. Until the first refill the list holds only the empty text.
BrowserSheet::BrowserSheet(Gtk::Window* parent, const Texts& texts)
    : SheetWindow(parent, texts.title),
      layout_(Gtk::Orientation::VERTICAL, 0),
      header_(Gtk::Orientation::HORIZONTAL),
      title_(texts.title),
      searchRow_(Gtk::Orientation::HORIZONTAL, 8),
      list_(Gtk::Orientation::VERTICAL, 1),
      empty_(texts.emptyText) {
    set_default_size(420, 500);

    title_.add_css_class("vantry-sheet-title");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    header_.append(title_);
    closeButton_.set_icon_name("window-close-symbolic");
    closeButton_.add_css_class("vantry-plain");
    closeButton_.add_css_class("vantry-sheet-close");
    AccessibleName::set(closeButton_, "Close");
    closeButton_.signal_clicked().connect([this] { signalDismiss().emit(); });
    header_.append(closeButton_);
    header_.add_css_class("vantry-sheet-header");
    layout_.append(header_);

    AccessibleName::hide(searchIcon_);
    searchIcon_.set_from_icon_name("system-search-symbolic");
    searchRow_.append(searchIcon_);
    search_.set_placeholder_text(texts.placeholder);
    AccessibleName::set(search_, texts.placeholder);
    search_.set_hexpand(true);
    search_.signal_changed().connect([this] {
        clearButton_.set_visible(!search_.get_text().empty());
        refill();
    });
    searchRow_.append(search_);
    clearButton_.set_icon_name("edit-clear-symbolic");
    clearButton_.add_css_class("vantry-plain");
    clearButton_.set_visible(false);
    AccessibleName::set(clearButton_, "Clear search");
    // Emptying the field triggers the change handler above, which hides this button and refills
    // the list.
    clearButton_.signal_clicked().connect([this] { search_.set_text(""); });
    searchRow_.append(clearButton_);
    searchRow_.add_css_class("vantry-sheet-search");
    layout_.append(searchRow_);

    layout_.append(divider_);

    empty_.add_css_class("vantry-sheet-empty");
    list_.append(empty_);
    list_.add_css_class("vantry-sheet-list");
    scroller_.set_child(list_);
    // Without sideways scrolling the rows have to fit the width, which their wrapping titles and
    // cut subtitles allow.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    layout_.append(scroller_);
    set_child(layout_);
    // The keyboard starts in the search field.
    set_focus(search_);
}

BrowserSheet::~BrowserSheet() = default;

// Replaces all rows. They are managed and only the list holds them, so removing them destroys
// them, and pointers taken from rows() earlier are no longer valid.
void BrowserSheet::refill() {
    for (auto* row : rows_) list_.remove(*row);
    rows_.clear();
    const auto found = entries();
    empty_.set_visible(found.empty());
    // The entry is a copy because the result is const; the copy is then moved into its row.
    for (auto entry : found) {
        auto* row = Gtk::make_managed<BrowserRow>(std::move(entry));
        list_.append(*row);
        rows_.push_back(row);
    }
}

}  // namespace vantry
