/*
 * Builds a card with an error's summary, its foldable full text and buttons to fix, revert or
 * close. The buttons only call the functions handed to the constructor; the overlay neither clears
 * the error nor hides itself, so its owner does both. The error text and the folded flag are the
 * state behind the card, and refresh() derives the changing widgets from these two. Setting a new
 * error, toggling the details and hiding the overlay all end in refresh().
 */
#include "canvas/error_overlay.h"

#include "canvas/width_clamp.h"
#include "preview/error_overlay_rules.h"
#include "widgets/accessible_name.h"

namespace vantry {

namespace {

constexpr int cardMaxWidth = 500;
constexpr int cardMargin = 20;
constexpr int detailsMaxHeight = 150;

// Builds the icon and label for an action button. The widgets are managed, so each is released
// with the parent it is put into; the caller has to place the returned box in a container.
Gtk::Box* labelledContent(const char* iconName, const char* text) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    AccessibleName::hide(*icon);
    icon->set_from_icon_name(iconName);
    box->append(*icon);
    box->append(*Gtk::make_managed<Gtk::Label>(text));
    return box;
}

}  // namespace

ErrorOverlay::ErrorOverlay(std::function<void()> onFix, std::function<void()> onRevert,
                           std::function<void()> onDismiss)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      onFix_(std::move(onFix)),
      onRevert_(std::move(onRevert)),
      onDismiss_(std::move(onDismiss)) {
    add_css_class("vantry-error-backdrop");
    set_hexpand(true);
    set_vexpand(true);

    // Header: icon, title, close button.
    AccessibleName::hide(warningIcon_);
    warningIcon_.set_from_icon_name("dialog-warning-symbolic");
    warningIcon_.add_css_class("vantry-error-icon");
    title_.set_text("Build error");
    title_.add_css_class("vantry-error-title");
    // The spacer takes the free width of the header and so pushes the close button to the far end.
    headerSpacer_.set_hexpand(true);
    closeButton_.set_icon_name("window-close-symbolic");
    closeButton_.add_css_class("vantry-plain");
    closeButton_.add_css_class("vantry-error-close");
    closeButton_.set_tooltip_text("Close");
    AccessibleName::fromTooltip(closeButton_);
    closeButton_.signal_clicked().connect([this] {
        // An empty std::function throws when called, so each callback is tested first and a
        // missing one makes its button do nothing.
        if (onDismiss_) onDismiss_();
    });
    header_.append(warningIcon_);
    header_.append(title_);
    header_.append(headerSpacer_);
    header_.append(closeButton_);

    // The summary and the full text are shown as received, never as markup.
    summary_.add_css_class("vantry-error-summary");
    summary_.set_use_markup(false);
    summary_.set_wrap(true);
    // Breaks inside a word when it is too long for a line, as file paths in build errors can be;
    // otherwise such a word would force the card wider.
    summary_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    summary_.set_xalign(0);
    summary_.set_halign(Gtk::Align::START);

    detailsLabel_.set_text("Show Details");
    AccessibleName::hide(detailsIcon_);
    detailsIcon_.set_from_icon_name("pan-down-symbolic");
    detailsContent_.append(detailsLabel_);
    detailsContent_.append(detailsIcon_);
    detailsButton_.set_child(detailsContent_);
    AccessibleName::fromContent(detailsButton_);
    detailsButton_.add_css_class("vantry-plain");
    detailsButton_.add_css_class("vantry-error-details");
    detailsButton_.set_halign(Gtk::Align::START);
    detailsButton_.signal_clicked().connect(sigc::mem_fun(*this, &ErrorOverlay::toggleDetails));

    detailsText_.add_css_class("vantry-error-details-text");
    detailsText_.set_use_markup(false);
    detailsText_.set_wrap(true);
    detailsText_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    detailsText_.set_xalign(0);
    detailsText_.set_yalign(0);
    detailsText_.set_selectable(true);
    detailsArea_.add_css_class("vantry-error-details-area");
    // There is no horizontal scrolling, so the text wraps to the card's width. With its natural
    // height propagated, the area is as tall as a short text needs, and from 150 pixels on it
    // stops growing and scrolls.
    detailsArea_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    detailsArea_.set_overlay_scrolling(false);
    detailsArea_.set_propagate_natural_height(true);
    detailsArea_.set_max_content_height(detailsMaxHeight);
    detailsArea_.set_child(detailsText_);

    fixButton_.set_child(*labelledContent("document-edit-symbolic", "Fix It"));
    AccessibleName::fromContent(fixButton_);
    fixButton_.add_css_class("vantry-error-action");
    fixButton_.add_css_class("vantry-error-fix");
    fixButton_.signal_clicked().connect([this] {
        if (onFix_) onFix_();
    });
    revertButton_.set_child(*labelledContent("edit-undo-symbolic", "Revert Change"));
    AccessibleName::fromContent(revertButton_);
    revertButton_.add_css_class("vantry-error-action");
    revertButton_.add_css_class("vantry-error-revert");
    revertButton_.signal_clicked().connect([this] {
        if (onRevert_) onRevert_();
    });
    actions_.set_halign(Gtk::Align::START);
    actions_.append(fixButton_);
    actions_.append(revertButton_);

    card_.add_css_class("vantry-error-card");
    card_.append(header_);
    card_.append(summary_);
    card_.append(detailsButton_);
    card_.append(detailsArea_);
    card_.append(actions_);

    // The card sits at the bottom, centred, 20 in from the edges.
    clamp_ = std::make_unique<WidthClamp>(card_, cardMaxWidth);
    clamp_->set_halign(Gtk::Align::CENTER);
    clamp_->set_valign(Gtk::Align::END);
    clamp_->set_vexpand(true);
    clamp_->set_margin(cardMargin);
    append(*clamp_);

    // Leaving the screen folds the details again for the next time.
    signal_hide().connect([this] {
        showDetails_ = false;
        refresh();
    });
    // Sets the folded state once by hand, since no error or click has triggered a refresh yet.
    refresh();
}

ErrorOverlay::~ErrorOverlay() {
    // Detaches the clamp while the box is still whole, before the members are destroyed.
    if (clamp_) remove(*clamp_);
}

void ErrorOverlay::setError(const std::string& error) {
    // The canvas passes the error again on every update, so an unchanged text returns early and
    // leaves the labels alone. A new text keeps the folded flag as it is: details opened for one
    // error stay open for the next.
    if (error == error_) return;
    error_ = error;
    refresh();
}

void ErrorOverlay::toggleDetails() {
    showDetails_ = !showDetails_;
    refresh();
}

void ErrorOverlay::refresh() {
    summary_.set_text(errorSummaryLine(error_));
    // Two lines while folded; once unfolded the summary stays whole until the overlay goes,
    // even if a shorter text takes away the details button meanwhile.
    summary_.set_lines(showDetails_ ? -1 : 2);
    summary_.set_ellipsize(showDetails_ ? Pango::EllipsizeMode::NONE : Pango::EllipsizeMode::END);

    const bool hasDetails = errorHasDetails(error_);
    detailsButton_.set_visible(hasDetails);
    detailsLabel_.set_text(showDetails_ ? "Hide Details" : "Show Details");
    detailsIcon_.set_from_icon_name(showDetails_ ? "pan-up-symbolic" : "pan-down-symbolic");
    // Both conditions are needed because the flag outlives a text without details. If the details
    // are open and such a text arrives, the area disappears; a later text with details shows it
    // open again, unless the overlay was hidden in between.
    detailsArea_.set_visible(hasDetails && showDetails_);
    detailsText_.set_text(error_);
}

}  // namespace vantry
