// The unified diff view and the changes sheet's columns measured on screen: where each part
// of a diff line is drawn, how far the file column can be dragged, and a file of one huge
// line or a large binary file, which must cost neither the window's answers nor memory.
#include "git_ui/unified_diff_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames.h"
#include "git/git_manager.h"
#include "git_repo.h"
#include "git_rules/diff_line_style.h"
#include "git_rules/git_colors.h"
#include "git_ui/changes_sheet.h"
#include "git_ui/diff_line_row.h"
#include "sheet_test_support.h"
#include "test_support.h"
#include "toolkit_test.h"
#include "tracking/git_diff_tracker.h"
#include "x_input.h"

using namespace vantry;
namespace fs = std::filesystem;

namespace {

constexpr auto kDeadline = std::chrono::seconds(60);

// A widget as drawn, in 8-bit straight (not premultiplied) RGBA.
class Pixels {
  public:
    explicit Pixels(Gtk::Widget& widget)
        : width_(widget.get_width()), height_(widget.get_height()) {
        auto paintable = Gtk::WidgetPaintable::create(widget);
        GskRenderNode* node = nullptr;
        test::runMainLoopUntil([&] {
            GtkSnapshot* snapshot = gtk_snapshot_new();
            gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width_,
                                   height_);
            node = gtk_snapshot_free_to_node(snapshot);
            return node != nullptr;
        });
        if (!node) return;
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget.get_native()->gobj()));
        const graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width_), static_cast<float>(height_));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        std::vector<guchar> premultiplied(static_cast<std::size_t>(width_ * height_ * 4));
        gdk_texture_download(texture, premultiplied.data(), static_cast<gsize>(width_ * 4));
        g_object_unref(texture);
        gsk_render_node_unref(node);
        // Cairo's order on this machine: B, G, R, A, premultiplied.
        rgba_.resize(premultiplied.size());
        for (std::size_t at = 0; at < premultiplied.size(); at += 4) {
            const int alpha = premultiplied[at + 3];
            const auto straight = [&](int value) {
                return static_cast<guchar>(alpha ? std::min(255, value * 255 / alpha) : 0);
            };
            rgba_[at] = straight(premultiplied[at + 2]);
            rgba_[at + 1] = straight(premultiplied[at + 1]);
            rgba_[at + 2] = straight(premultiplied[at]);
            rgba_[at + 3] = static_cast<guchar>(alpha);
        }
    }

    int width() const { return width_; }
    int height() const { return height_; }
    const guchar* at(int x, int y) const {
        return &rgba_[static_cast<std::size_t>((y * width_ + x) * 4)];
    }

    // Whether something is drawn at the pixel over the background (none: transparent).
    bool inkedAt(int x, int y, const std::optional<SrgbColor>& background) const {
        const guchar* pixel = at(x, y);
        if (!background) return pixel[3] > 60;
        const int distance = std::abs(pixel[0] - channel(background->red)) +
                             std::abs(pixel[1] - channel(background->green)) +
                             std::abs(pixel[2] - channel(background->blue));
        return distance > 60;
    }
    bool inked(int x, const std::optional<SrgbColor>& background) const {
        for (int y = 0; y < height_; ++y)
            if (inkedAt(x, y, background)) return true;
        return false;
    }

    static int channel(double value) { return static_cast<int>(value * 255 + 0.5); }

  private:
    int width_;
    int height_;
    std::vector<guchar> rgba_;
};

// The ink of one row, column by column, and where it lies in a span of columns.
struct Ink {
    std::vector<bool> columns;

    std::optional<int> first(int from, int to) const {
        for (int x = from; x < to && x < int(columns.size()); ++x)
            if (columns[x]) return x;
        return std::nullopt;
    }
    std::optional<int> last(int from, int to) const {
        for (int x = std::min(to, int(columns.size())) - 1; x >= from; --x)
            if (columns[x]) return x;
        return std::nullopt;
    }
};

