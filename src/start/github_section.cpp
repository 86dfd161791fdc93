/*
 * Shows a GitHubSectionModel by switching parts that are all built once in the constructor, and
 * turns clicks into signals. show() first chooses between the sign-in button and the signed-in
 * box, then within that box sets the loading, error, empty or list part. Only the repository rows
 * are made anew, by rebuildRows(), and only when what they display has changed. The section
 * changes nothing on a click: the owner acts on the signal and calls show() with a new model.
 */
#include "start/github_section.h"

#include "start/open_options_view.h"
#include "widgets/accessible_name.h"

namespace vantry {

using Content = GitHubSectionModel::Content;

GitHubSection::GitHubSection()
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      signInLabel_(Gtk::Orientation::HORIZONTAL, 8),
      signInIcon_(15, 1.0),
      signInText_("Sign in with GitHub"),
      signedIn_(Gtk::Orientation::VERTICAL, 8),
      header_(Gtk::Orientation::HORIZONTAL),
      account_(Gtk::Orientation::HORIZONTAL, 6),
      accountIcon_(12, 0.5),
      signOutButton_("Sign out"),
      loading_(Gtk::Orientation::HORIZONTAL, 8),
      loadingText_("Loading repositories..."),
      error_(Gtk::Orientation::VERTICAL, 6),
      retryButton_("Retry"),
      empty_("No repositories found"),
      rowBox_(Gtk::Orientation::VERTICAL, 3),
      cloneError_() {
    signInLabel_.append(signInIcon_);
    signInLabel_.append(signInText_);
    signInLabel_.set_halign(Gtk::Align::CENTER);
    signInButton_.set_child(signInLabel_);
    AccessibleName::fromContent(signInButton_);
    signInButton_.add_css_class("vantry-plain");
    signInButton_.add_css_class("vantry-github-sign-in");
    signInButton_.signal_clicked().connect([this] { signIn_.emit(); });
    append(signInButton_);

    account_.append(accountIcon_);
    login_.add_css_class("vantry-github-login");
    OpenOptionsView::ellipsizedName(login_);
    login_.set_xalign(0);
    // The login takes the spare width, which pushes "Sign out" to the far end of the header.
    login_.set_hexpand(true);
    account_.append(login_);
    account_.set_hexpand(true);
    header_.append(account_);
    signOutButton_.add_css_class("vantry-plain");
    signOutButton_.add_css_class("vantry-github-sign-out");
    signOutButton_.signal_clicked().connect([this] { signOut_.emit(); });
    header_.append(signOutButton_);
    signedIn_.append(header_);

    AccessibleName::hide(loadingSpinner_);
    loadingSpinner_.set_size_request(12, 12);
    loading_.append(loadingSpinner_);
    loading_.append(loadingText_);
    loading_.add_css_class("vantry-github-loading");
    loading_.set_halign(Gtk::Align::CENTER);
    signedIn_.append(loading_);

    errorText_.add_css_class("vantry-github-error-text");
    // Wrapped anywhere a word is too long, so that the card keeps its width.
    errorText_.set_wrap(true);
    errorText_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Limits the width the label asks for to about 30 characters; without it a long message would
    // ask for one wide line before wrapping.
    errorText_.set_max_width_chars(30);
    errorText_.set_justify(Gtk::Justification::CENTER);
    error_.append(errorText_);
    retryButton_.add_css_class("vantry-plain");
    retryButton_.add_css_class("vantry-github-retry");
    retryButton_.set_halign(Gtk::Align::CENTER);
    retryButton_.signal_clicked().connect([this] { retry_.emit(); });
    error_.append(retryButton_);
    error_.add_css_class("vantry-github-error");
    signedIn_.append(error_);

    empty_.add_css_class("vantry-github-empty");
    signedIn_.append(empty_);

    signedIn_.append(rowBox_);
    viewAllButton_.add_css_class("vantry-plain");
    viewAllButton_.add_css_class("vantry-view-all");
    viewAllButton_.signal_clicked().connect([this] { viewAll_.emit(); });
    signedIn_.append(viewAllButton_);

    cloneError_.add_css_class("vantry-clone-error");
    cloneError_.set_xalign(0);
    cloneError_.set_wrap(true);
    cloneError_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    cloneError_.set_max_width_chars(30);
    signedIn_.append(cloneError_);
    append(signedIn_);

    // Applies a default model at once, so that the visible parts and content_ agree before the
    // owner's first call.
    show(GitHubSectionModel{});
}

// Can be called as often as the model changes; each call sets every part of the state it shows.
void GitHubSection::show(const GitHubSectionModel& model) {
    content_ = model.content;
    // Every content other than the sign-in button belongs to a signed-in account.
    const bool signedIn = model.content != Content::signInButton;
    signInButton_.set_visible(!signedIn);
    signedIn_.set_visible(signedIn);
    // The parts inside the signed-in box keep their last values while it is hidden, and the next
    // signed-in model overwrites them.
    if (!signedIn) return;

    login_.set_text(model.login);
    loading_.set_visible(model.content == Content::loading);
    loadingSpinner_.set_spinning(model.content == Content::loading);
    error_.set_visible(model.content == Content::error);
    errorText_.set_text(model.errorText.value_or(""));
    empty_.set_visible(model.content == Content::empty);

    // The rows are brought up to date before the loop below, which must run over the new ones.
    // This happens for any signed-in content, though the box is visible only for the list.
    rebuildRows(model.visibleRepos);
    rowBox_.set_visible(model.content == Content::list);
    // Rows can survive from an earlier call, so both states are set on each of them every time,
    // off as well as on. With rows 7 and 9 and cloningRepoId 9, row 9 is marked as cloning and row
    // 7 is cleared.
    for (auto* row : rows_) {
        row->set_sensitive(!model.rowsDisabled);
        row->setCloning(model.cloningRepoId == row->repo().id);
    }
    viewAllButton_.set_visible(model.viewAllLabel.has_value());
    viewAllButton_.set_label(model.viewAllLabel.value_or(""));

    // Depends on the error line alone, not on the content, so a clone failure can stand below the
    // list as well as below the loading, error or empty part.
    cloneError_.set_visible(model.cloneErrorLine.has_value());
    cloneError_.set_text(model.cloneErrorLine.value_or(""));
}

// Compares id, name and description of each repository, in order, with the last build and keeps
// the rows when all are equal. A model that only marks a row as cloning therefore leaves the row
// just clicked alive, while a changed description or order builds every row again.
void GitHubSection::rebuildRows(const std::vector<GitHubRepo>& repos) {
    std::vector<RowKey> keys;
    for (const auto& repo : repos) keys.push_back({repo.id, repo.name, repo.description});
    if (keys == rowKeys_) return;
    rowKeys_ = std::move(keys);

    while (auto* child = rowBox_.get_first_child()) rowBox_.remove(*child);
    // Removing the managed rows from the box released them, so these pointers must not be kept.
    rows_.clear();
    for (const auto& repo : repos) {
        auto* row = Gtk::make_managed<RepositoryRow>(repo);
        // The row pointer is valid whenever this runs, since the handler belongs to that row's own
        // signal and goes away with it.
        row->signal_clicked().connect([this, row] { chosen_.emit(row->repo()); });
        rowBox_.append(*row);
        rows_.push_back(row);
    }
}

}  // namespace vantry
