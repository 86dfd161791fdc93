#include "agent/agent_bridge.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>
#include <utility>

#include "agent/line_framer.h"
#include "build_settings.h"
#include "platform/app_notifications.h"
#include "platform/child_process.h"
#include "platform/debug_log.h"
#include "platform/embedded_resources.h"
#include "platform/file_manager.h"
#include "platform/main_queue.h"
#include "platform/perceived_text.h"
#include "platform/process_environment.h"
#include "platform/text_split.h"
#include "platform/thread_pool.h"
#include "platform/xdg_paths.h"
#include "tracking/session_state.h"

namespace vantry {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The state the running process's pipe readers share. The pending bytes belong to the
// standard-output reader's thread alone.
struct AgentBridge::Reader {
    LineFramer pending;
    std::atomic<bool> detached{false};
};

namespace {

// Files copied from the resources at every start. The lockfile pins what `npm ci` installs.
constexpr const char* kScriptName = "agent-bridge.js";
constexpr const char* kManifestName = "package.json";
constexpr const char* kLockfileName = "package-lock.json";
// What the current node_modules was installed from.
constexpr const char* kStampName = ".packages-stamp";
// Held while an installation decides and runs, so two starts never install at once.
constexpr const char* kInstallLockName = ".install.lock";

bool isUtf8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// "HH:mm:ss" in local time, as the activity log shows it.
std::string activityTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

std::string readWholeFile(const fs::path& file) {
    return FileManager::defaultManager().contents(file.string(), 64 * 1024 * 1024).value_or("");
}

// A digest of the manifest and lockfile that an installation used.
std::string packagesStamp(const fs::path& folder) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    for (const char* name : {kManifestName, kLockfileName}) {
        const std::string contents = readWholeFile(folder / name);
        const std::string header = std::string(name) + ":" + std::to_string(contents.size()) + "\n";
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(header.data()),
                          static_cast<gssize>(header.size()));
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(contents.data()),
                          static_cast<gssize>(contents.size()));
    }
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return digest;
}

bool writeFileAtomically(const fs::path& file, const std::string& contents) {
    const fs::path temporary = file.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (std::size_t done = 0; done < contents.size() && written;) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            written = false;
    }
    written = ::close(fd) == 0 && written;
    std::error_code error;
    if (written) fs::rename(temporary, file, error);
    if (!written || error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

// An exclusive lock on a file in the bridge folder, released when it goes. Waiting for it
// (another start is installing) ends when the work is cancelled; the lock is then not held.
class InstallLock {
  public:
    explicit InstallLock(const fs::path& file)
        : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd_ < 0) return;  // no lock then; the installation still runs
        const auto cancellation = CancellationToken::current();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (cancellation && cancellation->isCancelled()) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
        held_ = true;
    }
    ~InstallLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    bool held() const { return held_; }

  private:
    int fd_;
    bool held_ = false;
};

// Staging folders of installations that never finished (Vantry quit or crashed during
// one). Only real folders are removed: a link of that name is left alone.
void removeLeftoverStaging(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".install-", 0) != 0) continue;
        if (!fs::is_directory(fs::symlink_status(entry.path(), error))) continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
        debugLog("[AgentBridge] Removed leftover install folder " + entry.path().string());
    }
}

bool workIsCancelled() {
    const auto cancellation = CancellationToken::current();
    return cancellation && cancellation->isCancelled();
}

// Puts a freshly installed node_modules in place of the old one. The old one is moved into
// the staging folder first, so it can be put back when the swap fails and is removed with
// the staging folder otherwise.
bool replaceNodeModules(const fs::path& folder, const fs::path& staging) {
    const fs::path target = folder / "node_modules";
    const fs::path fresh = staging / "node_modules";
    const fs::path old = staging / "node_modules.old";
    std::error_code error;
    const bool hadOld = fs::exists(fs::symlink_status(target, error));
    if (hadOld) {
        fs::rename(target, old, error);
        if (error) return false;
    }
    fs::rename(fresh, target, error);
    if (error) {
        std::error_code ignored;
        if (hadOld) fs::rename(old, target, ignored);
        return false;
    }
    return true;
}