std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class UnifiedDiffViewTest : public test::StyledToolkitTest {
  protected:
    void SetUp() override {
        test::gitInit(project());
        manager = std::make_shared<GitManager>(GitManager::Options{});
        tracker = GitDiffTracker::create();
        parent.set_default_size(400, 300);
        parent.present();
    }

    void TearDown() override {
        sheet.reset();
        parent.hide();
    }

    // Opens the sheet over the project once its changes are made, and waits for the diff of
    // the first file.
    void open() {
        manager->setProjectPath(project().string());
        tracker->recordBaseline(project().string());
        sheet = std::make_unique<ChangesSheet>(
            &parent, ChangesSheet::Sources{[this] { return manager; }, [this] { return tracker; }});
        sheet->present();
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return !sheet->state().isLoading() && sheet->get_mapped(); }, kDeadline));
        ASSERT_TRUE(shows(sheet->state().files().front().path));
    }

    // Selects the listed file and waits until the pane shows its diff or notice.
    void select(const std::string& path) {
        for (const auto& file : sheet->state().files())
            if (file.path == path) sheet->select(file);
        ASSERT_TRUE(shows(path)) << path;
    }

    bool shows(const std::string& path) {
        return test::runMainLoopUntil(
            [&] {
                auto* view = sheet->diffView();
                return view && view->filePath() == path && view->holds(path) &&
                       view->shown() != UnifiedDiffView::Shown::nothing;
            },
            kDeadline);
    }

    UnifiedDiffView& view() { return *sheet->diffView(); }

    // Waits for a frame painted after the last change.
    void painted() {
        sheet->queue_draw();
        test::waitForFrames(*sheet, 2);
    }

    fs::path project() const { return temp / "project"; }

    test::TempDir temp;
    std::shared_ptr<GitManager> manager;
    std::shared_ptr<GitDiffTracker> tracker;
    Gtk::Window parent;
    std::unique_ptr<ChangesSheet> sheet;
};

