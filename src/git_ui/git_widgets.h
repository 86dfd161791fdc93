#pragma once

#include <gtkmm.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "git_rules/git_colors.h"

namespace vantry {

// The small pieces the git views are built from. Colours and sizes come from the style
// sheet's git classes (resources/vantry.css); data-chosen colours from applyWidgetStyle.
namespace GitWidgets {

// A label showing the text as it is (no markup, no mnemonics), made valid UTF-8.
Gtk::Label* text(const std::string& text, std::initializer_list<const char*> cssClasses = {});
// The icon the theme draws for a design symbol ("arrow.down"), at the pixel size.
Gtk::Image* symbol(std::string_view name, int pixelSize,
                   std::initializer_list<const char*> cssClasses = {});
// A plain button: no bezel, its content alone draws it. It is announced by the labels of
// its content, or by its tooltip when the content is an icon.
Gtk::Button* plainButton(Gtk::Widget& content, std::initializer_list<const char*> cssClasses = {});
// An empty widget that takes the room left in its box.
Gtk::Widget* flexibleSpace();
// A horizontal rule, its leading end indented.
Gtk::Widget* divider(int leadingIndent = 0);
Gtk::Box* row(int spacing, std::initializer_list<const char*> cssClasses = {});
Gtk::Box* column(int spacing, std::initializer_list<const char*> cssClasses = {});

// The CSS class of a platform colour ("vantry-git-red"), for the rules that colour by it.
const char* colorClass(SystemColor color);
Gdk::RGBA rgba(const SrgbColor& color);
// Fills the widget with a colour chosen by data (a file type's badge).
void setBackground(Gtk::Widget& widget, const SrgbColor& color);

}  // namespace GitWidgets

}  // namespace vantry
