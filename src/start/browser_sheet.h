#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "start/browser_row.h"
#include "widgets/sheet_window.h"

namespace vantry {

// The twin layout of the repository and recent-project browsers: a modal sheet over the
// window with a title and close button, a search field, and the matching entries (or a
// line saying there are none). Its close button asks its owner through signalDismiss, like
// Escape and the window's own close.
class BrowserSheet : public SheetWindow {
  public:
    struct Texts {
        std::string title;
        std::string placeholder;
        std::string emptyText;
    };

    ~BrowserSheet() override;

    std::string searchText() const { return search_.get_text(); }
    void setSearchText(const std::string& text) { search_.set_text(text); }

    // For tests.
    Gtk::Button& closeButton() { return closeButton_; }
    Gtk::Button& clearButton() { return clearButton_; }
    const std::vector<BrowserRow*>& rows() const { return rows_; }
    bool showsEmptyText() const { return empty_.get_visible(); }

  protected:
    BrowserSheet(Gtk::Window* parent, const Texts& texts);

    // Shows the list again; the subclass gives the entries that match the search.
    void refill();
    virtual std::vector<BrowserRow::Entry> entries() const = 0;

  private:
    Gtk::Box layout_;
    Gtk::Box header_;
    Gtk::Label title_;
    Gtk::Button closeButton_;
    Gtk::Box searchRow_;
    Gtk::Image searchIcon_;
    Gtk::Entry search_;
    Gtk::Button clearButton_;
    Gtk::Separator divider_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_;
    Gtk::Label empty_;
    std::vector<BrowserRow*> rows_;
};

}  // namespace vantry
