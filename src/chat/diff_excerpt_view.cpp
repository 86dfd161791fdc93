/*
 * Draws the removed lines of a diff excerpt, then the added ones, each on a coloured band with its
 * "-" or "+", and below them an optional "... more changes" row. Setting an excerpt joins its
 * lines into one Pango layout, a paragraph for each, and drops the cached fit. Measuring and
 * drawing both go through the same fitting step, which cuts the text to a width and records where
 * each line lies, so the height asked for and the bands painted come from the same boxes.
 */
#include "chat/diff_excerpt_view.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "chat/changed_file_row.h"
#include "widgets/accessible_name.h"
#include "widgets/drawing.h"
#include "widgets/palette.h"
#include "widgets/widget_style.h"

namespace vantry {

namespace {

// Points: the lines' side padding, the marker's frame, the padding above and below a line
// and around "... more changes", and the monospaced size.
constexpr int sidePadding = 14;
constexpr int markerWidth = 16;
constexpr int linePadding = 2;
constexpr int morePadding = 4;
constexpr int fontSize = 10;

// The marker and band colours are used at drawing time; the text colour is put into the shared
// layout as an attribute when the excerpt is set.
struct Kind {
    Gdk::RGBA marker;
    Gdk::RGBA text;
    Gdk::RGBA band;
};

const Kind& removedKind() {
    static const Kind kind{Gdk::RGBA(0.8, 0.3, 0.3, 1.0), Gdk::RGBA(0.7, 0.25, 0.25, 1.0),
                           Gdk::RGBA(1.0, 0.9, 0.9, 1.0)};
    return kind;
}

const Kind& addedKind() {
    static const Kind kind{Gdk::RGBA(0.3, 0.6, 0.3, 1.0), Gdk::RGBA(0.2, 0.5, 0.2, 1.0),
                           Gdk::RGBA(0.9, 1.0, 0.9, 1.0)};
    return kind;
}

Glib::RefPtr<Pango::Layout> monospacedLayout(Gtk::Widget& widget, const Glib::ustring& text,
                                             Pango::Weight weight) {
    auto layout = widget.create_pango_layout(text);
    layout->set_font_description(Drawing::monospacedFont(fontSize, weight));
    return layout;
}

// A line of the excerpt is one paragraph of the shared layout: characters that would end a
// paragraph inside it are drawn as spaces.
std::string oneParagraph(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
        if (text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size() &&
            (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
            line += ' ';
            // With the loop's own step this passes all three bytes, so one separator becomes one
            // space.
            at += 2;
        } else {
            line += text[at] == '\r' ? ' ' : text[at];
        }
    }
    return line;
}

}  // namespace

DiffExcerptView::DiffExcerptView() : Glib::ObjectBase("VantryDiffExcerptView") {
    add_css_class("vantry-diff-excerpt");
    lines_ = monospacedLayout(*this, "", Pango::Weight::NORMAL);
    lines_->set_ellipsize(Pango::EllipsizeMode::END);
    lines_->set_spacing(2 * linePadding * PANGO_SCALE);
    minus_ = monospacedLayout(*this, "-", Pango::Weight::MEDIUM);
    plus_ = monospacedLayout(*this, "+", Pango::Weight::MEDIUM);
    more_ = monospacedLayout(*this, "... more changes", Pango::Weight::NORMAL);
}

DiffExcerptView::~DiffExcerptView() = default;

void DiffExcerptView::setExcerpt(const AddedAndRemovedLines& excerpt) {
    markers_.clear();
    texts_.clear();
    // The boundary between the two kinds: with 2 removed and 3 added lines, indexes 0 and 1 are
    // removed and 2 to 4 added. Fitting and drawing rely on this order.
    removedCount_ = excerpt.removed.size();
    for (const auto& line : excerpt.removed) {
        markers_.emplace_back("-");
        texts_.push_back(ChangedFileRow::excerptLineText(line));
    }
    for (const auto& line : excerpt.added) {
        markers_.emplace_back("+");
        texts_.push_back(ChangedFileRow::excerptLineText(line));
    }
    showsMore_ = ChangedFileRow::showsMoreChanges(excerpt);

    std::string joined;
    auto attributes = Pango::AttrList();
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        // The break goes between lines, not after the last, as a trailing one would give the
        // layout an extra empty line.
        if (i > 0) joined += '\n';
        // Pango counts attribute ranges in bytes, so both ends are taken from the joined string
        // after the text is cleaned. For "ab" and "cd" the ranges are 0 to 2 and 3 to 5.
        const auto start = static_cast<unsigned>(joined.size());
        joined += validText(oneParagraph(texts_[i])).raw();
        const Gdk::RGBA& colour = (i < removedCount_ ? removedKind() : addedKind()).text;
        auto foreground = Pango::Attribute::create_attr_foreground(
            static_cast<guint16>(colour.get_red_u()), static_cast<guint16>(colour.get_green_u()),
            static_cast<guint16>(colour.get_blue_u()));
        foreground.set_start_index(start);
        foreground.set_end_index(static_cast<unsigned>(joined.size()));
        attributes.insert(foreground);
    }
    lines_->set_text(joined);
    lines_->set_attributes(attributes);
    std::string spoken;
    for (std::size_t i = 0; i < texts_.size(); ++i)
        spoken += markers_[i] + " " + validText(texts_[i]).raw() + "\n";
    if (showsMore_) spoken += "... more changes";
    // Drawn text: a screen reader is given it as the excerpt's name.
    AccessibleName::set(*this, spoken);
    // No real width equals -1, so the next fit measures the new text even if the widget's width
    // stays the same.
    fittedWidth_ = -1;
    queue_resize();
}

