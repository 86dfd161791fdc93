#include "widgets/alert.h"

#include <algorithm>
#include <limits>

#include "platform/main_queue.h"
#include "widgets/accessible_name.h"

namespace vantry {

namespace {

// What the screen keeps for itself beyond a window (panels, the window manager's frame).
constexpr int screenMargin = 48;
// The least a bounded sentence or list keeps, so that a cramped window still shows some.
constexpr int leastScrolledHeight = 48;
// Room for what a measure made before the alert is shown cannot know (its final width).
constexpr int measureSlack = 16;
// A listed path wider than this wraps.
constexpr int listedLineChars = 70;
// A window lower than this (a toolbar's) cannot hold any alert: the screen bounds it then.
constexpr int smallestParentLimit = 320;
// The most a list of files takes, however tall the window: the alert stays an alert.
constexpr int listHeightCap = 320;

// The tallest the alert may be: its parent's height (or, over a window too low for any
// alert, a little more) and the screen's, less the screen's own room.
int heightLimit(Gtk::Window* parent) {
    int limit = std::numeric_limits<int>::max();
    auto display = parent ? parent->get_display() : Gdk::Display::get_default();
    if (parent) {
        int width = 0;
        int height = parent->get_height();
        if (height <= 0) parent->get_default_size(width, height);
        if (height > 0) limit = std::max(height, smallestParentLimit);
    }
    if (!display) return limit;
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (parent && parent->get_surface())
        monitor = display->get_monitor_at_surface(parent->get_surface());
    if (!monitor) {
        auto monitors = display->get_monitors();
        if (monitors && monitors->get_n_items() > 0)
            monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    }
    if (monitor) {
        Gdk::Rectangle geometry;
        monitor->get_geometry(geometry);
        if (geometry.get_height() > screenMargin)
            limit = std::min(limit, geometry.get_height() - screenMargin);
    }
    return limit;
}

// The dialog's own sentence label: the second label of its message area (the first is
// its title).
Gtk::Label* sentenceLabel(Gtk::Box& area) {
    int labels = 0;
    for (auto* child = area.get_first_child(); child; child = child->get_next_sibling())
        if (auto* label = dynamic_cast<Gtk::Label*>(child); label && ++labels == 2) return label;
    return nullptr;
}

Gtk::ScrolledWindow* makeScroller() {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_propagate_natural_width(true);
    return scroller;
}

// The sentence label moves into a scroller in its place; its texts stay the dialog's.
Gtk::ScrolledWindow* scrollSentence(Gtk::Box& area, Gtk::Label& label) {
    auto* scroller = makeScroller();
    g_object_ref(label.gobj());
    area.insert_child_after(*scroller, label);
    area.remove(label);
    scroller->set_child(label);
    g_object_unref(label.gobj());
    scroller->set_visible(label.get_visible());
    return scroller;
}

Gtk::ScrolledWindow* makeList(const std::vector<std::string>& listed) {
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    for (const auto& text : listed) {
        auto* line = Gtk::make_managed<Gtk::Label>(text);
        line->set_xalign(0);
        line->set_wrap(true);
        line->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        line->set_max_width_chars(listedLineChars);
        line->set_margin_start(6);
        line->set_margin_end(6);
        lines->append(*line);
    }
    auto* scroller = makeScroller();
    scroller->set_has_frame(true);
    scroller->set_max_content_height(listHeightCap);
    scroller->set_child(*lines);
    AccessibleName::set(*scroller, "Files");
    return scroller;
}

// The toolkit names a dialog's button by its label twice over ("OK OK"): by its text and by
// the label inside it.
void nameButtonsOnce(Gtk::Widget& widget) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button && !button->get_label().empty()) {
        std::string name;
        const std::string label = button->get_label();
        for (std::size_t at = 0; at < label.size(); ++at) {
            // "_OK" shows "OK": an underline marks the key that presses the button.
            if (button->get_use_underline() && label[at] == '_' && at + 1 < label.size()) ++at;
            name += label[at];
        }
        AccessibleName::labelledBy(*button, {});
        AccessibleName::set(*button, name);
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        nameButtonsOnce(*child);
}

// The widget's natural size along orientation, for the given size across (-1: any).
int natural(Gtk::Widget& widget, Gtk::Orientation orientation, int forSize = -1) {
    int minimum = 0;
    int size = 0;
    int ignored = 0;
    widget.measure(orientation, forSize, minimum, size, ignored, ignored);
    return size;
}

// Bounds the sentence and the list (when there is one) so that the whole dialog fits the
// limit: what is not theirs (title, buttons, margins) always shows, and they share the rest,
// the list taking what the sentence leaves.
void bound(Gtk::MessageDialog& dialog, Gtk::ScrolledWindow& sentence, Gtk::ScrolledWindow* list,
           int limit) {
    const int dialogWidth = natural(dialog, Gtk::Orientation::HORIZONTAL);
    const int total = natural(dialog, Gtk::Orientation::VERTICAL, dialogWidth);
    if (total <= limit) return;
    const int sentenceNatural =
        sentence.get_visible() ? natural(sentence, Gtk::Orientation::VERTICAL) : 0;
    const int listNatural = list ? natural(*list, Gtk::Orientation::VERTICAL) : 0;
    const int others = total - sentenceNatural - listNatural + measureSlack;
    const int room = std::max(limit - others, leastScrolledHeight * (list ? 2 : 1));
    int sentenceRoom =
        std::min(sentenceNatural, list ? std::max(room / 2, room - listNatural) : room);
    sentenceRoom = std::max(sentenceRoom, std::min(sentenceNatural, leastScrolledHeight));
    sentence.set_max_content_height(sentenceRoom);
    if (list)
        list->set_max_content_height(
            std::min(listHeightCap, std::max(room - sentenceRoom, leastScrolledHeight)));
}

}  // namespace

