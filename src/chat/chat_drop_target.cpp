/*
 * Takes file and image drops on a widget and passes them to the handlers as local paths or a
 * texture. A drop is first checked for what it offers, then read asynchronously: the file list
 * comes first, and the image is read when there is no file list or when the list yields no local
 * path. Each accepted drop must be finished exactly once, on whichever branch its reading ends,
 * and a read may end after this object is gone, so the callbacks test alive_ before they touch
 * members.
 */
#include "chat/chat_drop_target.h"

#include "chat/dropped_file_list.h"

namespace vantry {

namespace {

// The two kinds the row takes, with every data format they can be read from (a drag from
// another program names formats such as text/uri-list and image/png, not types).
Glib::RefPtr<Gdk::ContentFormats> acceptedFormats() {
    GdkContentFormats* types =
        gdk_content_formats_union(gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST),
                                  gdk_content_formats_new_for_gtype(GDK_TYPE_TEXTURE));
    return Glib::wrap(gdk_content_formats_union_deserialize_mime_types(types));
}

// Whether the drop can be read as the type, directly or from one of its data formats.
bool offers(const Glib::RefPtr<Gdk::Drop>& drop, GType type) {
    // The union call consumes the reference it is given, so an extra one is taken to leave the
    // drop's own formats intact. The result is a new reference, released below.
    GdkContentFormats* formats = gdk_content_formats_union_deserialize_gtypes(
        gdk_content_formats_ref(drop->get_formats()->gobj()));
    const bool found = gdk_content_formats_contain_gtype(formats, type);
    gdk_content_formats_unref(formats);
    return found;
}

}  // namespace

ChatDropTarget::ChatDropTarget(Gtk::Widget& widget, Handlers handlers)
    : widget_(widget), handlers_(std::move(handlers)) {
    controller_ = Gtk::DropTargetAsync::create(acceptedFormats(), Gdk::DragAction::COPY);
    controller_->signal_drag_enter().connect(
        [this](const Glib::RefPtr<Gdk::Drop>&, double, double) {
            if (handlers_.targeted) handlers_.targeted(true);
            return Gdk::DragAction::COPY;
        },
        false);
    controller_->signal_drag_leave().connect([this](const Glib::RefPtr<Gdk::Drop>&) {
        if (handlers_.targeted) handlers_.targeted(false);
    });
    controller_->signal_drop().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop, double, double) { return dropped(drop); },
        false);
    widget_.add_controller(controller_);
}

// With the controller removed, its signals no longer reach the lambdas, which hold this.
ChatDropTarget::~ChatDropTarget() { widget_.remove_controller(controller_); }

bool ChatDropTarget::dropped(const Glib::RefPtr<Gdk::Drop>& drop) {
    if (handlers_.targeted) handlers_.targeted(false);
    const bool files = offers(drop, GDK_TYPE_FILE_LIST);
    const bool image = offers(drop, GDK_TYPE_TEXTURE);
    if (files)
        readFiles(drop, image);
    else if (image)
        readImage(drop);
    // True promises that the drop will be finished later, which the read callbacks do. With
    // neither kind on offer nothing is read and the drop is refused.
    return files || image;
}

void ChatDropTarget::readFiles(const Glib::RefPtr<Gdk::Drop>& drop, bool imageOffered) {
    // The callback holds its own reference to the drop, so it outlives this call until the read is
    // done.
    drop->read_value_async(
        GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT,
        [this, drop, imageOffered,
         alive = std::weak_ptr<bool>(alive_)](Glib::RefPtr<Gio::AsyncResult>& result) {
            std::vector<std::string> paths;
            try {
                paths = localPathsOfDroppedFiles(drop->read_value_finish(result).gobj());
            } catch (const Glib::Error&) {
                // Unreadable: as a list without local files.
            }
            if (alive.expired()) {
                drop->finish(Gdk::DragAction(0));
            } else if (!paths.empty()) {
                if (handlers_.files) handlers_.files(paths);
                drop->finish(Gdk::DragAction::COPY);
            } else if (imageOffered) {
                // The drop is not finished here: it has to stay open for the second read, and
                // readImage finishes it.
                readImage(drop);
            } else {
                drop->finish(Gdk::DragAction(0));
            }
        });
}

void ChatDropTarget::readImage(const Glib::RefPtr<Gdk::Drop>& drop) {
    drop->read_value_async(
        GDK_TYPE_TEXTURE, G_PRIORITY_DEFAULT,
        [this, drop, alive = std::weak_ptr<bool>(alive_)](Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::RefPtr<Gdk::Texture> image;
            try {
                const auto value = drop->read_value_finish(result);
                if (G_VALUE_HOLDS(value.gobj(), GDK_TYPE_TEXTURE)) {
                    auto* texture = static_cast<GdkTexture*>(g_value_get_object(value.gobj()));
                    // The value keeps its own reference and drops it when it goes out of scope, so
                    // the wrapper takes another one.
                    if (texture) image = Glib::wrap(texture, true);
                }
            } catch (const Glib::Error&) {
                // An image that cannot be read adds nothing.
            }
            // alive is tested first because handlers_ belongs to this object.
            if (!alive.expired() && image && handlers_.image) handlers_.image(image);
            // Finished even when the target is gone or the read failed, then with no action, so
            // that the drag's source is told the outcome.
            drop->finish(image && !alive.expired() ? Gdk::DragAction::COPY : Gdk::DragAction(0));
        });
}

}  // namespace vantry
