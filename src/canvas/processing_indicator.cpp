/*
 * Lays out a spinner beside a wrapping label that takes its text literally, and ties the spinner's
 * start and stop to the box being mapped and unmapped.
 */
#include "canvas/processing_indicator.h"

#include "widgets/accessible_name.h"
namespace vantry {

ProcessingIndicator::ProcessingIndicator(const std::string& message)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    add_css_class("vantry-processing-indicator");
    AccessibleName::hide(spinner_);
    spinner_.set_valign(Gtk::Align::CENTER);
    // The spinner turns only while the badge is on screen.
    signal_map().connect([this] { spinner_.start(); });
    signal_unmap().connect([this] { spinner_.stop(); });
    label_.set_valign(Gtk::Align::CENTER);
    label_.set_use_markup(false);
    label_.set_wrap(true);
    label_.set_text(message);
    append(spinner_);
    append(label_);
}

void ProcessingIndicator::setMessage(const std::string& message) {
    // Setting text the label already holds is skipped, so repeated calls cost no new layout.
    if (label_.get_text().raw() != message) label_.set_text(message);
}

}  // namespace vantry
