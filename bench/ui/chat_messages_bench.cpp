// The chat panel with a long conversation: 1,000 messages from the agent bridge (the
// fixture bridge script under the real node), then the main thread's CPU time to open the
// panel on them (built, shown, painted and scrolled to the end) and to show each new
// message (from the prompt's send until the window has painted it). Only the messages in
// view should be built, so neither grows with the conversation.
// Each is measured beside an anchor in the same run, alternating: the same screen built the
// plainest way GTK allows, in a window of the same size: for the opening, the last messages
// (as many as the panel showed) as wrapped labels in a box; for a new message, one more
// label appended to such a box. The reports are the median of each with its range, and
// the median ratio to the anchor.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/agent_bridge.h"
#include "bench_main.h"
#include "chat/chat_panel.h"
#include "paired_ratio.h"
#include "realized_window.h"
#include "sample_stats.h"
#include "state/app_state.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int conversationLength = 1000;
constexpr int openPairs = 15;
constexpr int newMessages = 15;
// Long enough for the panel's scroll to the newest message and its focus step to end.
constexpr auto settleTime = std::chrono::milliseconds(400);

void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

json assistantLine(const std::string& content, bool withTool) {
    json line = {{"type", "assistant"}, {"content", content}};
    if (withTool) line["toolName"] = "Edit";
    return {{"line", line}};
}

json completeLine() { return {{"line", {{"type", "complete"}, {"success", false}}}}; }

// A project folder holding the stand-in bridge's replies: the first prompt gets the long
// conversation, every later one a short answer.
class Conversation {
  public:
    Conversation() {
        std::string pattern = (fs::temp_directory_path() / "vantry-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        json first = json::array();
        for (int i = 1; i < conversationLength; ++i) {
            std::string content = "Step " + std::to_string(i) + ": updated the component";
            // Some answers run over several lines, as real ones do.
            if (i % 3 == 0) {
                content +=
                    " and its styles, so that the header keeps its height while the "
                    "menu opens; the tests were adjusted to match.\nNext: the footer.";
            }
            first.push_back(assistantLine(content, i % 5 == 0));
        }
        first.push_back(completeLine());
        json replies = json::array({first});
        for (int i = 0; i <= newMessages + 1; ++i) {
            replies.push_back(json::array(
                {assistantLine("Done: change " + std::to_string(i), false), completeLine()}));
        }
        writeText(root_ / "project" / "replies.json", replies.dump());
        writeText(root_ / "tools" / "npm", "#!/bin/sh\nmkdir -p node_modules\n");
        ::chmod((root_ / "tools" / "npm").c_str(), 0755);
    }
    ~Conversation() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path project() const { return root_ / "project"; }
    fs::path npm() const { return root_ / "tools" / "npm"; }

  private:
    fs::path root_;
};

std::shared_ptr<vantry::AgentBridge> startBridge(const Conversation& conversation) {
    vantry::AgentBridge::Options options;
    options.nodeLocations = {VANTRY_BENCH_NODE};
    options.npmPath = conversation.npm().string();
    options.resourcesDirectory = fs::path(VANTRY_BENCH_FIXTURES) / "agent" / "bridge";
    auto bridge = vantry::AgentBridge::create("sk-ant-bench-key", options);
    bridge->start(conversation.project().string());
    bench::runUntil([&] {
        const auto& log = bridge->activityLog();
        return !log.empty() && log.back().ends_with("Agent started");
    });
    return bridge;
}

void settle() { bench::runFor(settleTime); }

class PanelWindow {
  public:
    PanelWindow(vantry::AppState& appState, std::shared_ptr<vantry::AgentBridge> bridge,
                const fs::path& project) {
        window_.set_default_size(340, 720);
        panel_ = Gtk::make_managed<vantry::ChatPanel>(appState, std::move(bridge), nullptr,
                                                      project.string(), [] {});
        window_.set_child(*panel_);
        bench::presentAndPaint(window_);
    }
    ~PanelWindow() {
        window_.unset_child();
        window_.hide();
    }
    Gtk::Window& window() { return window_; }
    vantry::ChatPanel& panel() { return *panel_; }