// Each part of a line in its frame: the numbers right-aligned in two columns 40 wide after
// 4 of padding, 8 of space, the prefix centred in 16, then the text; the row padded 1 above
// and below on its kind's background, the lines 12 in from the pane.
TEST_F(UnifiedDiffViewTest, EachPartOfALineIsDrawnInItsFrame) {
    std::string before, after;
    for (int line = 1; line <= 30; ++line) {
        before += "line " + std::to_string(line) + "\n";
        after += (line == 12 ? "LINE 12" : "line " + std::to_string(line)) + "\n";
    }
    after += "line 31\n";
    test::writeFile(project() / "list.txt", before);
    test::gitCommitAll(project(), "list");
    test::writeFile(project() / "list.txt", after);
    open();
    ASSERT_EQ(view().shown(), UnifiedDiffView::Shown::diff);
    auto& rows = view().lines();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return rows.boundRows().size() >= 9; }, kDeadline));
    painted();
    test::shoot(*sheet, "diff_view_columns");

    struct Case {
        std::size_t index;
        DiffLineType type;
        bool oldNumber, newNumber, prefixInk;
    };
    // @@ -9,7 +9,7 @@ ... : a hunk header, context 9, 10, 11, removed 12, added 12, ...
    const Case cases[] = {
        {0, DiffLineType::hunkHeader, false, false, true},
        {1, DiffLineType::context, true, true, false},
        {4, DiffLineType::removed, true, false, true},
        {5, DiffLineType::added, false, true, true},
    };
    const int numberEnd[] = {4 + 40, 4 + 80};
    int rowTop = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.index);
        auto* row = rows.boundRows().at(c.index);
        ASSERT_EQ(row->type(), c.type);
        double x = 0, y = 0;
        row->translate_coordinates(view(), 0, 0, x, y);
        EXPECT_EQ(x, 12);
        EXPECT_EQ(row->get_width(), view().get_width() - 24);
        if (c.index == 0) rowTop = static_cast<int>(y);
        EXPECT_EQ(y, rowTop + static_cast<int>(c.index) * row->get_height()) << "rows touch";

        const Pixels pixels(*row);
        ASSERT_EQ(pixels.width(), row->get_width());
        const auto& background = DiffLineStyle::of(c.type).background;
        Ink ink;
        for (int column = 0; column < pixels.width(); ++column)
            ink.columns.push_back(pixels.inked(column, background));
        EXPECT_FALSE(ink.first(0, 4)) << "the padding before the numbers";
        for (int side = 0; side < 2; ++side) {
            const int end = numberEnd[side];
            const auto right = ink.last(end - 40, end);
            if (!(side == 0 ? c.oldNumber : c.newNumber)) {
                EXPECT_FALSE(right) << "no number on side " << side;
                continue;
            }
            ASSERT_TRUE(right) << "side " << side;
            // Right-aligned: the last digit's ink ends within a pixel or two of the frame.
            EXPECT_GE(*right, end - 3) << "side " << side;
            EXPECT_LT(*right, end) << "side " << side;
        }
        EXPECT_FALSE(ink.first(84, 92)) << "the space after the numbers";
        if (c.prefixInk) {
            const auto left = ink.first(92, 108), right = ink.last(92, 108);
            ASSERT_TRUE(left && right);
            EXPECT_NEAR((*left + *right + 1) / 2.0, 100.0, 1.5) << "the prefix is centred";
        } else {
            EXPECT_FALSE(ink.first(92, 108)) << "a context line's prefix is a blank";
        }
        const auto text = ink.first(108, pixels.width());
        ASSERT_TRUE(text);
        EXPECT_LT(*text, 108 + 3) << "the text starts after the prefix's frame";
        // The background fills the whole row, padding included.
        if (background) {
            for (const auto& [px, py] :
                 {std::pair{0, 0}, std::pair{pixels.width() - 1, pixels.height() - 1}}) {
                const guchar* pixel = pixels.at(px, py);
                EXPECT_NEAR(pixel[0], Pixels::channel(background->red), 1);
                EXPECT_NEAR(pixel[1], Pixels::channel(background->green), 1);
                EXPECT_NEAR(pixel[2], Pixels::channel(background->blue), 1);
            }
        }
        // Padded one above and below: nothing is drawn in the first and last pixel rows.
        for (const int edge : {0, pixels.height() - 1}) {
            bool inked = false;
            for (int column = 0; column < pixels.width(); ++column)
                inked = inked || pixels.inkedAt(column, edge, background);
            EXPECT_FALSE(inked) << "pixel row " << edge;
        }
    }
}

// The divider drags the file column between its 200 and its 300, starting at 250; the
// diff pane keeps at least 400.
TEST_F(UnifiedDiffViewTest, TheFileColumnIsDraggedBetweenItsLimits) {
    test::writeFile(project() / "a.txt", "a\n");
    test::gitCommitAll(project(), "a");
    test::writeFile(project() / "a.txt", "b\n");
    open();
    auto& split = sheet->splitView();
    auto* column = split.get_start_child();
    auto* pane = split.get_end_child();
    painted();
    EXPECT_EQ(column->get_width(), 250);

    test::XInput input(*column);
    ASSERT_TRUE(input.ready());
    // A press on the divider's line, just right of the column, and a move by steps.
    const auto drag = [&](int by) {
        int x = 0, y = 0;
        ASSERT_TRUE(
            input.surfacePoint(*column, column->get_width(), column->get_height() / 2.0, x, y));
        input.moveToSurfacePoint(x, y);
        input.press();
        for (int step = 1; step <= 4; ++step)
            input.moveToSurfacePoint(std::max(1, x + by * step / 4), y);
        input.release();
    };
    // Far right, far left, a little within, far right again.
    struct Case {
        int by;
        int lowest, highest;
    };
    for (const auto& c :
         {Case{+200, 300, 300}, Case{-400, 200, 200}, Case{+40, 201, 299}, Case{+400, 300, 300}}) {
        SCOPED_TRACE(testing::Message() << "dragged by " << c.by);
        const int before = column->get_width();
        drag(c.by);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                const int width = column->get_width();
                return width != before && width >= c.lowest && width <= c.highest;
            },
            kDeadline))
            << "the column is " << column->get_width() << " wide";
        EXPECT_GE(pane->get_width(), 400);
    }
    test::shoot(*sheet, "changes_sheet_file_column_widest");
}

