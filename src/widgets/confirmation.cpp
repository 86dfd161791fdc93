/*
 * Builds a modal question whose buttons answer with their index in the caller's answers, and turns
 * the dialog's response back into such an index. The caller owns the dialog and passes its
 * response to answerOf.
 */
#include "widgets/confirmation.h"

#include "widgets/alert.h"
#include "widgets/widget_style.h"

namespace vantry::Confirmation {

std::unique_ptr<Gtk::MessageDialog> build(Gtk::Window* parent, const std::string& title,
                                          const std::optional<std::string>& message,
                                          const std::vector<Answer>& answers,
                                          const std::vector<std::string>& listed) {
    auto dialog = std::make_unique<Gtk::MessageDialog>(
        validText(title), false, Gtk::MessageType::OTHER, Gtk::ButtonsType::NONE, true);
    if (parent) dialog->set_transient_for(*parent);
    if (message) dialog->set_secondary_text(validText(*message));
    Gtk::Button* cancel = nullptr;
    for (std::size_t index = 0; index < answers.size(); ++index) {
        auto* button = dialog->add_button(answers[index].title, static_cast<int>(index));
        if (answers[index].destructive) button->add_css_class("destructive-action");
        if (index == 0) cancel = button;
    }
    std::vector<std::string> lines;
    for (const auto& line : listed) lines.push_back(validText(line));
    fitAlert(*dialog, parent, lines);
    // Response 0 belongs to the first button, so Return and the initial focus agree on it; with no
    // answers there is nothing to focus.
    if (cancel) {
        dialog->set_default_response(0);
        dialog->set_focus(*cancel);
    }
    return dialog;
}

// GTK's own codes are negative: closing the window gives -4, which becomes 0, while 2 stays 2.
std::size_t answerOf(int response) {
    return response >= 0 ? static_cast<std::size_t>(response) : 0;
}

}  // namespace vantry::Confirmation
