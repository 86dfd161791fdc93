/*
 * Draws one line of a diff by hand, from four Pango layouts: old number, new number, prefix and
 * text. bind() copies the line's data, fills the layouts and stores the resulting height and text
 * width. GTK then asks measure_vfunc() for the size, which answers from those stored values, and
 * snapshot_vfunc() paints the layouts at fixed columns. widthFor() uses the same text font and
 * margins, so its estimate matches the measured rows.
 */
#include "git_ui/diff_line_row.h"

#include <algorithm>
#include <cmath>

#include "git_rules/diff_line_style.h"
#include "git_rules/diff_listing.h"
#include "git_rules/git_colors.h"
#include "git_ui/git_widgets.h"
#include "widgets/accessible_name.h"
#include "widgets/drawing.h"

namespace vantry {

namespace {

// The font is made on the first call and then shared by all rows, as are the two below.
const Pango::FontDescription& numberFont() {
    static const auto font = Drawing::monospacedFont(10);
    return font;
}
const Pango::FontDescription& prefixFont() {
    static const auto font = Drawing::monospacedFont(11, Pango::Weight::MEDIUM);
    return font;
}
const Pango::FontDescription& textFont() {
    static const auto font = Drawing::monospacedFont(11);
    return font;
}

Glib::RefPtr<Pango::Layout> layoutIn(Gtk::Widget& widget, const Pango::FontDescription& font) {
    auto layout = widget.create_pango_layout("");
    layout->set_font_description(font);
    // One line whatever the text holds.
    layout->set_single_paragraph_mode(true);
    return layout;
}

guint16 channel(double value) { return static_cast<guint16>(value * 65535.0 + 0.5); }

std::string numberText(const std::optional<int>& number) {
    return number ? std::to_string(*number) : std::string();
}

// Width and height in pixels (fractions kept).
std::pair<double, double> sizeOf(const Glib::RefPtr<Pango::Layout>& layout) {
    int width = 0, height = 0;
    layout->get_size(width, height);
    return {static_cast<double>(width) / PANGO_SCALE, static_cast<double>(height) / PANGO_SCALE};
}

}  // namespace

DiffLineRow::DiffLineRow() : Glib::ObjectBase("VantryDiffLineRow") {
    add_css_class("vantry-diff-line");
    oldNumberLayout_ = layoutIn(*this, numberFont());
    newNumberLayout_ = layoutIn(*this, numberFont());
    prefixLayout_ = layoutIn(*this, prefixFont());
    textLayout_ = layoutIn(*this, textFont());
}

void DiffLineRow::bind(const DiffListing& listing, std::size_t index) {
    const auto& line = listing.line(index);
    type_ = line.type;
    oldNumber_ = numberText(line.oldLineNumber);
    newNumber_ = numberText(line.newLineNumber);
    prefix_ = std::string(DiffLineStyle::of(type_).prefix);
    // A copy, so the row needs nothing from the listing after bind() returns.
    text_ = std::string(listing.text(index));
    hidden_ = DiffListing::hiddenText(line.hiddenCharacters);

    oldNumberLayout_->set_text(oldNumber_);
    newNumberLayout_->set_text(newNumber_);
    prefixLayout_->set_text(prefix_);
    Pango::AttrList attributes;
    if (hidden_.empty()) {
        textLayout_->set_text(text_);
    } else {
        // The notice follows the text after a blank, in the secondary colour.
        textLayout_->set_text(text_ + " " + hidden_);
        auto colour = Pango::Attribute::create_attr_foreground(channel(textSecondaryColor.red),
                                                               channel(textSecondaryColor.green),
                                                               channel(textSecondaryColor.blue));
        // Pango counts attribute positions in bytes, as size() does, and leaves the end index out.
        // A text of 3 bytes with a notice of 5 is coloured from 3 to 9, the blank included.
        colour.set_start_index(static_cast<int>(text_.size()));
        colour.set_end_index(static_cast<int>(text_.size() + 1 + hidden_.size()));
        attributes.insert(colour);
    }
    // Set even when the list is empty, so a reused row loses the colour of an earlier notice.
    textLayout_->set_attributes(attributes);

    double height = 0;
    for (const auto* layout : {&oldNumberLayout_, &newNumberLayout_, &prefixLayout_, &textLayout_})
        height = std::max(height, sizeOf(*layout).second);
    // An empty layout still has the height of a line of its font.
    height_ = static_cast<int>(std::ceil(height)) + 2 * verticalPadding;
    // Rounded up so that a fraction of a pixel is not lost: 40.2 becomes 41.
    textWidth_ = static_cast<int>(std::ceil(sizeOf(textLayout_).first));
    AccessibleName::set(*this, oldNumber_ + " " + newNumber_ + " " + prefix_ + " " + text_ +
                                   (hidden_.empty() ? "" : " " + hidden_));
    // The new height and width are plain members, so GTK has to be told to measure the row again.
    queue_resize();
}

// Gives the width of a row with that many characters without building one, relying on the font's
// equal character widths. Rounding comes after the multiplication: 101 characters of 6.5 pixels
// give 656.5, so 657, where rounding each character first would give 707.
int DiffLineRow::widthFor(Gtk::Widget& widget, std::size_t characters) {
    auto layout = layoutIn(widget, textFont());
    layout->set_text("0");
    const double character = sizeOf(layout).first;
    return textStart + static_cast<int>(std::ceil(character * static_cast<double>(characters))) +
           horizontalPadding;
}

Gtk::SizeRequestMode DiffLineRow::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void DiffLineRow::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    // Reports that the row has no baseline to align by.
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = height_;
        return;
    }
    // As wide as the whole line: a long line widens the list, which then scrolls sideways.
    minimum = natural = textStart + textWidth_ + horizontalPadding;
}

