#include "git_ui/sheet_alert.h"

#include "chat/widget_style.h"

namespace vantry {

SheetAlert::~SheetAlert() {
    if (dialog_) dialog_->hide();
}

void SheetAlert::show(Gtk::Window* parent, const std::string& title,
                      const std::optional<std::string>& message, std::vector<Button> buttons) {
    if (dialog_) {
        dialog_->hide();
        closed_.push_back(std::move(dialog_));
    }
    buttons_ = std::move(buttons);
    dialog_ = std::make_unique<Gtk::MessageDialog>(validText(title), false, Gtk::MessageType::OTHER,
                                                   Gtk::ButtonsType::NONE, true);
    if (parent) dialog_->set_transient_for(*parent);
    if (message) dialog_->set_secondary_text(validText(*message));
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        auto* button = dialog_->add_button(buttons_[index].title, static_cast<int>(index));
        if (buttons_[index].destructive) button->add_css_class("destructive-action");
    }
    if (buttons_.size() > 1) dialog_->set_default_response(static_cast<int>(buttons_.size() - 1));
    dialog_->signal_response().connect([this](int response) { answer(response); });
    dialog_->present();
}

void SheetAlert::showMessage(Gtk::Window* parent, const std::string& title,
                             const std::string& message) {
    show(parent, title, message, {Button{"OK"}});
}

void SheetAlert::choose(const std::string& title) {
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        if (buttons_[index].title == title && dialog_) {
            dialog_->response(static_cast<int>(index));
            return;
        }
    }
}

void SheetAlert::answer(int response) {
    // Escape and the close button answer with a negative response: the cancel button's.
    const std::size_t index = response >= 0 ? static_cast<std::size_t>(response) : 0;
    std::function<void()> action;
    if (index < buttons_.size()) action = buttons_[index].action;
    // The closed dialog stays until the alert goes: GTK may still reach a hidden dialog
    // from work it queued for it, and one destroyed that soon is reached freed.
    dialog_->hide();
    closed_.push_back(std::move(dialog_));
    if (action) action();
}

}  // namespace vantry
