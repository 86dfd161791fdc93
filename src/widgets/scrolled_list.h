#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>

#include "widgets/accessible_name.h"
#include "widgets/virtual_list.h"
#include "widgets/widget_style.h"

namespace vantry {

// A scrolled window around a VirtualList, the list that makes row widgets only for the rows
// in view, so a list that grows with the project costs its visible rows. Rows are Row
// widgets, made empty and then bound to an index of the caller's data, again whenever they
// scroll into view.
//
// A list whose rows are acted on takes the keyboard (setKeyboardRows; its rows are
// KeyboardRows): it is then one stop of Tab, on its current row, and the arrow keys move
// from row to row. Its rows are announced by the texts they show; a row that wants to know
// when the keyboard is in it has setKeyboardFocus(bool).
template <typename Row>
class ScrolledList : public Gtk::ScrolledWindow {
  public:
    using Bind = std::function<void(Row& row, std::size_t index)>;

    explicit ScrolledList(Bind bind)
        : bind_(std::move(bind)),
          list_({.make = [this](int) -> Gtk::Widget* { return makeRow(); },
                 .bind = [this](Gtk::Widget& row,
                                std::size_t index) { bindRow(static_cast<Row&>(row), index); }}) {
        list_.add_css_class("vantry-git-list");
        list_.property_accessible_role() = Gtk::Accessible::Role::LIST;
        set_child(list_);
        set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        startWithOverlayScrollBars(*this);
    }
    // The list is a member, destroyed before the scrolled window it sits in: it leaves the
    // window first. A managed list goes when its object is finalized, which has left
    // the window already.
    ~ScrolledList() override {
        if (gobj()) unset_child();
    }
    ScrolledList(const ScrolledList&) = delete;
    ScrolledList& operator=(const ScrolledList&) = delete;

    // Shows count rows (indexes 0 to count - 1), all bound afresh.
    void setCount(std::size_t count) { list_.setCount(count); }
    std::size_t count() const { return list_.count(); }

    // Binds the rows in view again, after the data they show changed.
    void rebindVisible() { list_.rowsChanged(0, list_.count()); }

    // What a screen reader calls the list.
    void setAccessibleName(const std::string& name) { AccessibleName::set(list_, name); }
    // The rows take the keyboard; onFocused hears which row it moved into. Before the list
    // is shown.
    void setKeyboardRows(std::function<void(std::size_t index)> onFocused) {
        keyboardRows_ = true;
        onFocused_ = std::move(onFocused);
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [this](guint key, guint, Gdk::ModifierType state) {
                if ((state & Gtk::Accelerator::get_default_mod_mask()) != Gdk::ModifierType(0))
                    return false;
                if (key == GDK_KEY_Up || key == GDK_KEY_KP_Up) return moveFocus(-1);
                if (key == GDK_KEY_Down || key == GDK_KEY_KP_Down) return moveFocus(1);
                return false;
            },
            false);
        list_.add_controller(keys);
    }
    // The row that Tab brings the keyboard to (the owner's selected row).
    void setCurrentRow(std::size_t index) {
        current_ = index;
        markTabStop();
    }
    std::size_t currentRow() const { return current_; }
    // The rows in view by index, for tests.
    std::map<std::size_t, Row*> boundRows() const {
        std::map<std::size_t, Row*> rows;
        for (const auto& [index, row] : list_.boundRows()) rows[index] = static_cast<Row*>(row);
        return rows;
    }
    VirtualList& list() { return list_; }

  private:
    Row* makeRow() {
        auto* row = Gtk::make_managed<Row>();
        if (!keyboardRows_) return row;
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this, row] {
            if constexpr (requires { row->setKeyboardFocus(true); }) row->setKeyboardFocus(true);
            const auto index = indexOf(*row);
            if (!index) return;
            setCurrentRow(*index);
            if (onFocused_) onFocused_(*index);
        });
        focus->signal_leave().connect([row] {
            if constexpr (requires { row->setKeyboardFocus(false); }) row->setKeyboardFocus(false);
        });
        row->add_controller(focus);
        return row;
    }

    void bindRow(Row& row, std::size_t index) {
        bind_(row, index);
        if (!keyboardRows_) return;
        AccessibleName::set(row, AccessibleName::shownText(row));
        row.set_focusable(index == current_);
    }

    std::optional<std::size_t> indexOf(const Gtk::Widget& row) const {
        for (const auto& [index, widget] : list_.boundRows())
            if (widget == &row) return index;
        return std::nullopt;
    }

    // Only the current row is a stop of Tab: the list is one stop, not one per row.
    void markTabStop() {
        for (const auto& [index, widget] : list_.boundRows())
            widget->set_focusable(index == current_);
    }

    // Moves the keyboard to the row above (-1) or below (1) the one that has it.
    bool moveFocus(int step) {
        auto* root = list_.get_root();
        auto* focus = root ? root->get_focus() : nullptr;
        std::optional<std::size_t> from;
        for (const auto& [index, widget] : list_.boundRows())
            if (focus && (focus == widget || focus->is_ancestor(*widget))) from = index;
        if (!from) return false;
        if ((step < 0 && *from == 0) || (step > 0 && *from + 1 >= list_.count())) return true;
        const std::size_t to = step < 0 ? *from - 1 : *from + 1;
        // The rows next to the one in view always have a widget (the list keeps a margin).
        auto* next = list_.rowAt(to);
        if (!next) return true;
        setCurrentRow(to);
        next->grab_focus();
        return true;
    }

    Bind bind_;
    bool keyboardRows_ = false;
    std::function<void(std::size_t)> onFocused_;
    std::size_t current_ = 0;
    VirtualList list_;
};

}  // namespace vantry
