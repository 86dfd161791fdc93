// A conversation that receives one long assistant message: 1,000, 4,000 and 16,000 lines of
// 64 characters, in a window of the chat panel's size scrolled to its end. Measured on the
// main thread, from the message joining the list until it is wholly prepared and painted:
// the CPU time of the longest single main-loop step (what the window's answer waits for)
// and of all steps together. The anchor, alternating in the same run, is the same text in
// one plain wrapped label in a scrolled window of the same size.
// Reported for each length: the medians and the median ratio to the anchor; then the growth
// from 1,000 to 16,000 lines (16 is linear).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "agent/chat_message.h"
#include "bench_main.h"
#include "chat/chat_message_list.h"
#include "chat/chat_message_view.h"
#include "paired_ratio.h"
#include "realized_window.h"

namespace {

constexpr int pairs = 3;

std::string longText(int lines) {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 65);
    for (int i = 1; i <= lines; ++i) {
        std::string line = "Line " + std::to_string(i) + ": the component renders its rows";
        line.resize(64, '.');
        if (i > 1) text += '\n';
        text += line;
    }
    return text;
}

vantry::ChatMessage messageOf(std::string id, vantry::ChatMessage::MessageRole role,
                              std::string content) {
    vantry::ChatMessage message;
    message.id = std::move(id);
    message.role = role;
    message.content = std::move(content);
    return message;
}

// The main thread's steps until the condition holds and a frame after it is painted.
struct Steps {
    double total = 0;
    double longest = 0;
    int count = 0;
    int longestAt = 0;  // which step, from 1
};

class StepClock {
  public:
    // Runs one main-loop iteration, counting its CPU time.
    void step() {
        const double start = bench::threadCpuSeconds();
        g_main_context_iteration(nullptr, TRUE);
        add(bench::threadCpuSeconds() - start);
    }
    void add(double seconds) {
        steps_.total += seconds;
        ++steps_.count;
        if (seconds > steps_.longest) {
            steps_.longest = seconds;
            steps_.longestAt = steps_.count;
        }
    }
    void runUntil(const std::function<bool()>& condition) {
        while (!condition()) step();
    }
    void untilPainted(Gtk::Window& window) {
        bool painted = false;
        bench::PaintWatch watch(window, [&] { painted = true; });
        window.queue_draw();
        runUntil([&] { return painted; });
    }
    const Steps& steps() const { return steps_; }

  private:
    Steps steps_;
};

// The conversation's list in a scrolled window of the panel's size, with a few short messages.
class ConversationWindow {
  public:
    ConversationWindow() : list_(footer_) {
        window_.set_default_size(340, 720);
        scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller_.set_child(list_.widget());
        window_.set_child(scroller_);
        using Role = vantry::ChatMessage::MessageRole;
        messages_ = {messageOf("1", Role::user, "List every route of the app"),
                     messageOf("2", Role::assistant, "Reading the router configuration.")};
        list_.setMessages(messages_);
        list_.showEnd();
        bench::presentAndPaint(window_);
    }
    ~ConversationWindow() {
        window_.unset_child();
        window_.hide();
    }

    Steps receive(const std::string& text) {
        StepClock clock;
        const double start = bench::threadCpuSeconds();
        messages_.push_back(messageOf("3", vantry::ChatMessage::MessageRole::assistant, text));
        list_.setMessages(messages_);
        list_.showEnd();
        clock.add(bench::threadCpuSeconds() - start);
        clock.runUntil([&] {
            auto* view = list_.viewAt(2);
            return view && view->get_mapped() && view->isTextPrepared();
        });
        clock.untilPainted(window_);
        return clock.steps();
    }

  private:
    Gtk::Window window_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box footer_;
    vantry::ChatMessageList list_;
    std::vector<vantry::ChatMessage> messages_;
};

// The anchor: one wrapped label in a scrolled window of the same size.
class LabelWindow {
  public:
    LabelWindow() {
        window_.set_default_size(340, 720);
        scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        label_.set_wrap(true);
        label_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        label_.set_xalign(0.0f);
        label_.set_margin_start(24);
        label_.set_margin_end(64);
        scroller_.set_child(label_);
        window_.set_child(scroller_);
        bench::presentAndPaint(window_);
    }
    ~LabelWindow() { window_.hide(); }

    Steps receive(const std::string& text) {
        StepClock clock;
        const double start = bench::threadCpuSeconds();
        label_.set_text(text);
        clock.add(bench::threadCpuSeconds() - start);
        clock.untilPainted(window_);
        return clock.steps();
    }

  private:
    Gtk::Window window_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Label label_;
};

void BM_LongAssistantMessage(benchmark::State& state) {
    const int lineCounts[] = {1000, 4000, 16000};
    for (auto _ : state) {
        // Warm: styles, fonts, glyph caches, and the renderer's work for a text prepared
        // over many frames (it landed in the first size measured otherwise).
        ConversationWindow().receive(longText(1000));
        LabelWindow().receive(longText(1000));

        std::vector<double> longest, total;
        for (const int lines : lineCounts) {
            const std::string text = longText(lines);
            // Alternated as bench::alternate does, keeping both figures of each run.
            bench::PairedRatio longestRatio, totalRatio;
            for (int pair = 0; pair < pairs; ++pair) {
                Steps list{}, label{};
                if (pair % 2 == 0) {
                    list = ConversationWindow().receive(text);
                    label = LabelWindow().receive(text);
                } else {
                    label = LabelWindow().receive(text);
                    list = ConversationWindow().receive(text);
                }
                longestRatio.add(list.longest, label.longest);
                totalRatio.add(list.total, label.total);
                std::printf("%d lines: the list took %d main-loop steps, the longest was step %d\n",
                            lines, list.count, list.longestAt);
            }
            longest.push_back(longestRatio.medianA());
            total.push_back(totalRatio.medianA());
            const std::string what = std::to_string(lines) + " lines of 64 characters";
            longestRatio.report(state, what + ", longest main-thread step vs a plain label");
            totalRatio.report(state, what + ", all main-thread steps vs a plain label");
        }
        const double longestGrowth = longest.front() > 0 ? longest.back() / longest.front() : 0;
        const double totalGrowth = total.front() > 0 ? total.back() / total.front() : 0;
        state.counters["longest_16000_ms"] = longest.back() * 1e3;
        state.counters["total_16000_ms"] = total.back() * 1e3;
        state.counters["total_growth"] = totalGrowth;
        state.counters["longest_growth"] = longestGrowth;
        state.SetIterationTime(longest.back());
        std::printf(
            "growth from 1,000 to 16,000 lines (16 is linear): longest step %.1fx, all steps "
            "%.1fx; 16,000 lines: longest step %.1f ms, all steps %.1f ms (goal: longest step "
            "< 200 ms)\n",
            longestGrowth, totalGrowth, longest.back() * 1e3, total.back() * 1e3);
        std::fflush(stdout);
    }
}
BENCHMARK(BM_LongAssistantMessage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, bench::startGtk); }