// Paints from back to front: the background, if the line's type has one, then both numbers, the
// prefix and the text.
void DiffLineRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const auto& style = DiffLineStyle::of(type_);
    const auto width = static_cast<float>(get_width());
    const auto height = static_cast<float>(get_height());
    if (style.background) {
        const graphene_rect_t row = GRAPHENE_RECT_INIT(0, 0, width, height);
        snapshot->append_color(GitWidgets::rgba(*style.background), &row);
    }

    // Places a layout at the given x and in the middle of the row's height: 14 pixels in a row of
    // 20 start at 3. The save and restore keep the shift from moving whatever is drawn next.
    const auto draw = [&](const Glib::RefPtr<Pango::Layout>& layout, double x,
                          const Gdk::RGBA& colour) {
        const graphene_point_t at = GRAPHENE_POINT_INIT(
            static_cast<float>(x), static_cast<float>((height - sizeOf(layout).second) / 2));
        snapshot->save();
        gtk_snapshot_translate(snapshot->gobj(), &at);
        snapshot->append_layout(layout, colour);
        snapshot->restore();
    };
    // The numbers right-aligned in their frames, and kept inside them.
    Gdk::RGBA numberColour = GitWidgets::rgba(textSecondaryColor);
    numberColour.set_alpha(0.6);
    for (const auto& [layout, frame] :
         {std::pair{oldNumberLayout_, horizontalPadding},
          std::pair{newNumberLayout_, horizontalPadding + numberWidth}}) {
        const graphene_rect_t clip =
            GRAPHENE_RECT_INIT(static_cast<float>(frame), 0, numberWidth, height);
        snapshot->push_clip(&clip);
        // A number 18 pixels wide in a frame of 40 starts 22 pixels into it. One wider than its
        // frame starts left of it, and the clip then cuts its leading digits instead of letting
        // them cover the neighbouring column.
        draw(layout, frame + numberWidth - sizeOf(layout).first, numberColour);
        snapshot->pop();
    }
    // The prefix column begins after the two number frames and the gap, and the prefix is centred
    // in it.
    const int prefixFrame = horizontalPadding + 2 * numberWidth + numbersGap;
    draw(prefixLayout_, prefixFrame + (prefixWidth - sizeOf(prefixLayout_).first) / 2,
         GitWidgets::rgba(style.prefixColor));
    draw(textLayout_, textStart, GitWidgets::rgba(style.textColor));
}

}  // namespace vantry