// Runs from const methods and refreshes the cached boxes; a repeated call with the same width
// costs nothing.
void DiffExcerptView::fitTo(int width) const {
    if (width == fittedWidth_) return;
    fittedWidth_ = width;
    // A width of 300 leaves 300 - 28 - 16 = 256 pixels for text. The floor of 1 matters because
    // Pango takes a negative width as no limit, which would turn off the ellipsis.
    lines_->set_width(std::max(1, width - 2 * sidePadding - markerWidth) * PANGO_SCALE);
    boxes_.clear();
    // An empty layout still has one line, which would otherwise count as height.
    if (texts_.empty()) return;
    auto iter = lines_->get_iter();
    // Ellipsizing keeps each paragraph on one line, so box i belongs to text i.
    do {
        Pango::Rectangle ink, logical;
        iter.get_line_extents(ink, logical);
        boxes_.push_back({PANGO_PIXELS(logical.get_y()), PANGO_PIXELS(logical.get_height())});
    } while (iter.next_line());
}

int DiffExcerptView::linesHeight() const {
    if (boxes_.empty()) return 0;
    // The boxes exclude the padding above the first line and below the last, so both are added
    // here. Three lines of 13 pixels have their last top at 34, giving 34 + 13 + 4 = 51.
    return boxes_.back().top + boxes_.back().height + 2 * linePadding;
}

Gtk::SizeRequestMode DiffExcerptView::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void DiffExcerptView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                    int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    minimumBaseline = -1;
    naturalBaseline = -1;
    constexpr int narrowest = 2 * sidePadding + markerWidth + 1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // The lines are cut to the width given, so any width will do; asking for the natural
        // width never shapes the text again.
        minimum = natural = narrowest;
        return;
    }
    // GTK passes -1 when no width is known; the narrowest width, 45, stands in for it.
    fitTo(forSize < 0 ? narrowest : forSize);
    int moreHeight = 0;
    if (showsMore_) {
        int moreWidth = 0;
        more_->get_pixel_size(moreWidth, moreHeight);
        moreHeight += 2 * morePadding;
    }
    minimum = natural = linesHeight() + moreHeight;
}

void DiffExcerptView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int width = get_width();
    fitTo(width);
    auto* raw = snapshot->gobj();
    for (std::size_t i = 0; i < boxes_.size() && i < texts_.size(); ++i) {
        const Kind& kind = i < removedCount_ ? removedKind() : addedKind();
        const int top = boxes_[i].top;
        snapshot->append_color(kind.band,
                               Gdk::Rectangle(0, top, width, boxes_[i].height + 2 * linePadding));
        // The marker centred in its frame, on the line's own height.
        const auto& marker = i < removedCount_ ? minus_ : plus_;
        int markerW = 0, markerH = 0;
        marker->get_pixel_size(markerW, markerH);
        snapshot->save();
        // A marker 6 pixels wide starts at 14 + (16 - 6) / 2 = 19.
        Drawing::translate(raw, sidePadding + (markerWidth - markerW) / 2,
                           top + linePadding + (boxes_[i].height - markerH) / 2);
        snapshot->append_layout(marker, kind.marker);
        snapshot->restore();
    }
    snapshot->save();
    // The whole text moves down by one padding, which centres each line in its band, since the
    // bands start at the unshifted tops.
    Drawing::translate(raw, sidePadding + markerWidth, linePadding);
    // The colour given here is a fallback; the foreground attributes set for each line take
    // precedence, so removed lines keep their own.
    snapshot->append_layout(lines_, addedKind().text);
    snapshot->restore();
    if (showsMore_) {
        snapshot->save();
        Drawing::translate(raw, sidePadding, linesHeight() + morePadding);
        snapshot->append_layout(more_, Palette::textSecondary());
        snapshot->restore();
    }
}

}  // namespace vantry