std::optional<fs::path> makeStagingFolder(const fs::path& folder) {
    std::string pattern = (folder / ".install-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Object, locations and lookups

std::shared_ptr<AgentBridge> AgentBridge::create(std::string apiKey) {
    return create(std::move(apiKey), Options{});
}

std::shared_ptr<AgentBridge> AgentBridge::create(std::string apiKey, Options options) {
    return std::shared_ptr<AgentBridge>(new AgentBridge(std::move(apiKey), std::move(options)));
}

AgentBridge::AgentBridge(std::string apiKey, Options options)
    : apiKey_(std::move(apiKey)), options_(std::move(options)) {}

AgentBridge::~AgentBridge() { stop(); }

fs::path AgentBridge::bridgeDirectory() {
    return fs::absolute(XdgPaths::dataHome() / "Vantry" / "AgentBridge");
}

std::vector<std::string> AgentBridge::defaultNodeLocations() { return Options{}.nodeLocations; }

std::optional<std::string> AgentBridge::resourceContents(const char* name) const {
    if (options_.resourcesDirectory) {
        const fs::path source = *options_.resourcesDirectory / name;
        if (!FileManager::defaultManager().fileExists(source.string())) return std::nullopt;
        return readWholeFile(source);
    }
    return embeddedResource(name);
}

std::string AgentBridge::findNodePath() const { return findNodePath(options_.nodeLocations); }

std::string AgentBridge::findNodePath(const std::vector<std::string>& locations) {
    for (const auto& location : locations) {
        if (FileManager::defaultManager().fileExists(location)) return location;
    }
    ProcessSpec which;
    which.executable = "/usr/bin/which";
    which.arguments = {"node"};
    const ProcessResult result = runProcess(which, 5s);
    if (!result.launchError && isUtf8(result.standardOutput)) {
        const std::string found(trimmed(result.standardOutput));
        if (!found.empty()) return found;
    }
    return "/usr/local/bin/node";
}

std::map<std::string, std::string> AgentBridge::launchEnvironment(
    std::map<std::string, std::string> inherited, const fs::path& bridgeFolder,
    const std::string& apiKey) {
    const auto path = inherited.find("PATH");
    const std::string inheritedPath = path == inherited.end() ? "" : path->second;
    inherited["ANTHROPIC_API_KEY"] = apiKey;
    inherited["PATH"] = (bridgeFolder / "node_modules" / ".bin").string() +
                        ":/usr/local/bin:/opt/homebrew/bin:" + inheritedPath;
    inherited["NODE_PATH"] = (bridgeFolder / "node_modules").string();
    return inherited;
}

std::map<std::string, std::string> AgentBridge::npmEnvironment(
    std::map<std::string, std::string> inherited, const std::string& nodeFolder) {
    const auto path = inherited.find("PATH");
    const std::string inheritedPath = path == inherited.end() ? "" : path->second;
    inherited["PATH"] = nodeFolder + ":/usr/local/bin:/opt/homebrew/bin:" + inheritedPath;
    return inherited;
}

std::string AgentBridge::friendlyErrorMessage(const std::string& error) {
    struct Row {
        std::vector<const char*> keywords;
        std::string sentence;
    };
    // Rows are tried top to bottom: a text naming both an API-key failure and a connection
    // failure gets the API-key sentence.
    static const std::vector<Row> rows = {
        {{"invalid api key", "authentication", "401"},
         "There's a problem with your API key. Please check that it's correct in Settings."},
        {{"rate limit", "429"},
         "You've made too many requests. Please wait a moment and try again."},
        {{"insufficient", "credit", "billing", "402"},
         std::string("Your Anthropic account needs more credits. Please add credits at ") +
             build::apiKeyConsoleHost},
        {{"network", "connection", "timeout", "econnrefused"},
         "Couldn't connect to the AI service. Please check your internet connection."},
        {{"overloaded", "503"},
         "The AI service is busy right now. Please try again in a few seconds."},
        {{"no such file", "enoent"},
         "Couldn't find the file to edit. The project might have changed."},
    };
    std::string lower = error;
    for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& row : rows) {
        for (const char* keyword : row.keywords) {
            if (lower.find(keyword) != std::string::npos) return row.sentence;
        }
    }
    return "Something went wrong: " + error;
}

void AgentBridge::clearLastError() {
    if (!lastError_) return;
    lastError_.reset();
    notifyChanged();
}

// ---------------------------------------------------------------------------------------
// Activity log

void AgentBridge::addActivity(const std::string& message) {
    // Always queued, also on the main thread, so entries keep the order of the calls.
    MainQueue::post([self = shared_from_this(), message] {
        self->activityLog_.push_back("[" + activityTime() + "] " + message);
        if (self->activityLog_.size() > activityLimit)
            self->activityLog_.erase(self->activityLog_.begin());
        self->notifyChanged();
    });
}

// ---------------------------------------------------------------------------------------
// Set-up

void AgentBridge::start(const std::string& projectPath) {
    projectPath_ = projectPath;
    addActivity("Starting agent bridge...");
    if (refuseFolderName()) return;
    setupEnvironment();
}

// Requests carry the project folder as JSON text, which cannot hold bytes that are not
// UTF-8: such a folder keeps the agent stopped, and says why whenever it is asked to work.
bool AgentBridge::refuseFolderName() {
    if (!projectPath_ || isUtf8(*projectPath_)) return false;
    debugLog(
        "[AgentBridge] The project folder's path is not valid UTF-8; the agent is not started");
    lastError_ = folderNameNotUtf8Error;
    notifyChanged();
    addActivity(std::string("Error: ") + folderNameNotUtf8Error);
    return true;
}

void AgentBridge::setupEnvironment() {
    setPhase(Phase::settingUp);
    isSettingUp_ = true;
    notifyChanged();
    addActivity("Setting up agent environment...");
    // The task holds the bridge until the launch is done, and hands its last reference to
    // the main queue so the bridge is never destroyed on the pool's thread.
    // Stopping the bridge cancels it: an installation still running ends with its children.
    ThreadPool::shared().run(
        [self = shared_from_this()]() mutable {
            self->prepareBridgeFolder();
            MainQueue::post([self = std::move(self)] {
                self->isSettingUp_ = false;
                self->notifyChanged();
                self->addActivity("Agent environment ready");
                self->launchAgentProcess();
            });
        },
        setup_.token());
}

// Off the main thread. Nothing here stops the start: whatever fails, the launch follows.
void AgentBridge::prepareBridgeFolder() {
    const fs::path folder = bridgeDirectory();
    std::error_code error;
    if (!fs::exists(folder, error)) {
        fs::create_directories(folder, error);
        debugLog("[AgentBridge] Created bridge directory: " + folder.string());
    }

    for (const char* name : {kScriptName, kManifestName, kLockfileName}) {
        const auto contents = resourceContents(name);
        if (!contents) continue;
        fs::remove(folder / name, error);
        std::ofstream out(folder / name, std::ios::binary);
        out << *contents;
        debugLog(std::string("[AgentBridge] Copied ") + name);
    }

    // The packages are installed again whenever the shipped manifest or lockfile differs
    // from what the present node_modules came from, so an outdated or half-finished
    // install is never kept.
    const InstallLock lock(folder / kInstallLockName);
    if (workIsCancelled()) return;
    if (lock.held()) removeLeftoverStaging(folder);
    const std::string stamp = packagesStamp(folder);
    if (!fs::exists(fs::symlink_status(folder / "node_modules", error))) {
        addActivity("Installing dependencies (first run)...");
        installBridgePackages(folder, stamp);
    } else if (trimmed(readWholeFile(folder / kStampName)) != stamp) {
        addActivity("Updating dependencies...");
        installBridgePackages(folder, stamp);
    }
}

// Off the main thread. `npm ci` installs exactly what the lockfile pins, into a staging
// copy of the manifest and lockfile; only a successful install replaces node_modules.
bool AgentBridge::installBridgePackages(const fs::path& folder, const std::string& stamp) {
    debugLog("[AgentBridge] Running npm install...");
    const std::string nodeFolder = fs::path(findNodePath()).parent_path().string();
    const std::string npm =
        options_.npmPath.value_or((fs::path(findNodePath()).parent_path() / "npm").string());

    const auto staging = makeStagingFolder(folder);
    if (!staging) {
        debugLog("[AgentBridge] npm install error: could not create a staging folder in " +
                 folder.string());
        addActivity("Warning: Could not run npm install");
        return false;
    }
    std::error_code error;
    for (const char* name : {kManifestName, kLockfileName}) {
        if (fs::exists(folder / name, error)) fs::copy_file(folder / name, *staging / name, error);
    }
    const auto discardStaging = [&staging] {
        std::error_code ignored;
        fs::remove_all(*staging, ignored);
    };

    ProcessSpec spec;
    spec.executable = npm;
    spec.arguments = {"ci"};
    spec.workingDirectory = staging->string();
    spec.environment = npmEnvironment(currentEnvironment(), nodeFolder);
    debugLog("[AgentBridge] Installing with " + npm + " ci in " + staging->string());
    bool timedOut = false;
    // Ends with its whole group when the set-up is cancelled (the bridge stopped, or quit).
    const ProcessResult result = runProcess(spec, options_.installTimeout, &timedOut);
    if (workIsCancelled()) {
        debugLog("[AgentBridge] npm install stopped");
        discardStaging();
        return false;
    }
    if (result.launchError) {
        debugLog("[AgentBridge] npm install error: " + *result.launchError);
        addActivity("Warning: Could not run npm install");
        discardStaging();
        return false;
    }

    const std::string output = result.standardOutput + result.standardError;
    if (isUtf8(output)) debugLog("[AgentBridge] npm install output: " + output);
    if (!result.exit.success()) {
        debugLog(
            "[AgentBridge] npm install failed with status " +
            (result.exit.exited ? std::to_string(result.exit.status) : result.exit.describe()) +
            (timedOut ? " (timed out)" : ""));
        addActivity("Warning: npm install failed");
        discardStaging();
        return false;
    }

    // A manifest without dependencies leaves no node_modules behind; the bridge folder
    // still gets one, so the next start knows the install happened.
    fs::create_directories(*staging / "node_modules", error);
    if (!replaceNodeModules(folder, *staging) || !writeFileAtomically(folder / kStampName, stamp)) {
        debugLog("[AgentBridge] npm install failed: could not put node_modules in place in " +
                 folder.string());
        addActivity("Warning: npm install failed");
        discardStaging();
        return false;
    }
    discardStaging();
    debugLog("[AgentBridge] npm install succeeded");
    addActivity("Dependencies installed successfully");
    return true;
}

// ---------------------------------------------------------------------------------------
// Process

void AgentBridge::launchAgentProcess() {
    if (!projectPath_) return;
    if (phase_ == Phase::stopped) {
        // The project closed while the set-up ran: nobody wants this process any more.
        debugLog("[AgentBridge] Stopped before launch; the process is not started");
        return;
    }

    const std::string node = findNodePath();
    debugLog("[AgentBridge] Node path: " + node);
    const fs::path folder = bridgeDirectory();
    const fs::path script = folder / kScriptName;
    debugLog("[AgentBridge] Bridge path: " + script.string());
    debugLog(std::string("[AgentBridge] Bridge exists: ") +
             (FileManager::defaultManager().fileExists(script.string()) ? "true" : "false"));

    ProcessSpec spec;
    spec.executable = node;
    spec.arguments = {script.string()};
    spec.workingDirectory = *projectPath_;
    spec.environment = launchEnvironment(currentEnvironment(), folder, apiKey_);
    spec.withStdin = true;

    // The readers run on the process's reader thread, in order, and hold the bridge
    // weakly; onExit comes last, after both pipes have ended.
    auto reader = std::make_shared<Reader>();
    const std::weak_ptr<AgentBridge> weak = weak_from_this();
    ChildProcess::Handlers handlers;
    handlers.onStdout = [reader, weak](const std::string& chunk) {
        if (!reader->detached) handleOutput(weak, reader->pending, chunk);
    };
    handlers.onStderr = [reader, weak](const std::string& chunk) {
        if (reader->detached || !isUtf8(chunk)) return;
        debugLog("[AgentBridge] STDERR: " + chunk);
        MainQueue::post([weak, text = std::string(trimmed(chunk))] {
            if (const auto self = weak.lock()) self->addActivity(text);
        });
    };
    handlers.onExit = [reader, weak](const ProcessExit& exit) {
        if (reader->detached) return;
        handleOutput(weak, reader->pending, std::nullopt);
        MainQueue::post([weak, reader, exit] {
            if (const auto self = weak.lock()) self->handleExit(reader.get(), exit);
        });
    };

    std::string launchError;
    process_ = ChildProcess::start(spec, std::move(handlers), &launchError);
    if (!process_) {
        setPhase(Phase::launchFailed);
        debugLog("[AgentBridge] Failed to start: " + launchError);
        lastError_ = "Failed to start agent: " + launchError;
        notifyChanged();
        addActivity("Failed to start: " + launchError);
        return;
    }
    reader_ = std::move(reader);
    setPhase(Phase::launched);
    debugLog("[AgentBridge] Process started successfully");
    addActivity("Agent started");
}

void AgentBridge::stop() {
    setup_.token().cancel();
    if (reader_) reader_->detached = true;
    if (process_) {
        process_->closeStdin();
        process_->stop();
        process_.reset();
    }
    if (phase_ != Phase::created) setPhase(Phase::stopped);
}

// An edit in flight when the bridge ends would otherwise wait for good: it ends through
// the error path, naming how the bridge ended.
void AgentBridge::handleExit(const Reader* reader, const ProcessExit& exit) {
    if (reader != reader_.get() || phase_ != Phase::launched) return;
    setPhase(Phase::exited);
    exitDescription_ = exit.describe();
    debugLog("[AgentBridge] Process exited (" + *exitDescription_ + ")");
    if (isProcessing_) endEditWithError("Agent bridge exited (" + *exitDescription_ + ")");
}

// ---------------------------------------------------------------------------------------
// Messaging

void AgentBridge::edit(const std::string& prompt, const std::optional<std::string>& filePath) {
    debugLog("[AgentBridge] edit() called with prompt: " + perceivedPrefix(prompt, 50) + "...");
    addActivity("Sending edit request...");
    if (!projectPath_) {
        debugLog("[AgentBridge] No project path!");
        lastError_ = "No project loaded";
        notifyChanged();
        addActivity("Error: No project loaded");
        return;
    }
    if (refuseFolderName()) return;

    chatMessages_.push_back(ChatMessage::create(ChatMessage::MessageRole::user, prompt,
                                                std::nullopt, std::chrono::system_clock::now()));
    isProcessing_ = true;
    statusMessage_ = "Starting...";
    notifyChanged();
    addActivity("Prompt: " + perceivedPrefix(prompt, 80) + "...");
    currentEditDescription_ = perceivedPrefix(prompt, 50);
    pendingEditFilePath_ = filePath;

    sendRequest(AgentRequest{"edit", *projectPath_, prompt, filePath, currentSessionId_});
    addActivity("Request sent to agent");
}

void AgentBridge::sendRequest(const AgentRequest& request) {
    debugLog("[AgentBridge] sendRequest() called");
    if (!process_) {
        debugLog("[AgentBridge] No stdin handle!");
        lastError_ = "Agent not running";
        isProcessing_ = false;
        notifyChanged();
        return;
    }

    std::string line;
    try {
        line = request.encode() + "\n";
    } catch (const std::exception& error) {
        debugLog(std::string("[AgentBridge] Encode error: ") + error.what());
        lastError_ = std::string("Failed to send request: ") + error.what();
        isProcessing_ = false;
        notifyChanged();
        return;
    }

    debugLog("[AgentBridge] Writing to stdin: " + perceivedPrefix(line, 100) + "...");
    // A bridge that has gone cannot answer: the request ends at once through the error
    // path instead of waiting for good. The write itself never raises SIGPIPE.
    if (phase_ == Phase::exited || !process_->writeToStdin(line)) {
        debugLog("[AgentBridge] Write failed: the bridge process is not running");
        endEditWithError(exitDescription_ ? "Agent bridge exited (" + *exitDescription_ + ")"
                                          : "Agent bridge is not running (write failed)");
        return;
    }
    debugLog("[AgentBridge] Write complete");
}

// On the standard-output reader's thread; an absent chunk is the end of the stream.
void AgentBridge::handleOutput(const std::weak_ptr<AgentBridge>& bridge, LineFramer& pending,
                               const std::optional<std::string>& chunk) {
    std::vector<std::string> lines;
    if (chunk) {
        debugLog("[AgentBridge] Received output: " + perceivedPrefix(*chunk, 200) + "...");
        lines = pending.append(*chunk);
    } else if (auto last = pending.finish()) {
        lines.push_back(std::move(*last));
    }

    for (const auto& line : lines) {
        auto message = AgentMessage::decode(line);
        if (!message) {
            debugLog("[AgentBridge] Failed to parse line: " + perceivedPrefix(line, 100));
            continue;
        }
        debugLog("[AgentBridge] Parsed message type: " + message->type);
        // The hand-off holds the bridge until it has run; the reference moves into it, so
        // the bridge is never released on this thread.
        if (auto self = bridge.lock()) {
            MainQueue::post([self = std::move(self), message = std::move(*message)] {
                self->handleMessage(message);
            });
        }
    }
}

void AgentBridge::handleMessage(const AgentMessage& message) {
    if (message.sessionId) currentSessionId_ = message.sessionId;

    const auto now = std::chrono::system_clock::now();
    if (message.type == "message") {
        addActivity("Message received");
    } else if (message.type == "assistant") {
        if (message.content) {
            chatMessages_.push_back(ChatMessage::create(ChatMessage::MessageRole::assistant,
                                                        *message.content, message.toolName, now));
            notifyChanged();
        }
    } else if (message.type == "status") {
        statusMessage_ = message.result;
        notifyChanged();
        if (message.result) addActivity("Status: " + *message.result);
    } else if (message.type == "complete") {
        const bool succeeded = message.success.value_or(false);
        isProcessing_ = false;
        statusMessage_.reset();
        addActivity(std::string("Complete: ") + (succeeded ? "success" : "failed"));
        if (message.result && !message.result->empty()) {
            chatMessages_.push_back(ChatMessage::create(ChatMessage::MessageRole::assistant,
                                                        *message.result, std::nullopt, now));
        }
        if (succeeded) {
            recordChangeToSessionState();
            MainQueue::postAfter(500ms,
                                 [] { postAppNotification(AppNotification::refreshPreview); });
            MainQueue::postAfter(300ms, [] { postAppNotification(AppNotification::filesChanged); });
        }
        currentEditDescription_.reset();
        pendingEditFilePath_.reset();
        notifyChanged();
        if (onEditComplete_) onEditComplete_(succeeded);
    } else if (message.type == "error") {
        isProcessing_ = false;
        statusMessage_.reset();
        if (message.error) {
            const std::string friendly = friendlyErrorMessage(*message.error);
            lastError_ = friendly;
            addActivity("Error: " + *message.error);
            chatMessages_.push_back(
                ChatMessage::create(ChatMessage::MessageRole::system, friendly, std::nullopt, now));
        }
        notifyChanged();
    } else {
        addActivity("Unknown message type: " + message.type);
    }
}

void AgentBridge::endEditWithError(const std::string& rawError) {
    AgentMessage message;
    message.type = "error";
    message.error = rawError;
    handleMessage(message);
}

void AgentBridge::recordChangeToSessionState() {
    if (!currentEditDescription_) return;
    std::vector<FileChange> files;
    if (pendingEditFilePath_) {
        FileChange change;
        change.path = *pendingEditFilePath_;
        files.push_back(std::move(change));
    }
    SessionState::shared().recordChange(ChangeSource::inAppChat, std::move(files), std::nullopt,
                                        *currentEditDescription_);
    debugLog("[AgentBridge] Recorded change to SessionState: " + *currentEditDescription_);
}

}  // namespace vantry
