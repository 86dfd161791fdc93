#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/observable.h"
#include "project/package_manager.h"

namespace vantry {

class ChildProcess;

// The state of one side (JavaScript packages or Ruby gems) of a project's dependencies.
struct DependencyStatus {
    enum class Kind { needsInstall, installing, failed, checking, installed };

    Kind kind = Kind::checking;
    // needsInstall: "install" or "bundle install"; installing: the command that runs;
    // failed: the command's error output or why it could not start. Empty otherwise.
    std::string text;

    static DependencyStatus needsInstall(std::string text) {
        return {Kind::needsInstall, std::move(text)};
    }
    static DependencyStatus installing(std::string text) {
        return {Kind::installing, std::move(text)};
    }
    static DependencyStatus failed(std::string text) { return {Kind::failed, std::move(text)}; }
    static DependencyStatus checking() { return {Kind::checking, {}}; }
    static DependencyStatus installed() { return {Kind::installed, {}}; }

    bool operator==(const DependencyStatus&) const = default;
};

// e.g. "installing(pnpm install)"; for test failure messages and logs.
std::string describe(const DependencyStatus& status);

// Makes sure a project's JavaScript packages (and a backend's own packages or, for a Rails
// backend, its gems) are installed before its development servers start. Installs run one
// after the other as login-shell children: the package manager's install in the project
// root, then the backend's package manager in the backend folder, then bundle install. Published
// fields change on the main thread only; signalChanged fires after each change.
//
// One manager serves one checkDependencies call. Its completion is called exactly once, on
// the main thread. An install still running when the manager is cancelled or released is
// stopped with its whole process group, and the run completes with false.
class DependencyManager : public Observable,
                          public std::enable_shared_from_this<DependencyManager> {
  public:
    using PackageManager = vantry::PackageManager;
    using Completion = std::function<void(bool success)>;

    // Loads asdf (Homebrew, then the home folder) or else rbenv, quietly, then bundle install.
    static constexpr std::string_view rubyCommandLine =
        "source /opt/homebrew/opt/asdf/libexec/asdf.sh 2>/dev/null || source ~/.asdf/asdf.sh "
        "2>/dev/null || eval \"$(rbenv init -)\" 2>/dev/null; bundle install";

    // Background hand-offs hold the manager through weak references, so it must be owned
    // by a shared_ptr.
    static std::shared_ptr<DependencyManager> create();
    ~DependencyManager() override;
    DependencyManager(const DependencyManager&) = delete;
    DependencyManager& operator=(const DependencyManager&) = delete;

    const DependencyStatus& frontendStatus() const { return frontendStatus_; }
    const std::optional<DependencyStatus>& backendStatus() const { return backendStatus_; }
    const std::string& currentStep() const { return currentStep_; }
    bool isComplete() const { return isComplete_; }
    // True once cancel() has been called on a run that had not finished.
    bool isCancelled() const { return cancelled_; }

    // Decides what is missing and starts the installs; returns at once. Main thread only.
    // frontendPath is the app's folder, backendPath the optional backend folder, rootPath
    // the folder the user opened. When nothing is missing, completion(true) runs before
    // this returns. When another Vantry install is still running (or stopping) in the root
    // or backend folder, the decision waits until it has ended.
    void checkDependencies(const std::string& frontendPath,
                           const std::optional<std::string>& backendPath,
                           const std::string& rootPath, Completion completion);

    // Stops the running install with its whole process group; the run then completes with
    // false (once). Does nothing before checkDependencies or after the run has finished.
    // Main thread only.
    void cancel();

    // True when folder/node_modules does not exist, or when it was left behind by a Vantry
    // install that failed or was stopped.
    static bool needsPackageInstall(const std::string& folder);
    // True when the backend folder has a package.json whose packages are not installed and
    // that the install in the root does not install (it is no member of the root's
    // workspace).
    static bool needsBackendPackages(const std::string& backendPath, const std::string& rootPath);
    // True when the folder has a Gemfile whose gems are not installed yet.
    static bool needsBundleInstall(const std::string& folder);

  private:
    struct Run;
    // What the backend folder needs: its JavaScript packages (installed first), its gems.
    struct BackendWork {
        bool packages = false;
        bool gems = false;
        bool any() const { return packages || gems; }
    };

    DependencyManager() = default;

    void decide(const std::string& frontendPath, const std::optional<std::string>& backendPath,
                const std::string& rootPath);
    void installFrontend(const std::string& frontendPath, const std::string& rootPath,
                         BackendWork backend, const std::optional<std::string>& backendPath);
    void installBackend(const std::string& backendPath, BackendWork work, bool holdStrongly);

    // Assigns on the main queue, after the work in progress there.
    void post(std::function<void(DependencyManager&)> change);

    DependencyStatus frontendStatus_ = DependencyStatus::checking();
    std::optional<DependencyStatus> backendStatus_;
    std::string currentStep_ = "Checking dependencies...";
    bool isComplete_ = false;
    std::shared_ptr<ChildProcess> frontendProcess_;
    std::shared_ptr<ChildProcess> backendProcess_;

    std::shared_ptr<Run> run_;
    bool cancelled_ = false;
};

}  // namespace vantry
