/*
 * Sets the names, descriptions, roles and states that assistive technology reads from GTK widgets,
 * through the toolkit's C interface. A name is either a label property, from a fixed text or the
 * tooltip, or a labelled-by relation to label widgets; the relation wins, so fromTooltip clears it
 * first. fromContent picks between relation and tooltip by walking the widget tree, and shownText
 * uses the same walk to read text out.
 */
#include "widgets/accessible_name.h"

namespace vantry::AccessibleName {

namespace {

GtkAccessible* accessible(Gtk::Widget& widget) { return GTK_ACCESSIBLE(widget.gobj()); }

// The labels within the widget, in order; only those shown when shownOnly.
void collectLabels(Gtk::Widget& widget, std::vector<Gtk::Widget*>& labels, bool shownOnly) {
    // Looks at the widget's own flag and leaves out its whole subtree, so a hidden box hides the
    // labels in it.
    if (shownOnly && !widget.get_visible()) return;
    // Only Gtk::Label objects enter the list, which is what lets shownText cast them back without
    // a check.
    if (dynamic_cast<Gtk::Label*>(&widget)) {
        labels.push_back(&widget);
        return;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        collectLabels(*child, labels, shownOnly);
}

// The toolkit takes a relation's widgets as one list, which it keeps.
void relate(Gtk::Widget& widget, GtkAccessibleRelation relation,
            const std::vector<Gtk::Widget*>& labels) {
    // An empty list clears the relation, so labelledBy with no labels lets a name set by text
    // count again.
    if (labels.empty()) {
        gtk_accessible_reset_relation(accessible(widget), relation);
        return;
    }
    GList* list = nullptr;
    for (auto* label : labels) list = g_list_append(list, label->gobj());
    GValue value = G_VALUE_INIT;
    gtk_accessible_relation_init_value(relation, &value);
    g_value_set_pointer(&value, list);
    gtk_accessible_update_relation_value(accessible(widget), 1, &relation, &value);
    // Unsetting a pointer value frees nothing it points to, so the list stays whole for the
    // toolkit.
    g_value_unset(&value);
}

void nameFromTooltip(Gtk::Widget& widget) {
    const Glib::ustring tooltip = widget.get_tooltip_text();
    if (tooltip.empty())
        gtk_accessible_reset_property(accessible(widget), GTK_ACCESSIBLE_PROPERTY_LABEL);
    else
        set(widget, tooltip);
}

void appendText(std::string& text, const Glib::ustring& more) {
    // Starts true for an empty text, which drops leading blanks. "Save" with "  all\n files" added
    // becomes "Save all files". Going by bytes is enough, as no byte of a multi-byte UTF-8
    // character equals an ASCII blank.
    bool blank = text.empty() || text.back() == ' ';
    for (const char c : more.raw()) {
        const bool isBlank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (isBlank && blank) continue;
        text += isBlank ? ' ' : c;
        blank = isBlank;
    }
}

}  // namespace

void set(Gtk::Widget& widget, const std::string& name) {
    // The -1 ends the variable argument list.
    gtk_accessible_update_property(accessible(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(),
                                   -1);
}

void asGroup(Gtk::Widget& widget) {
    g_object_set(widget.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
}

void hide(Gtk::Widget& widget) {
    gtk_accessible_update_state(accessible(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void labelledBy(Gtk::Widget& widget, const std::vector<Gtk::Widget*>& labels) {
    relate(widget, GTK_ACCESSIBLE_RELATION_LABELLED_BY, labels);
}

void describe(Gtk::Widget& widget, const std::string& description) {
    gtk_accessible_update_property(accessible(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   description.c_str(), -1);
}

void fromTooltip(Gtk::Widget& widget) {
    // A name given by labels would win over the tooltip.
    gtk_accessible_reset_relation(accessible(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    // The signal reports only later changes, so the present tooltip is applied here.
    nameFromTooltip(widget);
    widget.property_tooltip_text().signal_changed().connect([&widget] { nameFromTooltip(widget); });
}

void fromContent(Gtk::Widget& control) {
    std::vector<Gtk::Widget*> labels;
    // Hidden labels are taken too, so one shown later already belongs to the name; labels added
    // after this call do not.
    for (auto* child = control.get_first_child(); child; child = child->get_next_sibling())
        collectLabels(*child, labels, false);
    if (labels.empty())
        fromTooltip(control);
    else
        labelledBy(control, labels);
}

std::string shownText(Gtk::Widget& widget) {
    std::vector<Gtk::Widget*> labels;
    collectLabels(widget, labels, true);
    std::string text;
    for (auto* shown : labels) {
        auto* label = static_cast<Gtk::Label*>(shown);
        // An empty label would otherwise leave a separator with nothing after it.
        if (label->get_text().empty()) continue;
        // "Fast" and "On" give "Fast, On", but "Total: " and "5" give "Total: 5", since the text
        // already ends in a blank.
        if (!text.empty() && text.back() != ' ') text += ", ";
        appendText(text, label->get_text());
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void offerToggle(Gtk::CheckButton& box) {
    auto group = Gio::SimpleActionGroup::create();
    // The group name "checkbox" and this action name together must spell toggleAction,
    // "checkbox.toggle".
    group->add_action("toggle", [&box] { box.set_active(!box.get_active()); });
    box.insert_action_group("checkbox", group);
}

}  // namespace vantry::AccessibleName
