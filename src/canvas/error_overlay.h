#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

namespace vantry {

// The card laid over the preview while there is an error: a "Build error" header with a
// close button, one summary line, the full text on request (long texts only), and "Fix It"
// and "Revert Change". It only shows the text and reports clicks; its owner decides when it
// is shown and what the actions do. Its details switch starts folded each time it is shown.
class ErrorOverlay : public Gtk::Box {
  public:
    ErrorOverlay(std::function<void()> onFix, std::function<void()> onRevert,
                 std::function<void()> onDismiss);
    ~ErrorOverlay() override;

    void setError(const std::string& error);
    const std::string& error() const { return error_; }
    bool showDetails() const { return showDetails_; }

    // For tests.
    const Gtk::Label& summaryLabel() const { return summary_; }
    Gtk::Button& detailsButton() { return detailsButton_; }
    const Gtk::Label& detailsButtonLabel() const { return detailsLabel_; }
    const Gtk::Image& detailsButtonIcon() const { return detailsIcon_; }
    const Gtk::Widget& detailsArea() const { return detailsArea_; }
    const Gtk::Label& detailsText() const { return detailsText_; }
    Gtk::Button& fixButton() { return fixButton_; }
    Gtk::Button& revertButton() { return revertButton_; }
    Gtk::Button& closeButton() { return closeButton_; }

  private:
    void toggleDetails();
    void refresh();

    std::function<void()> onFix_;
    std::function<void()> onRevert_;
    std::function<void()> onDismiss_;
    std::string error_;
    bool showDetails_ = false;

    Gtk::Box card_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image warningIcon_;
    Gtk::Label title_;
    Gtk::Box headerSpacer_;
    Gtk::Button closeButton_;
    Gtk::Label summary_;
    Gtk::Button detailsButton_;
    Gtk::Box detailsContent_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Label detailsLabel_;
    Gtk::Image detailsIcon_;
    Gtk::ScrolledWindow detailsArea_;
    Gtk::Label detailsText_;
    Gtk::Box actions_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button fixButton_;
    Gtk::Button revertButton_;
    // Holds the card, no wider than its limit; declared last so it lets go of the card
    // before the card goes.
    std::unique_ptr<Gtk::Widget> clamp_;
};

}  // namespace vantry
