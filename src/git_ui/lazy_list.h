#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>

#include "chat/virtual_list.h"

namespace vantry {

// A vertical list in its own scroll area that makes row widgets only for the rows in view
// (a VirtualList), so a list that grows with the project costs its visible rows. Rows are
// Row widgets, made empty and then bound to an index of the caller's data, again whenever
// they scroll into view.
template <typename Row>
class LazyList : public Gtk::ScrolledWindow {
  public:
    using Bind = std::function<void(Row& row, std::size_t index)>;

    explicit LazyList(Bind bind)
        : bind_(std::move(bind)),
          list_({.make = [](int) -> Gtk::Widget* { return Gtk::make_managed<Row>(); },
                 .bind = [this](Gtk::Widget& row,
                                std::size_t index) { bind_(static_cast<Row&>(row), index); }}) {
        list_.add_css_class("vantry-git-list");
        set_child(list_);
        set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    }
    LazyList(const LazyList&) = delete;
    LazyList& operator=(const LazyList&) = delete;

    // Shows count rows (indexes 0 to count - 1), all bound afresh.
    void setCount(std::size_t count) { list_.setCount(count); }
    std::size_t count() const { return list_.count(); }

    // Binds the rows in view again, after the data they show changed.
    void rebindVisible() { list_.rowsChanged(0, list_.count()); }
    // The rows in view by index, for tests.
    std::map<std::size_t, Row*> boundRows() const {
        std::map<std::size_t, Row*> rows;
        for (const auto& [index, row] : list_.boundRows()) rows[index] = static_cast<Row*>(row);
        return rows;
    }
    VirtualList& list() { return list_; }

  private:
    Bind bind_;
    VirtualList list_;
};

}  // namespace vantry
