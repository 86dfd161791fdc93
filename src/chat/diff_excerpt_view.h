#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "tracking/unified_diff_parser.h"

namespace vantry {

// The excerpt under a changed file: its removed lines, then its added lines, each with a
// "-" or "+" marker on a pink or green band, and "... more changes" when a list reached the
// excerpt's limit. One drawn widget for the whole excerpt: the lines are shaped together
// once, and drawn from that one layout however often the row is laid out or painted.
class DiffExcerptView : public Gtk::Widget {
  public:
    DiffExcerptView();
    ~DiffExcerptView() override;

    void setExcerpt(const AddedAndRemovedLines& excerpt);

    // What the excerpt shows, top to bottom: each line's marker and text (a line longer than
    // the limit is cut, with "..."), and whether "... more changes" follows.
    const std::vector<std::string>& markers() const { return markers_; }
    const std::vector<std::string>& lineTexts() const { return texts_; }
    bool showsMoreChanges() const { return showsMore_; }

  protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

  private:
    // Each line's top and height in the text layout, in pixels.
    struct LineBox {
        int top;
        int height;
    };
    void fitTo(int width) const;
    int linesHeight() const;

    std::vector<std::string> markers_;
    std::vector<std::string> texts_;
    std::size_t removedCount_ = 0;
    bool showsMore_ = false;
    Glib::RefPtr<Pango::Layout> lines_;
    Glib::RefPtr<Pango::Layout> minus_;
    Glib::RefPtr<Pango::Layout> plus_;
    Glib::RefPtr<Pango::Layout> more_;
    mutable std::vector<LineBox> boxes_;
    mutable int fittedWidth_ = -1;
};

}  // namespace vantry
