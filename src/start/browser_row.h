#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace vantry {

// One row of a browser sheet: a title, a one-line subtitle and a trailing symbol; the
// pointer over it lights it.
class BrowserRow : public Gtk::Button {
  public:
    struct Entry {
        std::string title;
        std::optional<std::string> subtitle;
        // A repository's description is cut at its end, a folder path in its middle so that
        // both its beginning and its end stay in sight.
        Pango::EllipsizeMode subtitleCut = Pango::EllipsizeMode::END;
        std::string iconName;
        int iconSize = 12;
        std::function<void()> activate;
    };

    explicit BrowserRow(Entry entry);

    std::string title() const { return title_.get_text(); }
    std::optional<std::string> subtitle() const;
    Pango::EllipsizeMode subtitleCut() const { return subtitle_.get_ellipsize(); }

  private:
    Gtk::Box content_;
    Gtk::Box texts_;
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Image icon_;
};

}  // namespace vantry
