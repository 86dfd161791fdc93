#pragma once

#include <gtkmm.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vantry {

// A vertical list in its own scroll area that makes row widgets only for the rows in view
// (a Gtk::ListView), so a list that grows with the project costs its visible rows. Rows are
// Row widgets, made empty and then bound to an index of the caller's data, again whenever
// they scroll into view.
template <typename Row>
class LazyList : public Gtk::ScrolledWindow {
  public:
    using Bind = std::function<void(Row& row, std::size_t index)>;

    explicit LazyList(Bind bind) : bind_(std::move(bind)) {
        auto factory = Gtk::SignalListItemFactory::create();
        factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
            item->set_activatable(false);
            item->set_selectable(false);
            item->set_child(*Gtk::make_managed<Row>());
        });
        factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
            auto* row = dynamic_cast<Row*>(item->get_child());
            if (!row || item->get_position() >= count_) return;
            bound_[row] = item->get_position();
            bind_(*row, item->get_position());
        });
        factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
            bound_.erase(dynamic_cast<Row*>(item->get_child()));
        });
        list_.set_factory(factory);
        list_.add_css_class("vantry-git-list");
        set_child(list_);
        set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        setCount(0);
    }

    // The rows go while the list is still whole: a window torn down later must not reach
    // the list's bindings through the factory.
    ~LazyList() override {
        list_.set_model({});
        list_.set_factory({});
    }
    LazyList(const LazyList&) = delete;
    LazyList& operator=(const LazyList&) = delete;

    // Shows count rows (indexes 0 to count - 1), all bound afresh.
    void setCount(std::size_t count) {
        count_ = count;
        bound_.clear();
        list_.set_model(
            Gtk::NoSelection::create(Gtk::StringList::create(std::vector<Glib::ustring>(count))));
    }
    std::size_t count() const { return count_; }

    // Binds the rows in view again, after the data they show changed.
    void rebindVisible() {
        for (const auto& [row, index] : bound_) bind_(*row, index);
    }
    // The rows in view by index, for tests.
    std::map<std::size_t, Row*> boundRows() const {
        std::map<std::size_t, Row*> rows;
        for (const auto& [row, index] : bound_) rows[index] = row;
        return rows;
    }

  private:
    Bind bind_;
    Gtk::ListView list_;
    std::size_t count_ = 0;
    std::map<Row*, std::size_t> bound_;
};

}  // namespace vantry
