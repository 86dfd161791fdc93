#include "widgets/keyboard_row.h"

#include <gtk/gtk.h>

namespace vantry {

namespace {

// The widget's own grab of the keyboard, where a box would pass it to a child.
gboolean grabSelf(GtkWidget* row) {
    return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->grab_focus(row);
}

gboolean focusRow(GtkWidget* row, GtkDirectionType direction) {
    // The class the row is made from moves the keyboard among its children.
    auto* children = GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(row)));
    if (gtk_widget_is_focus(row))
        return direction == GTK_DIR_TAB_FORWARD && children->focus(row, direction);
    if (gtk_widget_get_focus_child(row)) {
        if (children->focus(row, direction)) return TRUE;
        // Back from a control inside: to the row itself.
        return direction == GTK_DIR_TAB_BACKWARD && gtk_widget_grab_focus(row);
    }
    return gtk_widget_grab_focus(row);
}

}  // namespace

KeyboardRow::KeyboardRow() : Glib::ExtraClassInit(&KeyboardRow::classInit) {}

void KeyboardRow::classInit(void* widgetClass, void*) {
    auto* klass = static_cast<GtkWidgetClass*>(widgetClass);
    gtk_widget_class_set_accessible_role(klass, GTK_ACCESSIBLE_ROLE_LIST_ITEM);
    klass->grab_focus = grabSelf;
    klass->focus = focusRow;
}

}  // namespace vantry
