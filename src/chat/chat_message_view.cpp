#include "chat/chat_message_view.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "widgets/accessible_name.h"
#include "widgets/drawing.h"
#include "widgets/palette.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

using MessageRole = ChatMessage::MessageRole;

// Points. The row's side insets, the free room beside a bubble (so that a long message never
// spans the whole row), the bubble's padding and corners, the gap above the tool line, and
// the tool line's inset, gear and gap.
constexpr int sideInset = 12;
constexpr int sideRoom = 40;
constexpr int bubblePaddingX = 12;
constexpr int bubblePaddingY = 8;
constexpr float bubbleRadius = 12;
constexpr int columnSpacing = 4;
constexpr int toolInset = 4;
constexpr int gearSize = 9;
constexpr int gearGap = 4;
constexpr int textSize = 13;
constexpr int toolSize = 10;

const Gdk::RGBA& toolColour() {
    static const Gdk::RGBA colour(0.0, 0.0, 0.0, 0.5);
    return colour;
}

Glib::RefPtr<Pango::Layout> makeLayout(Gtk::Widget& widget, int pixelSize) {
    auto layout = widget.create_pango_layout("");
    auto font = layout->get_context()->get_font_description();
    font.set_absolute_size(pixelSize * PANGO_SCALE);
    layout->set_font_description(font);
    return layout;
}

// The widest a bubble's text may run in a row of the width.
int textWidthFor(int rowWidth) {
    return std::max(1, rowWidth - 2 * sideInset - sideRoom - 2 * bubblePaddingX);
}

graphene_rect_t rectOf(const Gdk::Rectangle& box) {
    return GRAPHENE_RECT_INIT(static_cast<float>(box.get_x()), static_cast<float>(box.get_y()),
                              static_cast<float>(box.get_width()),
                              static_cast<float>(box.get_height()));
}

}  // namespace

ChatMessageView::Look ChatMessageView::lookOf(MessageRole role) {
    switch (role) {
        case MessageRole::user:
            return {Gdk::RGBA(1.0, 1.0, 1.0, 1.0), Palette::accent(), std::nullopt};
        case MessageRole::assistant:
            return {Palette::textPrimary(), Palette::white(), std::nullopt};
        case MessageRole::system:
            return {Palette::textSecondary(), Palette::background(), Palette::lightGray()};
    }
    return {Palette::textPrimary(), Palette::white(), std::nullopt};
}

ChatMessageView::ChatMessageView() : Glib::ObjectBase("VantryChatMessageView") {
    add_css_class("vantry-message-row");
    text_ = makeLayout(*this, textSize);
    text_->set_wrap(Pango::WrapMode::WORD_CHAR);
    tool_ = makeLayout(*this, toolSize);
    tool_->set_ellipsize(Pango::EllipsizeMode::END);
}

ChatMessageView::ChatMessageView(const ChatMessage& message) : ChatMessageView() {
    setMessage(message);
}

ChatMessageView::~ChatMessageView() = default;

void ChatMessageView::setMessage(const ChatMessage& message) {
    messageId_ = message.id;
    role_ = message.role;
    // Plain text, never markup: "<b>", "&", "_" and "%" all stay as they are.
    text_->set_text(validText(message.content));
    hasTool_ = message.toolName.has_value();
    tool_->set_text(hasTool_ ? validText(*message.toolName) : Glib::ustring());
    // Drawn text: a screen reader is given it as the row's name.
    AccessibleName::set(
        *this, hasTool_ ? text_->get_text() + "\n" + tool_->get_text() : text_->get_text());
    shapedWidth_ = -1;
    queue_resize();
}

Glib::ustring ChatMessageView::text() const { return text_->get_text(); }

std::optional<Glib::ustring> ChatMessageView::toolName() const {
    if (!hasTool_) return std::nullopt;
    return tool_->get_text();
}

void ChatMessageView::shapeFor(int rowWidth) const {
    if (rowWidth == shapedWidth_) return;
    shapedWidth_ = rowWidth;
    const int textWidth = textWidthFor(rowWidth);
    text_->set_width(textWidth * PANGO_SCALE);
    tool_->set_width(
        std::max(1, textWidth + 2 * bubblePaddingX - 2 * toolInset - gearSize - gearGap) *
        PANGO_SCALE);
}

