/*
 * Builds one dialog per alert, routes its response back to the button list and parks finished
 * dialogs instead of destroying them. A button's position in buttons_ is the link: show lists the
 * answers in that order, choose sends the index as the response, and answer turns a response back
 * into an index. Replaced and answered dialogs both end up in closed_, which grows until the alert
 * itself is destroyed.
 */
#include "git_ui/sheet_alert.h"

#include "widgets/confirmation.h"

namespace vantry {

SheetAlert::~SheetAlert() {
    if (dialog_) dialog_->hide();
}

void SheetAlert::show(Gtk::Window* parent, const std::string& title,
                      const std::optional<std::string>& message, std::vector<Button> buttons,
                      const std::vector<std::string>& listed) {
    if (dialog_) {
        dialog_->hide();
        closed_.push_back(std::move(dialog_));
    }
    buttons_ = std::move(buttons);
    std::vector<Confirmation::Answer> answers;
    for (const auto& button : buttons_) answers.push_back({button.title, button.destructive});
    dialog_ = Confirmation::build(parent, title, message, answers, listed);
    dialog_->signal_response().connect([this](int response) { answer(response); });
    dialog_->present();
}

void SheetAlert::showMessage(Gtk::Window* parent, const std::string& title,
                             const std::string& message, const std::vector<std::string>& listed) {
    show(parent, title, message, {Button{"OK"}}, listed);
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
    const std::size_t index = Confirmation::answerOf(response);
    // Copied out and run last, because the action may call show, which replaces both buttons_ and
    // dialog_.
    std::function<void()> action;
    if (index < buttons_.size()) action = buttons_[index].action;
    // The closed dialog stays until the alert goes: GTK may still reach a hidden dialog
    // from work it queued for it, and one destroyed that soon is reached freed.
    dialog_->hide();
    closed_.push_back(std::move(dialog_));
    if (action) action();
}

}  // namespace vantry
