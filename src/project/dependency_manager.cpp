#include "project/dependency_manager.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "platform/file_manager.h"
#include "platform/login_shell.h"
#include "platform/main_queue.h"
#include "platform/xdg_paths.h"

namespace vantry {

static_assert(DependencyManager::rubyCommandLine.size() == 149);

// The caller's completion, called at most once whatever mix of success, failure, cancel
// and release ends the run. Main thread only.
struct DependencyManager::Run {
    Completion completion;
    bool finished = false;

    void finish(bool success) {
        if (finished) return;
        finished = true;
        Completion done = std::move(completion);
        if (done) done(success);
    }
};

namespace {

constexpr const char* kLog = "[DependencyManager] ";

bool exists(const std::string& path) { return FileManager::defaultManager().fileExists(path); }

// Any entry counts, also a dangling link: node_modules is the package manager's business.
bool entryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// --- node_modules folders left behind by a Vantry install that did not finish -----------
//
// A node_modules that a Vantry install created is recorded before the install starts and
// the record is removed only when the install succeeds. A folder with a record is therefore
// half-written (the install failed, was stopped, or Vantry quit meanwhile) and must not
// count as installed. The records live in Vantry's state folder, so nothing is written
// into the user's project, and a node_modules the user installed never has one.

std::filesystem::path unfinishedRecord(const std::string& nodeModules) {
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, nodeModules.c_str(), -1);
    std::filesystem::path record = XdgPaths::appStateDir() / "unfinished-installs" / digest;
    g_free(digest);
    return record;
}

bool isUnfinished(const std::string& nodeModules) {
    return entryExists(unfinishedRecord(nodeModules).string());
}

void markUnfinished(const std::string& nodeModules) {
    const auto record = unfinishedRecord(nodeModules);
    std::error_code error;
    std::filesystem::create_directories(record.parent_path(), error);
    std::ofstream out(record, std::ios::trunc);
    out << nodeModules << '\n';
    if (!out) debugLog(std::string(kLog) + "Could not record the install of " + nodeModules);
}

void clearUnfinished(const std::string& nodeModules) {
    std::error_code ignored;
    std::filesystem::remove(unfinishedRecord(nodeModules), ignored);
}

// Marks the node_modules folders an install may create (or finish) as unfinished, each
// once; one the user installed is left alone. Returns the ones marked.
std::vector<std::string> trackUnfinished(const std::vector<std::string>& folders) {
    std::vector<std::string> tracked;
    for (const std::string& folder : folders) {
        const std::string nodeModules = folder + "/node_modules";
        if (std::find(tracked.begin(), tracked.end(), nodeModules) != tracked.end()) continue;
        if (!entryExists(nodeModules) || isUnfinished(nodeModules)) {
            markUnfinished(nodeModules);
            tracked.push_back(nodeModules);
        }
    }
    return tracked;
}

void settleUnfinished(const std::vector<std::string>& tracked, bool success) {
    for (const std::string& nodeModules : tracked) {
        // A folder the failed install never created needs no record.
        if (success || !entryExists(nodeModules)) clearUnfinished(nodeModules);
    }
}

// --- one Vantry install per folder at a time ---------------------------------------------
//
// A stopped install needs a moment to end (TERM, then KILL). A check for the same folder
// made meanwhile waits for it, so two installs never write one node_modules. Main thread
// only.

struct FolderInstalls {
    int running = 0;
    std::vector<std::function<void()>> waiters;
};

std::map<std::string, FolderInstalls>& installsByFolder() {
    static std::map<std::string, FolderInstalls> installs;
    return installs;
}

const std::string* busyFolder(const std::vector<std::string>& folders) {
    for (const auto& folder : folders) {
        if (installsByFolder().count(folder)) return &folder;
    }
    return nullptr;
}

void markBusy(const std::string& folder) { ++installsByFolder()[folder].running; }

void releaseBusy(const std::string& folder) {
    auto found = installsByFolder().find(folder);
    if (found == installsByFolder().end()) return;
    if (--found->second.running > 0) return;
    auto waiters = std::move(found->second.waiters);
    installsByFolder().erase(found);
    for (auto& waiter : waiters) MainQueue::post(std::move(waiter));
}

// Runs then once no install is running in any of the folders (at once when none is).
void whenFoldersIdle(const std::vector<std::string>& folders, std::function<void()> then) {
    if (const std::string* busy = busyFolder(folders)) {
        installsByFolder()[*busy].waiters.push_back([folders, then = std::move(then)]() mutable {
            whenFoldersIdle(folders, std::move(then));
        });
        return;
    }
    then();
}

// --- the install child -------------------------------------------------------------------

using InstallFinished = std::function<void(bool success, std::string message)>;

// Standard error of an install, kept for the failure status. Only its last part is kept:
// that is where an installer says why it failed, and an installer may write megabytes.
class ErrorText {
  public:
    void append(const std::string& chunk) {
        std::lock_guard lock(mutex_);
        text_ += chunk;
        if (text_.size() > 2 * kKept) text_.erase(0, text_.size() - kKept);
    }