  private:
    Gtk::Window window_;
    vantry::ChatPanel* panel_ = nullptr;
};

void report(benchmark::State& state, const char* what, const char* key,
            const bench::PairedRatio& ratio, double goalMs) {
    const auto stats = bench::statsOf(ratio.samplesA());
    bench::setCounters(state, key, stats);
    std::printf(
        "%s: main-thread time median %.2f ms (range %.2f-%.2f, %zu pairs); goal < %.0f ms\n", what,
        stats.median * 1e3, stats.low * 1e3, stats.high * 1e3, ratio.pairs(), goalMs);
    ratio.report(state, std::string(what) + " vs the same screen of plain labels");
}

// The anchor's window: a box of wrapped labels at the bottom of a window of the panel's size.
class PlainWindow {
  public:
    PlainWindow() : box_(Gtk::Orientation::VERTICAL, 12) {
        window_.set_default_size(340, 720);
        box_.set_valign(Gtk::Align::END);
        window_.set_child(box_);
        bench::presentAndPaint(window_);
    }
    ~PlainWindow() { window_.hide(); }

    void add(const std::string& text) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label->set_xalign(0.0f);
        label->set_margin_start(24);
        label->set_margin_end(64);
        box_.append(*label);
    }
    Gtk::Window& window() { return window_; }

  private:
    Gtk::Window window_;
    Gtk::Box box_;
};

void BM_ChatWithAThousandMessages(benchmark::State& state) {
    const Conversation conversation;
    auto bridge = startBridge(conversation);
    bridge->edit("Build the page");
    bench::runUntil([&] {
        return bridge->chatMessages().size() == conversationLength && !bridge->isProcessing();
    });
    vantry::AppState appState;
    std::size_t shownMessages = 0;

    // Opening: the panel made, shown and painted, and its scroll to the end run.
    const auto open = [&] {
        const double start = bench::threadCpuSeconds();
        {
            PanelWindow shown(appState, bridge, conversation.project());
            settle();
            shownMessages = shown.panel().messageViews().size();
        }
        const double seconds = bench::threadCpuSeconds() - start;
        settle();
        return seconds;
    };
    // Its anchor: the last messages the panel showed, as labels, shown and painted.
    const auto openPlain = [&] {
        const double start = bench::threadCpuSeconds();
        {
            PlainWindow plain;
            const auto& messages = bridge->chatMessages();
            for (std::size_t i = messages.size() - std::min(shownMessages, messages.size());
                 i < messages.size(); ++i) {
                plain.add(messages[i].content);
            }
            bench::waitForPaint(plain.window());
        }
        return bench::threadCpuSeconds() - start;
    };

    for (auto _ : state) {
        open();  // warm: styles, fonts, glyph caches
        openPlain();
        const auto openings = bench::alternate(openPairs, open, openPlain);

        // New messages: the user's prompt joins the list at once.
        PanelWindow shown(appState, bridge, conversation.project());
        PlainWindow plain;
        settle();
        int sent = 0;
        const auto addition = [&] {
            const std::size_t before = bridge->chatMessages().size();
            const double start = bench::threadCpuSeconds();
            bridge->edit("Change " + std::to_string(sent++));
            bench::waitForPaint(shown.window());
            const double seconds = bench::threadCpuSeconds() - start;
            // The answer comes in and the agent finishes before the next prompt.
            bench::runUntil([&] {
                return bridge->chatMessages().size() == before + 2 && !bridge->isProcessing();
            });
            settle();
            return seconds;
        };
        const auto plainAddition = [&] {
            const double start = bench::threadCpuSeconds();
            plain.add("Change " + std::to_string(sent));
            bench::waitForPaint(plain.window());
            return bench::threadCpuSeconds() - start;
        };
        const auto additions = bench::alternate(newMessages, addition, plainAddition);
        state.SetIterationTime(openings.medianA());
        report(state, "chat panel opened on 1,000 messages", "open", openings, 100);
        report(state, "chat panel, each new message", "new_message", additions, 5);
    }
    bridge->stop();
}
BENCHMARK(BM_ChatWithAThousandMessages)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, bench::startGtk); }