ChatMessageView::Geometry ChatMessageView::geometryFor(int rowWidth) const {
    shapeFor(rowWidth);
    int textWidth = 0, textHeight = 0;
    text_->get_pixel_size(textWidth, textHeight);
    const int bubbleWidth = std::min(textWidth, textWidthFor(rowWidth)) + 2 * bubblePaddingX;
    const int bubbleHeight = textHeight + 2 * bubblePaddingY;
    int toolWidth = 0, toolHeight = 0;
    if (hasTool_) {
        int nameWidth = 0, nameHeight = 0;
        tool_->get_pixel_size(nameWidth, nameHeight);
        toolWidth = gearSize + gearGap + nameWidth;
        toolHeight = std::max(gearSize, nameHeight);
    }
    const int columnWidth = std::max(bubbleWidth, hasTool_ ? toolWidth + 2 * toolInset : 0);
    const int columnHeight = bubbleHeight + (hasTool_ ? columnSpacing + toolHeight : 0);
    // The user's column keeps to the right edge, the others' to the left; inside it the
    // bubble and the tool line keep to the same side.
    const bool trailing = role_ == MessageRole::user;
    const int columnX = trailing ? rowWidth - sideInset - columnWidth : sideInset;
    const int columnRight = columnX + columnWidth;
    Geometry geometry;
    geometry.column = Gdk::Rectangle(columnX, 0, columnWidth, columnHeight);
    geometry.bubble = Gdk::Rectangle(trailing ? columnRight - bubbleWidth : columnX, 0, bubbleWidth,
                                     bubbleHeight);
    if (hasTool_) {
        geometry.tool =
            Gdk::Rectangle(trailing ? columnRight - toolInset - toolWidth : columnX + toolInset,
                           bubbleHeight + columnSpacing, toolWidth, toolHeight);
    }
    return geometry;
}

int ChatMessageView::heightFor(int rowWidth) const {
    return geometryFor(rowWidth).column.get_height();
}

Gdk::Rectangle ChatMessageView::bubbleBounds() const { return geometryFor(get_width()).bubble; }

Gdk::Rectangle ChatMessageView::columnBounds() const { return geometryFor(get_width()).column; }

Gtk::SizeRequestMode ChatMessageView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void ChatMessageView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                    int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    minimumBaseline = -1;
    naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Any width from the insets and the free room on: the text wraps to what is left.
        // The natural width is the same, so that asking for it never shapes the text again.
        minimum = natural = 2 * sideInset + sideRoom + 2 * bubblePaddingX + 1;
        return;
    }
    const int width = forSize < 0 ? 2 * sideInset + sideRoom + 2 * bubblePaddingX + 1 : forSize;
    minimum = natural = heightFor(width);
}

void ChatMessageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const Geometry geometry = geometryFor(get_width());
    const Look look = lookOf(role_);
    auto* raw = snapshot->gobj();

    const graphene_rect_t bubble = rectOf(geometry.bubble);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bubble, bubbleRadius);
    gtk_snapshot_push_rounded_clip(raw, &rounded);
    gtk_snapshot_append_color(raw, look.fill.gobj(), &bubble);
    gtk_snapshot_pop(raw);
    if (look.border) {
        const float widths[4] = {1, 1, 1, 1};
        const GdkRGBA colours[4] = {*look.border->gobj(), *look.border->gobj(),
                                    *look.border->gobj(), *look.border->gobj()};
        gtk_snapshot_append_border(raw, &rounded, widths, colours);
    }

    snapshot->save();
    Drawing::translate(raw, geometry.bubble.get_x() + bubblePaddingX,
                       geometry.bubble.get_y() + bubblePaddingY);
    snapshot->append_layout(text_, look.text);
    snapshot->restore();

    if (!hasTool_) return;
    const int toolX = geometry.tool.get_x();
    const int toolY = geometry.tool.get_y();
    const int toolHeight = geometry.tool.get_height();
    auto theme = Gtk::IconTheme::get_for_display(get_display());
    if (auto gear = theme->lookup_icon("emblem-system-symbolic", gearSize, get_scale_factor(),
                                       Gtk::TextDirection::NONE)) {
        snapshot->save();
        Drawing::translate(raw, toolX, toolY + (toolHeight - gearSize) / 2);
        const GdkRGBA colours[4] = {*toolColour().gobj(), *toolColour().gobj(),
                                    *toolColour().gobj(), *toolColour().gobj()};
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(gear->gobj()), raw,
                                                 gearSize, gearSize, colours, 4);
        snapshot->restore();
    }
    int nameWidth = 0, nameHeight = 0;
    tool_->get_pixel_size(nameWidth, nameHeight);
    snapshot->save();
    Drawing::translate(raw, toolX + gearSize + gearGap, toolY + (toolHeight - nameHeight) / 2);
    snapshot->append_layout(tool_, toolColour());
    snapshot->restore();
}

}  // namespace vantry