    // The collected text as valid UTF-8; invalid bytes become U+FFFD.
    std::string take() {
        std::lock_guard lock(mutex_);
        std::string text = std::move(text_);
        if (text.size() > kKept) {
            text.erase(0, text.size() - kKept);
            // Start at a character, not in the middle of one.
            std::size_t start = 0;
            while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
                ++start;
            text.erase(0, start);
        }
        if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        std::string result(valid);
        g_free(valid);
        return result;
    }

  private:
    static constexpr std::size_t kKept = 64 * 1024;
    std::mutex mutex_;
    std::string text_;
};

// Runs command in the user's login shell in folder. Both pipes are drained as data arrives
// (standard output is discarded). finished runs once on the main thread: after the child
// has ended, or at once when it could not be started. No path goes into the command line:
// the folder is the child's working directory.
std::shared_ptr<ChildProcess> runInstallCommand(const std::string& command,
                                                const std::string& folder,
                                                InstallFinished finished) {
    auto errorText = std::make_shared<ErrorText>();
    // The handlers outlive the run inside the child object; they hand finished over once
    // and keep nothing of the caller afterwards.
    auto pending = std::make_shared<std::optional<InstallFinished>>(std::move(finished));
    auto pendingMutex = std::make_shared<std::mutex>();

    ChildProcess::Handlers handlers;
    handlers.onStdout = [](const std::string&) {};
    handlers.onStderr = [errorText](const std::string& chunk) { errorText->append(chunk); };
    handlers.onExit = [errorText, pending, pendingMutex](const ProcessExit& exit) {
        std::optional<InstallFinished> done;
        {
            std::lock_guard lock(*pendingMutex);
            done.swap(*pending);
        }
        if (!done) return;
        const bool success = exit.success();
        std::string message = success ? std::string() : errorText->take();
        MainQueue::post([done = std::move(*done), success, message = std::move(message)] {
            done(success, message);
        });
    };

    std::string startError;
    auto process = ChildProcess::start(LoginShell::commandSpec(command, folder, {}),
                                       std::move(handlers), &startError);
    if (!process) {
        std::optional<InstallFinished> done;
        {
            std::lock_guard lock(*pendingMutex);
            done.swap(*pending);
        }
        if (done) (*done)(false, startError);
    }
    return process;
}

}  // namespace

std::string describe(const DependencyStatus& status) {
    switch (status.kind) {
        case DependencyStatus::Kind::needsInstall:
            return "needsInstall(" + status.text + ")";
        case DependencyStatus::Kind::installing:
            return "installing(" + status.text + ")";
        case DependencyStatus::Kind::failed:
            return "failed(" + status.text + ")";
        case DependencyStatus::Kind::checking:
            return "checking";
        case DependencyStatus::Kind::installed:
            return "installed";
    }
    return "?";
}

std::shared_ptr<DependencyManager> DependencyManager::create() {
    return std::shared_ptr<DependencyManager>(new DependencyManager());
}

DependencyManager::~DependencyManager() {
    // A released manager stops its install: otherwise the next project start could run a
    // second install into the same node_modules. The run's end still completes with false.
    if ((frontendProcess_ || backendProcess_) && run_ && !run_->finished)
        debugLog(std::string(kLog) + "Stopping the install of a released manager");
    if (frontendProcess_) frontendProcess_->stop();
    if (backendProcess_) backendProcess_->stop();
    if (run_ && !run_->finished && !frontendProcess_ && !backendProcess_) {
        // Still waiting for another install in its folder; nothing will end this run.
        MainQueue::post([run = run_] { run->finish(false); });
    }
}

