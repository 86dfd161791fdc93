#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantry {

class HttpClient;

// What one update check found. Which fields are filled depends on the outcome.
struct UpdateCheckResult {
    enum class Outcome { notConfigured, upToDate, updateAvailable, failed };

    Outcome outcome = Outcome::notConfigured;
    // upToDate: the running version. updateAvailable: the version the feed offers.
    std::string version;
    // updateAvailable: the page to open in the browser; always an http or https address.
    std::string downloadUrl;
    // failed: a sentence for the user, "Could not check for updates: <reason>."
    std::string message;

    static UpdateCheckResult notConfigured();
    static UpdateCheckResult upToDate(std::string currentVersion);
    static UpdateCheckResult updateAvailable(std::string version, std::string downloadUrl);
    static UpdateCheckResult failed(const std::string& reason);
};

// The self-updater: reads an RSS update feed (appcast items carrying a version and a
// download link) over HTTP, compares the newest version with the running one and offers
// the download page. It never downloads or installs anything itself.
//
// Main thread only. The request runs asynchronously (HttpClient), so nothing blocks;
// destroying the Updater cancels checks still in flight and their callbacks are never
// called.
class Updater {
  public:
    using Done = std::function<void(UpdateCheckResult)>;

    struct Settings {
        std::string feedUrl;  // empty: updates are not configured
        std::string currentVersion;
    };

    // A feed bigger than this is refused rather than read into memory.
    static constexpr std::size_t maxFeedBytes = 1024 * 1024;

    // The feed from $VANTRY_UPDATE_FEED_URL when set and not empty, else the build setting
    // (VANTRY_UPDATE_FEED_URL); the version of this build.
    static Settings configuredSettings();

    Updater();
    explicit Updater(Settings settings);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Fetches the feed and reports through done, always later on the main queue (also when
    // the answer is known at once). Checks may overlap; each gets its own answer.
    void checkForUpdates(Done done);

    const Settings& settings() const { return settings_; }

    // Orders two version texts: negative, zero or positive as a is older than, the same as,
    // or newer than b. Dotted numbers compare numerically one component at a time, missing
    // components count as 0 ("1.2" == "1.2.0"), a pre-release ("2.0.0-beta") is older than
    // its release, build metadata after '+' is ignored, and a leading 'v' is allowed.
    // A text that is not a version is older than every version.
    static int compareVersions(std::string_view a, std::string_view b);

    // Whether text parses as a version compareVersions understands.
    static bool isVersion(std::string_view text);

  private:
    Settings settings_;
    // Goes with the Updater, and with it every check in flight.
    std::unique_ptr<HttpClient> http_;
};

}  // namespace vantry
