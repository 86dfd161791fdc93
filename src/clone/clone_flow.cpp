/*
 * Takes a GitHub repository from the user's request to an opened project. A request first looks
 * for a copy among the recent projects: a match stops at a question, answered by a pull, a fresh
 * clone or nothing, and no match leads to the folder panel. Both git jobs take one path: a busy
 * mark set first, git on a pool thread, then a finish step on the main queue that clears the mark,
 * notifies and, unless a clone failed, loads the project. The callbacks hold the flow weakly, so a
 * late result is dropped.
 */
#include "clone/clone_flow.h"

#include <filesystem>

#include "clone/clone_rules.h"
#include "clone/existing_clone_finder.h"
#include "platform/debug_log.h"
#include "platform/git_cancellation.h"
#include "platform/main_queue.h"
#include "platform/thread_pool.h"
#include "storage/recent_projects.h"

namespace vantry {

std::shared_ptr<CloneFlow> CloneFlow::create(Seams seams) {
    return create(std::move(seams), Options());
}

std::shared_ptr<CloneFlow> CloneFlow::create(Seams seams, Options options) {
    // The constructor is private, which std::make_shared cannot reach; the shared_ptr must exist
    // before weak_from_this is of use.
    return std::shared_ptr<CloneFlow>(new CloneFlow(std::move(seams), options));
}

CloneFlow::CloneFlow(Seams seams, Options options)
    : seams_(std::move(seams)),
      options_(options),
      cancellation_(std::make_shared<GitCancellation>()) {
    // Only this seam has a default; chooseFolder and loadProject are called unchecked, so the
    // caller must set them.
    if (!seams_.loadRecentProjects)
        seams_.loadRecentProjects = [] { return RecentProjects::loadRecentProjects(); };
}

CloneFlow::~CloneFlow() { cancellation_->cancel(); }

void CloneFlow::startClone(const GitHubRepo& repo) {
    if (isBusy()) return;
    cloneError_.reset();
    notifyChanged();
    if (auto existing = findExistingClone(repo)) {
        duplicateRepo_ = repo;
        existingProjectPath_ = std::move(existing);
        showDuplicateDialog_ = true;
        notifyChanged();
        return;
    }
    chooseCloneLocation(repo);
}

std::optional<std::string> CloneFlow::findExistingClone(const GitHubRepo& repo) const {
    const auto limit = options_.limits.origin;
    return ExistingCloneFinder::findExistingClone(
        repo, seams_.loadRecentProjects(), [limit](const std::string& folder) {
            return RepositoryGit::remoteOriginURL(folder, limit);
        });
}

void CloneFlow::chooseCloneLocation(const GitHubRepo& repo) {
    if (!CloneRules::isPlainRepositoryName(repo.name) ||
        !CloneRules::isAcceptedCloneUrl(repo.cloneUrl, options_.allowFileUrls)) {
        debugLog("[Clone] Refused: the repository's name or address is not one Vantry clones");
        cloneError_ = CloneRules::cloneFailedText;
        notifyChanged();
        return;
    }
    seams_.chooseFolder(CloneRules::cloneLocationRequest(repo),
                        [weak = weak_from_this(), repo](std::optional<std::string> folder) {
                            auto self = weak.lock();
                            // The panel may answer late: the flow may be gone, the user may have
                            // cancelled, or another clone or pull may have started meanwhile.
                            if (!self || !folder || self->isBusy()) return;
                            // "/work" and "demo" give "/work/demo". An absolute name would replace
                            // the folder here, but the name check above lets no slash through.
                            const std::string destination =
                                (std::filesystem::path(*folder) / repo.name).string();
                            if (CloneRules::somethingExistsAt(destination)) {
                                self->cloneError_ = CloneRules::alreadyExistsText(repo.name);
                                self->notifyChanged();
                                return;
                            }
                            // Marked busy before the work is queued, so a second request is
                            // already turned away.
                            self->cloningRepoId_ = repo.id;
                            self->notifyChanged();
                            self->performClone(repo.cloneUrl, destination);
                        });
}

void CloneFlow::performClone(const std::string& url, const std::string& destination) {
    // The worker gets copies and the shared cancellation object, not the flow itself; the flow is
    // locked only on the main queue, where its fields may be touched.
    ThreadPool::shared().run([weak = weak_from_this(), url, destination,
                              timeout = options_.limits.clone, cancellation = cancellation_] {
        auto error = RepositoryGit::clone(url, destination, timeout, cancellation);
        MainQueue::post([weak, error = std::move(error), destination] {
            if (auto self = weak.lock()) self->finishClone(error, destination);
        });
    });
}

void CloneFlow::finishClone(const std::optional<std::string>& error,
                            const std::string& destination) {
    auto keep = shared_from_this();  // loadProject may replace the view that owns this
    if (error) cloneError_ = *error;
    // Cleared before loadProject runs, so whatever that call triggers finds the flow idle.
    cloningRepoId_.reset();
    notifyChanged();
    if (!error) seams_.loadProject(destination);
}

void CloneFlow::openAndPull(const std::string& folder) {
    if (isBusy()) return;
    isPulling_ = true;
    showDuplicateDialog_ = false;
    notifyChanged();
    performGitPull(folder);
}

void CloneFlow::performGitPull(const std::string& folder) {
    ThreadPool::shared().run([weak = weak_from_this(), folder, timeout = options_.limits.pull,
                              cancellation = cancellation_] {
        const bool success = RepositoryGit::pull(folder, timeout, cancellation);
        MainQueue::post([weak, success, folder] {
            if (auto self = weak.lock()) self->finishPull(success, folder);
        });
    });
}

void CloneFlow::finishPull(bool success, const std::string& folder) {
    // loadProject may release the owner here too. The folder is the callback's own copy, so it
    // outlasts the reset of existingProjectPath_ below.
    auto keep = shared_from_this();
    isPulling_ = false;
    duplicateRepo_.reset();
    existingProjectPath_.reset();
    if (!success) cloneError_ = CloneRules::pullFailedText;
    notifyChanged();
    seams_.loadProject(folder);
}

void CloneFlow::cloneFreshCopy() {
    showDuplicateDialog_ = false;
    // Moving out of an optional leaves it engaged, so it still needs the reset that follows.
    std::optional<GitHubRepo> repo = std::move(duplicateRepo_);
    duplicateRepo_.reset();
    if (repo) existingProjectPath_.reset();
    notifyChanged();
    if (repo) chooseCloneLocation(*repo);
}

void CloneFlow::cancelDuplicateDialog() {
    showDuplicateDialog_ = false;
    duplicateRepo_.reset();
    existingProjectPath_.reset();
    notifyChanged();
}

}  // namespace vantry
