#include "widgets/text_field_keys.h"

#include <gdk/gdkkeysyms.h>

namespace vantry {

TextFieldKeys::TextFieldKeys(Gtk::Window& window) : window_(window) {
    // The window adds its application-shortcut controller when it joins the application;
    // a capture controller added after that one runs ahead of it, so the guard is attached
    // once the window is realized (and again should it be realized anew).
    realized_ = window_.signal_realize().connect(sigc::mem_fun(*this, &TextFieldKeys::attach));
    if (window_.get_realized()) attach();
}

TextFieldKeys::~TextFieldKeys() {
    realized_.disconnect();
    detach();
}

bool TextFieldKeys::isEditingKey(guint keyval, Gdk::ModifierType state) {
    const auto chord = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                                Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK |
                                Gdk::ModifierType::META_MASK);
    const auto control = Gdk::ModifierType::CONTROL_MASK;
    const auto controlShift = control | Gdk::ModifierType::SHIFT_MASK;
    switch (gdk_keyval_to_lower(keyval)) {
        case GDK_KEY_z:
            return chord == control || chord == controlShift;  // undo, redo
        case GDK_KEY_a:
        case GDK_KEY_c:
        case GDK_KEY_x:
        case GDK_KEY_v:
            return chord == control;
        default:
            return false;
    }
}

bool TextFieldKeys::isEditableTextField(const Gtk::Widget& widget) {
    auto* raw = const_cast<GtkWidget*>(widget.gobj());
    if (GTK_IS_EDITABLE(raw)) return gtk_editable_get_editable(GTK_EDITABLE(raw));
    if (GTK_IS_TEXT_VIEW(raw)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(raw));
    return false;
}

void TextFieldKeys::attach() {
    detach();
    controller_ = Gtk::EventControllerKey::create();
    controller_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    controller_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); },
        false);
    window_.add_controller(controller_);
}

void TextFieldKeys::detach() {
    // A window destroyed before this goes has taken its controllers with it.
    if (controller_ && window_.gobj()) window_.remove_controller(controller_);
    controller_.reset();
}

bool TextFieldKeys::keyPressed(guint keyval, Gdk::ModifierType state) {
    if (!isEditingKey(keyval, state)) return false;
    auto* focus = window_.get_focus();
    if (!focus || !isEditableTextField(*focus)) return false;
    // The field's own key handling runs now; whether or not it did anything with the key
    // (a masked field keeps no undo history), the key goes no further.
    controller_->forward(*focus);
    return true;
}

}  // namespace vantry
