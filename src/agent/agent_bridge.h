#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/agent_message.h"
#include "agent/agent_request.h"
#include "agent/chat_message.h"
#include "platform/cancellation_scope.h"
#include "platform/observable.h"

namespace vantry {

class ChildProcess;
class LineFramer;
struct ProcessExit;

// The application's side of the AI coding agent. It prepares a private folder for the
// Node.js bridge script (copies the script, its manifest and lockfile from the application's
// resources, installs the script's packages with `npm ci`), runs the script with node in
// the project folder with the API key in its environment, writes edit requests to its
// standard input and turns the messages on its standard output into the conversation, the
// status text and the error sentence that the canvas and the chat panel show.
//
// Published fields change on the main thread only; signalChanged fires after they change.
// Owned by a std::shared_ptr (made with create): the set-up task, the activity appends and
// the message hand-offs hold it until they have run; the pipe readers hold it weakly.
// Destroying it stops the bridge process.
class AgentBridge : public Observable, public std::enable_shared_from_this<AgentBridge> {
  public:
    // Seams for tests; the defaults are what the application uses.
    struct Options {
        // Where node is looked for, in order, before asking `which`.
        std::vector<std::string> nodeLocations = {"/usr/local/bin/node", "/opt/homebrew/bin/node",
                                                  "/usr/bin/node"};
        // The npm to run; by default the file "npm" beside the node found.
        std::optional<std::string> npmPath;
        // The folder the bridge resources are copied from; by default the copies built into
        // the program.
        std::optional<std::filesystem::path> resourcesDirectory;
        // How long a package installation may take before it is stopped and counted failed.
        std::chrono::milliseconds installTimeout = std::chrono::minutes(15);
    };

    using EditCompletion = std::function<void(bool success)>;

    // lastError for a project whose folder path is not valid UTF-8: the agent is not started.
    static constexpr const char* folderNameNotUtf8Error =
        "This project's folder name is not valid UTF-8, so the agent cannot work in it. Rename "
        "the folder and open it again.";

    // The activity log keeps this many entries; the oldest goes first.
    static constexpr std::size_t activityLimit = 100;

    // Nothing runs yet. The chat panel's idle bridge gets the empty key and is never started.
    static std::shared_ptr<AgentBridge> create(std::string apiKey);
    static std::shared_ptr<AgentBridge> create(std::string apiKey, Options options);
    ~AgentBridge() override;
    AgentBridge(const AgentBridge&) = delete;
    AgentBridge& operator=(const AgentBridge&) = delete;

    // Published fields.
    bool isProcessing() const { return isProcessing_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    // "[HH:mm:ss] message" entries, oldest first, at most activityLimit.
    const std::vector<std::string>& activityLog() const { return activityLog_; }
    bool isSettingUp() const { return isSettingUp_; }
    const std::vector<ChatMessage>& chatMessages() const { return chatMessages_; }

    const std::optional<std::string>& projectPath() const { return projectPath_; }
    // The session identifier the bridge reported last; the next request carries it.
    const std::optional<std::string>& currentSessionId() const { return currentSessionId_; }

    // The error overlay's dismiss and "Fix It". Main thread.
    void clearLastError();

    // Called on the main thread after each "complete" message with whether the edit
    // succeeded.
    void setOnEditComplete(EditCompletion callback) { onEditComplete_ = std::move(callback); }

    // Stores the project folder and prepares and launches the bridge in the background;
    // returns at once. Once per bridge, main thread.
    void start(const std::string& projectPath);
    // Closes the bridge's input, stops reading its output and ends its process without
    // waiting. A set-up still running is cancelled: its package installation ends with
    // what it started, and nothing is launched. Published fields keep their values. Main
    // thread.
    void stop();
    // Sends one edit request; the outcome arrives through the published fields and the
    // completion callback. A second edit while one is in flight is sent at once (the bridge
    // script queues them). Main thread.
    void edit(const std::string& prompt, const std::optional<std::string>& filePath = {});
    // Appends a time-stamped activity entry on the main queue. Any thread.
    void addActivity(const std::string& message);

    // $XDG_DATA_HOME/Vantry/AgentBridge.
    static std::filesystem::path bridgeDirectory();
    // The node to run: the first of the locations that exists, else what `which node`
    // prints, else /usr/local/bin/node. Looked up anew at each call.
    std::string findNodePath() const;
    static std::string findNodePath(const std::vector<std::string>& locations);
    static std::vector<std::string> defaultNodeLocations();

    // The sentence shown to the user for a raw error text from the bridge.
    static std::string friendlyErrorMessage(const std::string& error);

    // The bridge's environment: the inherited one with ANTHROPIC_API_KEY, PATH (the bridge
    // folder's node_modules/.bin first) and NODE_PATH set.
    static std::map<std::string, std::string> launchEnvironment(
        std::map<std::string, std::string> inherited, const std::filesystem::path& bridgeFolder,
        const std::string& apiKey);
    // npm's environment: the inherited one with PATH led by node's folder.
    static std::map<std::string, std::string> npmEnvironment(
        std::map<std::string, std::string> inherited, const std::string& nodeFolder);

  private:
    // What the running process's pipe readers share; stop() detaches it.
    struct Reader;

    // The one place that moves the life cycle on.
    enum class Phase { created, settingUp, launched, launchFailed, exited, stopped };

    AgentBridge(std::string apiKey, Options options);

    // A bridge file from Options::resourcesDirectory, or the copy built into the program.
    std::optional<std::string> resourceContents(const char* name) const;
    bool refuseFolderName();
    void setupEnvironment();
    void prepareBridgeFolder();
    bool installBridgePackages(const std::filesystem::path& folder, const std::string& stamp);
    void launchAgentProcess();
    void sendRequest(const AgentRequest& request);
    static void handleOutput(const std::weak_ptr<AgentBridge>& bridge, LineFramer& pending,
                             const std::optional<std::string>& chunk);
    void handleMessage(const AgentMessage& message);
    void handleExit(const Reader* reader, const ProcessExit& exit);
    void recordChangeToSessionState();
    void endEditWithError(const std::string& rawError);
    void setPhase(Phase phase) { phase_ = phase; }

    const std::string apiKey_;
    const Options options_;

    bool isProcessing_ = false;
    std::optional<std::string> lastError_;
    std::optional<std::string> statusMessage_;
    std::vector<std::string> activityLog_;
    bool isSettingUp_ = false;
    std::vector<ChatMessage> chatMessages_;

    Phase phase_ = Phase::created;
    std::optional<std::string> projectPath_;
    std::shared_ptr<ChildProcess> process_;
    std::shared_ptr<Reader> reader_;
    std::optional<std::string> exitDescription_;  // how the process ended, once it has
    std::optional<std::string> currentSessionId_;
    std::optional<std::string> currentEditDescription_;
    std::optional<std::string> pendingEditFilePath_;
    EditCompletion onEditComplete_;
    // The set-up task's token: stop() cancels it.
    CancellationScope setup_;
};

}  // namespace vantry
