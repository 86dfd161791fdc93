#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "git/git_operation_result.h"
#include "git/pull_preview.h"
#include "git_rules/pull_preview_rules.h"
#include "git_ui/commit_row.h"
#include "git_ui/file_change_row.h"
#include "git_ui/git_sheet.h"
#include "widgets/scrolled_list.h"

namespace vantry {

class GitManager;

// The incoming-updates sheet: before anything is pulled, what the team has pushed (the
// number of updates, the incoming commits and files, and a warning when incoming files are
// also changed here), then the pull, which keeps the user's uncommitted work aside and puts
// it back. A pull that is done closes the sheet; when the work put back overlaps the team's,
// the sheet closes and hands its presenter an alert naming the files to finish.
class PullPreviewSheet : public GitSheet {
  public:
    using NoticeHandler = std::function<void(const PullPreviewRules::Notice& notice)>;

    PullPreviewSheet(Gtk::Window* parent, std::weak_ptr<GitManager> gitManager);
    ~PullPreviewSheet() override;

    // Who shows the alert of a pull done with overlaps, after the sheet has closed (the
    // sheet itself is gone by then).
    void setOnNotice(NoticeHandler onNotice) { onNotice_ = std::move(onNotice); }

    // "Try Again"; also what the sheet does when it is first shown.
    void loadPreview();
    // "Pull Updates".
    void performPull();

    // For tests.
    PullPreviewRules::Content content() const;
    bool isLoading() const { return isLoading_; }
    bool isPulling() const { return isPulling_; }
    const std::optional<PullPreview>& preview() const { return preview_; }
    Gtk::Label& subtitleLabel() { return *subtitle_; }
    Gtk::Label& bannerLabel() { return *bannerText_; }
    Gtk::Widget& banner() { return *banner_; }
    Gtk::Widget& commitsSection() { return *commitsSection_; }
    Gtk::Label& commitCountLabel() { return *commitCount_; }
    Gtk::Label& fileCountLabel() { return *fileCount_; }
    ScrolledList<CommitRow>& commitList() { return *commitList_; }
    ScrolledList<FileChangeRow>& fileList() { return *fileList_; }
    Gtk::Button& pullButton() { return *pullButton_; }
    Gtk::Label& pullButtonLabel() { return *pullLabel_; }
    Gtk::Button& cancelButton() { return *cancelButton_; }
    Gtk::Button& closeButton() { return *closeButton_; }
    Gtk::Button& tryAgainButton() { return *tryAgainButton_; }
    Gtk::Button& doneButton() { return *doneButton_; }

  private:
    void finishLoadingPreview(std::optional<PullPreview> preview);
    void handlePullResult(const GitOperationResult& result);
    void render();

    Gtk::Widget* makeHeader();
    Gtk::Widget* makeLoadingView();
    Gtk::Widget* makeUnavailableView();
    Gtk::Widget* makeUpToDateView();
    Gtk::Widget* makePreviewView();
    Gtk::Widget* makeFooter();
    // A section's title row with its count badge.
    Gtk::Widget* sectionHeader(const std::string& title, Gtk::Label*& count);

    std::weak_ptr<GitManager> gitManager_;
    NoticeHandler onNotice_;
    std::optional<PullPreview> preview_;
    bool isLoading_ = true;
    bool isPulling_ = false;

    Gtk::Box layout_;
    Gtk::Stack content_;
    Gtk::Label* subtitle_ = nullptr;
    Gtk::Button* closeButton_ = nullptr;
    Gtk::Button* tryAgainButton_ = nullptr;
    Gtk::Button* doneButton_ = nullptr;
    Gtk::Widget* banner_ = nullptr;
    Gtk::Label* bannerText_ = nullptr;
    Gtk::Widget* commitsSection_ = nullptr;
    Gtk::Label* commitCount_ = nullptr;
    Gtk::Label* fileCount_ = nullptr;
    ScrolledList<CommitRow>* commitList_ = nullptr;
    ScrolledList<FileChangeRow>* fileList_ = nullptr;
    Gtk::Button* cancelButton_ = nullptr;
    Gtk::Button* pullButton_ = nullptr;
    Gtk::Stack* pullIcon_ = nullptr;
    Gtk::Label* pullLabel_ = nullptr;
};

}  // namespace vantry
