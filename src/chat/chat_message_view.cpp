#include "chat/chat_message_view.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Bytes. A piece of the text holds whole lines up to about this much; and about this much
// text is shaped in one step (at once for a text no longer than it).
constexpr std::size_t pieceBytes = 2048;
constexpr std::size_t stepBytes = 16 * 1024;
// A text of no more pieces keeps every piece's layout; a longer one keeps only those near
// the view, so that its memory does not grow with it.
constexpr std::size_t keptPieces = 8;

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

// Whether a cut before the character at `at` would split what a reader sees as one
// character (an accent from its letter, the parts of an emoji).
bool splitsCharacter(const char* at) {
    const gunichar next = g_utf8_get_char(at);
    const gunichar previous = g_utf8_get_char(g_utf8_prev_char(at));
    return g_unichar_ismark(next) || next == 0x200D || previous == 0x200D ||
           (next >= 0xFE00 && next <= 0xFE0F) || (next >= 0x1F3FB && next <= 0x1F3FF) ||
           (next >= 0xE0020 && next <= 0xE007F);
}

// Where a line longer than a piece is cut, in (begin, end): after the last space of the
// piece's last quarter, or else at the last boundary between characters before the limit.
std::size_t cutPoint(const char* text, std::size_t begin, std::size_t end) {
    std::size_t limit = std::min(end, begin + pieceBytes);
    for (std::size_t at = limit; at > begin + pieceBytes * 3 / 4; --at) {
        if (text[at - 1] == ' ') return at;
    }
    while (limit > begin + 1 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
    std::size_t cut = limit;
    while (cut > begin + 1 && splitsCharacter(text + cut)) {
        cut = static_cast<std::size_t>(g_utf8_prev_char(text + cut) - text);
    }
    return cut > begin ? cut : limit;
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
    tool_ = makeLayout(*this, toolSize);
    tool_->set_ellipsize(Pango::EllipsizeMode::END);
    // A row taken out of the view stops preparing its text, and goes on when shown again.
    signal_map().connect([this] { keepPreparing(); });
}

ChatMessageView::ChatMessageView(const ChatMessage& message) : ChatMessageView() {
    setMessage(message);
}

ChatMessageView::~ChatMessageView() { preparing_.disconnect(); }

void ChatMessageView::setMessage(const ChatMessage& message) {
    preparing_.disconnect();
    messageId_ = message.id;
    role_ = message.role;
    // Plain text, never markup: "<b>", "&", "_" and "%" all stay as they are.
    text_ = validText(message.content);
    hasTool_ = message.toolName.has_value();
    tool_->set_text(hasTool_ ? validText(*message.toolName) : Glib::ustring());
    // Drawn text: a screen reader is given it as the row's name.
    AccessibleName::set(*this, hasTool_ ? text_ + "\n" + tool_->get_text() : text_);

    // The pieces: whole lines while they fit, a longer line alone and cut. The line feed
    // (with a carriage return before it) between two pieces belongs to neither: each piece
    // starts a line of its own.
    pieces_.clear();
    const char* data = text_.data();
    const std::size_t size = text_.bytes();
    const auto add = [&](std::size_t begin, std::size_t end) {
        Piece piece;
        piece.begin = begin;
        piece.end = end;
        pieces_.push_back(std::move(piece));
    };
    bool open = false;  // whether the last piece takes the next line when it fits
    for (std::size_t begin = 0;;) {
        const void* feed = std::memchr(data + begin, '\n', size - begin);
        const std::size_t next =
            feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : size;
        std::size_t end = feed ? next - 1 : size;
        if (feed && end > begin && data[end - 1] == '\r') --end;
        if (end - begin > pieceBytes) {
            std::size_t from = begin;
            while (end - from > pieceBytes) {
                const std::size_t cut = cutPoint(data, from, end);
                add(from, cut);
                from = cut;
            }
            add(from, end);
            open = false;
        } else if (open && end - pieces_.back().begin <= pieceBytes) {
            pieces_.back().end = end;
            ++pieces_.back().lines;
        } else {
            add(begin, end);
            open = true;
        }
        if (!feed) break;
        begin = next;
    }

    shapedWidth_ = -1;
    shapedPieces_ = 0;
    viewTop_ = viewBottom_ = 0;
    drewPart_ = false;
    drawnPieces_ = 0;
    queue_resize();
}

std::vector<Glib::RefPtr<Pango::Layout>> ChatMessageView::textLayouts() const {
    std::vector<Glib::RefPtr<Pango::Layout>> layouts;
    for (const auto& piece : pieces_) {
        if (piece.layout) layouts.push_back(piece.layout);
    }
    return layouts;
}

bool ChatMessageView::isTextPrepared() const {
    return shapedWidth_ >= 0 && shapedPieces_ == pieces_.size();
}

std::optional<Glib::ustring> ChatMessageView::toolName() const {
    if (!hasTool_) return std::nullopt;
    return tool_->get_text();
}

void ChatMessageView::viewMoved() {
    if (drewPart_) queue_draw();
}

Glib::RefPtr<Pango::Layout> ChatMessageView::layoutOf(const Piece& piece) const {
    auto layout = makeLayout(const_cast<ChatMessageView&>(*this), textSize);
    layout->set_wrap(Pango::WrapMode::WORD_CHAR);
    layout->set_width(textWidth_ * PANGO_SCALE);
    pango_layout_set_text(layout->gobj(), text_.data() + piece.begin,
                          static_cast<int>(piece.end - piece.begin));
    return layout;
}

void ChatMessageView::measurePiece(Piece& piece) const {
    if (piece.layout)
        piece.layout->set_width(textWidth_ * PANGO_SCALE);
    else
        piece.layout = layoutOf(piece);
    piece.layout->get_pixel_size(piece.width, piece.height);
    piece.shapedFor = textWidth_;
    ++shapedPieces_;
    shapedLines_ += piece.lines;
    shapedHeight_ += piece.height;
    widest_ = std::max(widest_, piece.width);
}

void ChatMessageView::shapeFor(int rowWidth) const {
    if (rowWidth == shapedWidth_) return;
    shapedWidth_ = rowWidth;
    textWidth_ = textWidthFor(rowWidth);
    tool_->set_width(
        std::max(1, textWidth_ + 2 * bubblePaddingX - 2 * toolInset - gearSize - gearGap) *
        PANGO_SCALE);
    for (auto& piece : pieces_) piece.shapedFor = -1;
    shapedPieces_ = 0;
    shapedLines_ = 0;
    shapedHeight_ = 0;
    widest_ = 0;
    nextInOrder_ = 0;
    prepare(stepBytes);
    keepPreparing();
}

void ChatMessageView::prepare(std::size_t bytes) const {
    std::size_t done = 0;
    const auto shape = [&](Piece& piece, bool keep) {
        measurePiece(piece);
        done += piece.end - piece.begin + 1;
        if (!keep && pieces_.size() > keptPieces) piece.layout.reset();
    };
    // What is in view first: a text scrolled to its end shows its end first.
    if (viewBottom_ > viewTop_) {
        int top = 0;
        for (auto& piece : pieces_) {
            if (top >= viewBottom_ || done >= bytes) break;
            const int height = heightOf(piece);
            if (top + height > viewTop_ && piece.shapedFor != textWidth_) shape(piece, true);
            top += heightOf(piece);
        }
    }
    for (; nextInOrder_ < pieces_.size() && done < bytes; ++nextInOrder_) {
        auto& piece = pieces_[nextInOrder_];
        if (piece.shapedFor != textWidth_) shape(piece, false);
    }
}

void ChatMessageView::keepPreparing() const {
    if (isTextPrepared() || !get_mapped() || preparing_.connected()) return;
    // Below the toolkit's layout and drawing: each step is followed by a frame.
    preparing_ = Glib::signal_idle().connect(
        sigc::mem_fun(const_cast<ChatMessageView&>(*this), &ChatMessageView::prepareStep),
        Glib::PRIORITY_DEFAULT_IDLE);
}

bool ChatMessageView::prepareStep() {
    if (!get_mapped() || shapedWidth_ < 0) return false;
    prepare(stepBytes);
    queue_resize();
    queue_draw();
    return !isTextPrepared();
}

int ChatMessageView::heightOf(const Piece& piece) const {
    if (piece.shapedFor == textWidth_) return piece.height;
    if (shapedLines_ == 0) return 0;
    // Rounded up: a view at the text's end stays there when the pieces above turn out a
    // little shorter (the list keeps the view within its content), where it would be left
    // behind by pieces that turn out taller.
    return static_cast<int>(
        std::ceil(static_cast<double>(piece.lines) * static_cast<double>(shapedHeight_) /
                  static_cast<double>(shapedLines_)));
}

int ChatMessageView::textHeight() const {
    if (shapedPieces_ == pieces_.size()) return static_cast<int>(shapedHeight_);
    std::int64_t height = 0;
    for (const auto& piece : pieces_) height += heightOf(piece);
    return static_cast<int>(std::min<std::int64_t>(height, G_MAXINT / 2));
}

std::pair<int, int> ChatMessageView::visibleRows() const {
    const int height = get_height();
    auto* parent = get_parent();
    double x = 0, y = 0;
    if (!parent ||
        !gtk_widget_translate_coordinates(const_cast<GtkWidget*>(gobj()),
                                          const_cast<GtkWidget*>(parent->gobj()), 0, 0, &x, &y)) {
        return {0, height};
    }
    const int top = static_cast<int>(std::floor(-y));
    return {std::max(0, top), std::min(height, top + parent->get_height() + 1)};
}

ChatMessageView::Geometry ChatMessageView::geometryFor(int rowWidth) const {
    shapeFor(rowWidth);
    const int textHeightNow = textHeight();
    const int bubbleWidth = std::min(widest_, textWidthFor(rowWidth)) + 2 * bubblePaddingX;
    const int bubbleHeight = textHeightNow + 2 * bubblePaddingY;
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

    // Only the pieces in view are drawn; those far from it give up their layouts.
    const int textX = geometry.bubble.get_x() + bubblePaddingX;
    const int textY = geometry.bubble.get_y() + bubblePaddingY;
    const auto [visibleTop, visibleBottom] = visibleRows();
    viewTop_ = visibleTop - textY;
    viewBottom_ = visibleBottom - textY;
    const int reach = viewBottom_ - viewTop_;
    drewPart_ = false;
    drawnPieces_ = 0;
    int top = 0;
    for (auto& piece : pieces_) {
        const int height = heightOf(piece);
        const bool inView = top + height > viewTop_ && top < viewBottom_;
        if (!inView) drewPart_ = true;
        if (inView && piece.shapedFor == textWidth_) {
            if (!piece.layout) piece.layout = layoutOf(piece);
            snapshot->save();
            Drawing::translate(raw, textX, textY + top);
            snapshot->append_layout(piece.layout, look.text);
            snapshot->restore();
            ++drawnPieces_;
        } else if (pieces_.size() > keptPieces && piece.layout &&
                   (top + height <= viewTop_ - reach || top >= viewBottom_ + reach)) {
            piece.layout.reset();
        }
        top += height;
    }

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