void DependencyManager::post(std::function<void(DependencyManager&)> change) {
    MainQueue::post([weak = weak_from_this(), change = std::move(change)] {
        if (auto self = weak.lock()) {
            change(*self);
            self->notifyChanged();
        }
    });
}

bool DependencyManager::needsPackageInstall(const std::string& folder) {
    const std::string nodeModules = folder + "/node_modules";
    return !entryExists(nodeModules) || isUnfinished(nodeModules);
}

bool DependencyManager::needsBackendPackages(const std::string& backendPath,
                                             const std::string& rootPath) {
    if (!exists(backendPath + "/package.json")) return false;
    // A workspace member's packages come with the root's install.
    if (installsWorkspaceMember(rootPath, backendPath)) return false;
    return needsPackageInstall(backendPath);
}

bool DependencyManager::needsBundleInstall(const std::string& folder) {
    if (!exists(folder + "/Gemfile")) return false;
    if (!exists(folder + "/Gemfile.lock")) return true;
    if (exists(folder + "/.bundle")) return false;
    return !exists(folder + "/vendor/bundle");
}

void DependencyManager::checkDependencies(const std::string& frontendPath,
                                          const std::optional<std::string>& backendPath,
                                          const std::string& rootPath, Completion completion) {
    // The completion may release this manager; keep it until this call is done.
    auto keepAlive = shared_from_this();
    debugLog(std::string(kLog) + "Starting dependency check");
    debugLog(std::string(kLog) + "Frontend: " + frontendPath);
    debugLog(std::string(kLog) + "Backend: " + backendPath.value_or("none"));
    debugLog(std::string(kLog) + "Root: " + rootPath);

    if (run_) {
        // One manager serves one check; a second one would share its processes and fields.
        debugLog(std::string(kLog) + "This manager has already checked; not checking again");
        if (completion) completion(false);
        return;
    }
    run_ = std::make_shared<Run>();
    run_->completion = std::move(completion);

    std::vector<std::string> folders{rootPath};
    if (backendPath) folders.push_back(*backendPath);
    if (const std::string* busy = busyFolder(folders)) {
        debugLog(std::string(kLog) + "Waiting for the previous install in " + *busy + " to end");
        whenFoldersIdle(folders,
                        [weak = weak_from_this(), run = run_, frontendPath, backendPath, rootPath] {
                            auto self = weak.lock();
                            if (!self || self->cancelled_) {
                                run->finish(false);
                                return;
                            }
                            self->decide(frontendPath, backendPath, rootPath);
                        });
        return;
    }
    decide(frontendPath, backendPath, rootPath);
}

void DependencyManager::decide(const std::string& frontendPath,
                               const std::optional<std::string>& backendPath,
                               const std::string& rootPath) {
    const bool needsFrontend = needsPackageInstall(frontendPath) || needsPackageInstall(rootPath);
    BackendWork backend;
    if (backendPath) {
        backend.packages = needsBackendPackages(*backendPath, rootPath);
        backend.gems = needsBundleInstall(*backendPath);
    }

    post([hasBackend = backendPath.has_value(), backend, needsFrontend](DependencyManager& self) {
        if (hasBackend) {
            if (backend.packages)
                self.backendStatus_ = DependencyStatus::needsInstall("install");
            else if (backend.gems)
                self.backendStatus_ = DependencyStatus::needsInstall("bundle install");
            else
                self.backendStatus_ = DependencyStatus::installed();
        }
        self.frontendStatus_ = needsFrontend ? DependencyStatus::needsInstall("install")
                                             : DependencyStatus::installed();
    });

    if (needsFrontend) {
        installFrontend(frontendPath, rootPath, backend, backendPath);
    } else if (backend.any()) {
        installBackend(*backendPath, backend, false);
    } else {
        debugLog(std::string(kLog) + "All dependencies already installed");
        post([](DependencyManager& self) {
            self.currentStep_ = "Dependencies ready";
            self.isComplete_ = true;
        });
        run_->finish(true);
    }
}