Gtk::MessageDialog& showAlert(Gtk::Window* parent, const Glib::ustring& title,
                              const Glib::ustring& detail, Gtk::MessageType type) {
    auto* dialog =
        Gtk::make_managed<Gtk::MessageDialog>(title, false, type, Gtk::ButtonsType::OK, true);
    if (parent) dialog->set_transient_for(*parent);
    dialog->set_secondary_text(detail);
    fitAlert(*dialog, parent);
    // OK has the keyboard (not the sentence, which can be selected), so Return and Space
    // answer as Escape does.
    dialog->set_default_response(Gtk::ResponseType::OK);
    if (auto* ok = dialog->get_widget_for_response(Gtk::ResponseType::OK)) dialog->set_focus(*ok);
    releaseWhenAnswered(*dialog);
    dialog->present();
    return *dialog;
}

void fitAlert(Gtk::MessageDialog& dialog, Gtk::Window* parent,
              const std::vector<std::string>& listed) {
    const std::string title = dialog.property_text().get_value();
    g_object_set(dialog.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT, nullptr);
    dialog.set_title(title);
    AccessibleName::set(dialog, title);

    nameButtonsOnce(dialog);

    auto* area = dialog.get_message_area();
    auto* label = area ? sentenceLabel(*area) : nullptr;
    if (!label) return;
    auto* sentence = scrollSentence(*area, *label);
    Gtk::ScrolledWindow* list = nullptr;
    if (!listed.empty()) {
        list = makeList(listed);
        area->append(*list);
    }
    bound(dialog, *sentence, list, heightLimit(parent));
}

void releaseWhenAnswered(Gtk::Dialog& dialog) {
    dialog.set_hide_on_close(true);
    dialog.signal_response().connect([dialog = &dialog](int) {
        // Not from inside its own handler: the dialog goes on the next turn of the loop.
        dialog->hide();
        MainQueue::post([dialog] { dialog->destroy(); });
    });
}

}  // namespace vantry
