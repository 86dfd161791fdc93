#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace vantry {

// What a screen reader announces for a control. The toolkit names a button made with a
// text label by that text; every other control (a button drawn by an icon or by a box of
// its own widgets, a field, a list and its rows) is named here, where its kind is built,
// or it is announced by its class name ("gtkmm__GtkButton", "GtkImage").
namespace AccessibleName {

// A fixed name.
void set(Gtk::Widget& widget, const std::string& name);
// Named by the text of these labels, following them as they change.
void labelledBy(Gtk::Widget& widget, const std::vector<Gtk::Widget*>& labels);
// Told after the name: what a row shows besides it (a tooltip is told there otherwise).
void describe(Gtk::Widget& widget, const std::string& description);
// A container that only lays out its children: announced as a group with no name of its
// own (the toolkit would say its class name). Before the widget is shown.
void asGroup(Gtk::Widget& widget);
// Left out of what a screen reader reads: an image or a spinner that only decorates, whose
// meaning a text beside it or its control's name already says.
void hide(Gtk::Widget& widget);
// An icon-only control: named by its tooltip, now and whenever the tooltip changes.
void fromTooltip(Gtk::Widget& widget);
// A control drawn by widgets of its own: named by the labels among them (its icons say
// nothing), or by its tooltip when they hold no text.
void fromContent(Gtk::Widget& control);
// The texts of the labels that are shown inside the widget, in order, blanks collapsed.
std::string shownText(Gtk::Widget& widget);
// Gives a check box the accessible action toggleAction, which a screen reader's user can
// do: the toolkit offers a check box none of its own.
inline constexpr const char* toggleAction = "checkbox.toggle";
void offerToggle(Gtk::CheckButton& box);

}  // namespace AccessibleName

}  // namespace vantry
