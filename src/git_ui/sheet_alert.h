#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantry {

// One alert at a time over a window, modal to it: a title, an optional message and its
// buttons, asked as every confirmation is (Confirmation: the first button, the cancel one,
// has the keyboard and answers Return and Escape). Answering it (or closing it) closes it
// and then runs the chosen button's action. Owned by the view that shows it, so it goes
// with that view.
class SheetAlert {
  public:
    struct Button {
        std::string title;
        std::function<void()> action{};  // none: the button only closes the alert
        bool destructive = false;
    };

    SheetAlert() = default;
    ~SheetAlert();
    SheetAlert(const SheetAlert&) = delete;
    SheetAlert& operator=(const SheetAlert&) = delete;

    // The first button is the cancel button (also Return, Escape and the window's close).
    // The listed lines (the files the message counts) show in a scrolling list below it.
    void show(Gtk::Window* parent, const std::string& title,
              const std::optional<std::string>& message, std::vector<Button> buttons,
              const std::vector<std::string>& listed = {});
    // An "OK" alert with no action.
    void showMessage(Gtk::Window* parent, const std::string& title, const std::string& message,
                     const std::vector<std::string>& listed = {});

    bool isOpen() const { return dialog_ != nullptr; }
    // The open alert, for tests.
    Gtk::MessageDialog* dialog() { return dialog_.get(); }
    // Answers the open alert with the button of that title, as a click would.
    void choose(const std::string& title);

  private:
    void answer(int response);

    std::unique_ptr<Gtk::MessageDialog> dialog_;
    std::vector<std::unique_ptr<Gtk::MessageDialog>> closed_;
    std::vector<Button> buttons_;
};

}  // namespace vantry
