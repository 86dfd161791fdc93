#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantry {

// What the chat input row takes from a drop: local files, by path, or an image. A drag
// that lists a local file is taken as files (referred to where they lie). A list without
// a local file, as a browser gives for an image dragged out of a page (the image's web
// address), gives way to the image data the drag carries. Text alone is refused.
class ChatDropTarget {
  public:
    struct Handlers {
        std::function<void(bool targeted)> targeted;  // a drag entered or left the row
        std::function<void(const std::vector<std::string>& paths)> files;
        std::function<void(const Glib::RefPtr<Gdk::Texture>& image)> image;
    };

    // Attaches to the widget; detaches when this object goes.
    ChatDropTarget(Gtk::Widget& widget, Handlers handlers);
    ~ChatDropTarget();
    ChatDropTarget(const ChatDropTarget&) = delete;
    ChatDropTarget& operator=(const ChatDropTarget&) = delete;

    const Glib::RefPtr<Gtk::DropTargetAsync>& controller() const { return controller_; }

  private:
    bool dropped(const Glib::RefPtr<Gdk::Drop>& drop);
    void readFiles(const Glib::RefPtr<Gdk::Drop>& drop, bool imageOffered);
    void readImage(const Glib::RefPtr<Gdk::Drop>& drop);

    Gtk::Widget& widget_;
    Handlers handlers_;
    Glib::RefPtr<Gtk::DropTargetAsync> controller_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantry
