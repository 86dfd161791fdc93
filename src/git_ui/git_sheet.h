#pragma once

#include <gtkmm.h>

#include <functional>

#include "git_ui/sheet_alert.h"
#include "widgets/sheet_window.h"
#include "widgets/view_lifetime.h"

namespace vantry {

// A git sheet, built anew each time it is presented. It closes through its own buttons
// (dismiss), Escape or the window's close; each tells the presenter once, through
// onDismissed. Closing never cancels git work the sheet started: the work's completion,
// wrapped by lifetime(), finds the sheet gone and does nothing.
class GitSheet : public SheetWindow {
  public:
    ~GitSheet() override;
    GitSheet(const GitSheet&) = delete;
    GitSheet& operator=(const GitSheet&) = delete;

    void dismiss();
    void setOnDismissed(std::function<void()> onDismissed) {
        onDismissed_ = std::move(onDismissed);
    }

    // The sheet's alert, for tests.
    SheetAlert& alert() { return alert_; }

  protected:
    // A fixed size, or (resizable) a minimum and a first size.
    struct Size {
        int width;
        int height;
        bool resizable = false;
        int minimumWidth = 0;
        int minimumHeight = 0;
    };
    GitSheet(Gtk::Window* parent, const char* title, Size size);

    // The round close button of the sheets' headers; it dismisses the sheet.
    Gtk::Button* makeCloseButton();

    const ViewLifetime& lifetime() const { return lifetime_; }

  private:
    SheetAlert alert_;
    std::function<void()> onDismissed_;
    bool dismissed_ = false;
    // Last: goes first, so no completion reaches a half-destroyed sheet.
    ViewLifetime lifetime_;
};

}  // namespace vantry