// A file of one 20 MB line and a 50 MB binary file: the pane shows the start of the line
// with the count of the rest, and "Binary file"; memory grows by a few megabytes at most,
// not by the size of the files; and the window answers a change of file in the next frames.
TEST_F(UnifiedDiffViewTest, AHugeLineAndALargeBinaryFileCostWhatIsShown) {
    constexpr std::size_t lineBytes = 20 * 1024 * 1024;
    constexpr std::size_t binaryBytes = 50 * 1024 * 1024;
    const auto writeLarge = [](const fs::path& file, std::size_t size, char fill, bool binary) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        std::string block(1024 * 1024, fill);
        if (binary)
            for (std::size_t at = 0; at < block.size(); at += 97) block[at] = '\0';
        for (std::size_t written = 0; written < size; written += block.size()) out << block;
        if (!binary) out << "\n";
    };
    test::writeFile(project() / "a.txt", "small\n");
    writeLarge(project() / "huge.min.js", lineBytes, 'a', false);
    writeLarge(project() / "photo.bin", binaryBytes, 'x', true);
    test::gitCommitAll(project(), "large files");
    test::writeFile(project() / "a.txt", "small, changed\n");
    writeLarge(project() / "huge.min.js", lineBytes, 'b', false);
    writeLarge(project() / "photo.bin", binaryBytes, 'y', true);

    // The sheet and its first diff are made before memory is counted.
    open();
    painted();
    const std::size_t before = residentBytes();
    // What the process may gain over the two files: their diffs are 90 MB of git output.
    constexpr std::size_t bound = 64 * 1024 * 1024;

    select("huge.min.js");
    ASSERT_EQ(view().shown(), UnifiedDiffView::Shown::diff);
    const auto& listing = *view().shownDiff();
    ASSERT_EQ(listing.lineCount(), 3u);
    auto& rows = view().lines();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return rows.boundRows().size() == 3; }, kDeadline));
    painted();
    for (const std::size_t index : {1, 2}) {
        auto* row = rows.boundRows().at(index);
        EXPECT_EQ(row->lineText(),
                  std::string(DiffListing::shownCharacters, index == 1 ? 'a' : 'b'));
        EXPECT_EQ(
            row->hiddenText(),
            "... " + std::to_string(lineBytes - DiffListing::shownCharacters) + " more characters");
    }
    test::shoot(*sheet, "changes_sheet_huge_line");
    EXPECT_LT(residentBytes() - before, bound)
        << "grew by " << (residentBytes() - before) / 1024 << " KB";

    select("photo.bin");
    EXPECT_EQ(view().shown(), UnifiedDiffView::Shown::binary);
    painted();
    test::shoot(*sheet, "changes_sheet_binary_file");
    EXPECT_LT(residentBytes() - before, bound)
        << "grew by " << (residentBytes() - before) / 1024 << " KB";

    // Both held now: a change of file is on screen in the first frame painted after it.
    int framesPainted = 0;
    auto clock = sheet->get_frame_clock();
    const gulong handler = g_signal_connect(
        clock->gobj(), "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer count) { ++*static_cast<int*>(count); }),
        &framesPainted);
    for (const std::string path : {"huge.min.js", "a.txt", "photo.bin", "huge.min.js"}) {
        for (const auto& file : sheet->state().files())
            if (file.path == path) sheet->select(file);
        framesPainted = 0;
        ASSERT_TRUE(test::runMainLoopUntil([&] { return framesPainted >= 1; }, kDeadline));
        EXPECT_EQ(view().filePath(), path);
        EXPECT_EQ(view().shown(), path == "photo.bin" ? UnifiedDiffView::Shown::binary
                                                      : UnifiedDiffView::Shown::diff);
    }
    g_signal_handler_disconnect(clock->gobj(), handler);
}

}  // namespace