void DependencyManager::installFrontend(const std::string& frontendPath,
                                        const std::string& rootPath, BackendWork backend,
                                        const std::optional<std::string>& backendPath) {
    auto keepAlive = shared_from_this();  // a start failure completes the run at once
    const PackageManager manager = detectPackageManager(rootPath);
    const std::string command = packageManagerInstallCommand(manager);
    debugLog(std::string(kLog) + "Installing frontend with: " + command + " at " + rootPath);
    post([command, name = std::string(packageManagerName(manager))](DependencyManager& self) {
        self.frontendStatus_ = DependencyStatus::installing(command);
        self.currentStep_ = "Installing packages with " + name + "...";
    });

    // The node_modules folders this install may create (or finish) stay marked unfinished
    // until it succeeds. One the user installed is left alone.
    const auto tracked = trackUnfinished({rootPath, frontendPath});

    markBusy(rootPath);
    // Held weakly: a released manager only stops the child, it is not kept alive by it.
    auto onFinished = [weak = weak_from_this(), run = run_, tracked, rootPath, backend,
                       backendPath](bool success, std::string message) {
        releaseBusy(rootPath);
        settleUnfinished(tracked, success);

        auto self = weak.lock();
        const bool ok = success && self && !self->cancelled_;
        if (ok) {
            debugLog(std::string(kLog) + "Frontend install complete");
        } else {
            debugLog(std::string(kLog) + "Frontend install failed: " + message);
        }
        if (!self) {
            run->finish(false);
            return;
        }
        self->frontendProcess_.reset();
        self->post([ok, message](DependencyManager& manager) {
            manager.frontendStatus_ =
                ok ? DependencyStatus::installed() : DependencyStatus::failed(message);
        });
        if (!ok) {
            run->finish(false);
        } else if (backend.any() && backendPath) {
            self->installBackend(*backendPath, backend, true);
        } else {
            self->post([](DependencyManager& manager) { manager.isComplete_ = true; });
            run->finish(true);
        }
    };
    frontendProcess_ = runInstallCommand(command, rootPath, std::move(onFinished));
}

void DependencyManager::installBackend(const std::string& backendPath, BackendWork work,
                                       bool holdStrongly) {
    auto keepAlive = shared_from_this();  // a start failure completes the run at once
    std::string command;
    std::vector<std::string> tracked;
    if (work.packages) {
        const PackageManager manager = detectPackageManager(backendPath);
        command = packageManagerInstallCommand(manager);
        debugLog(std::string(kLog) + "Installing backend packages with: " + command + " at " +
                 backendPath);
        post([command, name = std::string(packageManagerName(manager))](DependencyManager& self) {
            self.backendStatus_ = DependencyStatus::installing(command);
            self.currentStep_ = "Installing backend packages with " + name + "...";
        });
        tracked = trackUnfinished({backendPath});
    } else {
        command = std::string(rubyCommandLine);
        debugLog(std::string(kLog) + "Installing backend gems at " + backendPath);
        post([](DependencyManager& self) {
            self.backendStatus_ = DependencyStatus::installing("bundle install");
            self.currentStep_ = "Installing Ruby gems...";
        });
    }

    markBusy(backendPath);
    // After a successful earlier install the run keeps the manager until its end.
    auto onFinished = [weak = weak_from_this(),
                       strong = holdStrongly ? shared_from_this() : nullptr, run = run_,
                       backendPath, work, tracked](bool success, std::string message) {
        releaseBusy(backendPath);
        settleUnfinished(tracked, success);
        auto self = strong ? strong : weak.lock();
        const bool ok = success && self && !self->cancelled_;
        if (ok) {
            debugLog(std::string(kLog) + "Backend install complete");
        } else {
            debugLog(std::string(kLog) + "Backend install failed: " + message);
        }
        if (self) self->backendProcess_.reset();
        // A Rails app with its own JavaScript packages gets its gems after them.
        if (ok && work.packages && work.gems) {
            self->installBackend(backendPath, BackendWork{false, true}, true);
            return;
        }
        if (self) {
            self->post([ok, message](DependencyManager& manager) {
                manager.backendStatus_ =
                    ok ? DependencyStatus::installed() : DependencyStatus::failed(message);
            });
            self->post([](DependencyManager& manager) { manager.isComplete_ = true; });
        }
        run->finish(ok);
    };
    backendProcess_ = runInstallCommand(command, backendPath, std::move(onFinished));
}

void DependencyManager::cancel() {
    if (!run_ || run_->finished || cancelled_) return;
    cancelled_ = true;
    debugLog(std::string(kLog) + "Cancelling the running install");
    if (frontendProcess_) {
        frontendProcess_->stop();  // its end completes the run with false
    } else if (backendProcess_) {
        backendProcess_->stop();
    } else {
        // Still waiting for another install in its folder.
        MainQueue::post([run = run_] { run->finish(false); });
    }
}

}  // namespace vantry
