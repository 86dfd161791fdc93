#pragma once

#include <gtkmm.h>

namespace vantry {

// Keeps the editing keys of a focused text field with that field. The window runs the
// application's shortcuts before the focused widget sees a key, so without this Control+Z
// typed in the chat input or the address bar would be "Undo Change" (a checkpoint restore
// that rewrites project files) instead of undoing the typing.
//
// While an editable text field has keyboard focus, Control+Z, Control+Shift+Z, Control+A,
// Control+C, Control+X and Control+V go to the field; everywhere else, and for every other
// shortcut, the window behaves as before.
class TextFieldKeys {
  public:
    // Attaches to the window; the guard goes with this object.
    explicit TextFieldKeys(Gtk::Window& window);
    ~TextFieldKeys();
    TextFieldKeys(const TextFieldKeys&) = delete;
    TextFieldKeys& operator=(const TextFieldKeys&) = delete;

    // Whether the key, with these modifiers, is one a text field keeps for itself.
    static bool isEditingKey(guint keyval, Gdk::ModifierType state);
    // Whether the widget takes typed text now (an editable entry or text view).
    static bool isEditableTextField(const Gtk::Widget& widget);

  private:
    void attach();
    void detach();
    bool keyPressed(guint keyval, Gdk::ModifierType state);

    Gtk::Window& window_;
    Glib::RefPtr<Gtk::EventControllerKey> controller_;
    sigc::connection realized_;
};

}  // namespace vantry
