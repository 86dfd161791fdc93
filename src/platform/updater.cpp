/*
 * Fetches an RSS feed, picks its highest version and turns the outcome into one UpdateCheckResult.
 * checkForUpdates sends the request; its callback runs evaluateResponse, which rules on
 * configuration, transport and status before handing the body to evaluateFeed. There FeedReader
 * collects items from the XML parser's callbacks and compareVersions ranks them through
 * parseVersion. The evaluation steps return either a result or a Failure, and logged writes the
 * log line and reduces that to what the caller gets.
 */
#include "platform/updater.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "platform/debug_log.h"
#include "platform/glib_owners.h"
#include "platform/http_client.h"
#include "platform/text_split.h"

namespace vantry {

namespace {

constexpr const char* logTag = "[Vantry] ";
constexpr std::chrono::seconds requestTimeout{30};

// An empty text does not count as a number. parseVersion relies on this to reject "1..2", where
// split yields an empty middle piece.
bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digit strings of any length, compared as numbers without overflow.
int compareNumbers(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    // With leading zeros gone, the longer digit string is the larger number, and equal lengths
    // compare correctly as text. So "10" beats "9" by length, and "007" equals "7". One digit is
    // always kept, so "000" becomes "0" rather than empty.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Both lists are views into the text given to parseVersion, so that text must outlive this object.
struct ParsedVersion {
    std::vector<std::string_view> numbers;
    std::vector<std::string_view> preRelease;  // empty for a release
};

// Cuts a version into its parts, or returns nothing when a part is malformed. "v1.2.0-beta.1+7"
// loses the "v" and the "+7", then gives the numbers 1, 2, 0 and the pre-release identifiers
// "beta" and "1".
std::optional<ParsedVersion> parseVersion(std::string_view text) {
    text = trimmed(text);
    // A lone "v" is left in place and fails the digit test further down.
    if (text.size() > 1 && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    // The '+' must be cut before the '-' is searched for. Otherwise the dash in "1.0+a-b" would
    // turn build metadata into a pre-release.
    if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
        text = text.substr(0, plus);
    }
    ParsedVersion parsed;
    if (const size_t dash = text.find('-'); dash != std::string_view::npos) {
        // A trailing dash, as in "1.0-", yields one empty identifier here, so the whole text is
        // rejected instead of passing as a release.
        for (std::string_view identifier : split(text.substr(dash + 1), '.')) {
            const bool valid = !identifier.empty() &&
                               std::all_of(identifier.begin(), identifier.end(),
                                           [](char c) { return g_ascii_isalnum(c) || c == '-'; });
            if (!valid) return std::nullopt;
            parsed.preRelease.push_back(identifier);
        }
        text = text.substr(0, dash);
    }
    for (std::string_view number : split(text, '.')) {
        if (!allDigits(number)) return std::nullopt;
        parsed.numbers.push_back(number);
    }
    return parsed;
}

// Pre-release identifiers: numbers numerically, numbers before words, words by their
// characters, and a shorter list first when one is a prefix of the other.
int comparePreRelease(const std::vector<std::string_view>& a,
                      const std::vector<std::string_view>& b) {
    // An empty list means a release, which ranks above any pre-release of the same numbers. The
    // general rule below, shorter list first, would give the opposite order.
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const bool aNumber = allDigits(a[i]);
        const bool bNumber = allDigits(b[i]);
        int order = 0;
        // Comparing as numbers puts "beta.2" before "beta.11", which a plain text comparison would
        // reverse.
        if (aNumber && bNumber) {
            order = compareNumbers(a[i], b[i]);
        } else if (aNumber != bNumber) {
            order = aNumber ? -1 : 1;
        } else {
            const int compared = a[i].compare(b[i]);
            order = compared < 0 ? -1 : (compared > 0 ? 1 : 0);
        }
        if (order != 0) return order;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Why a check failed: the reason completes the user's sentence, the detail only goes to
// the log.
struct Failure {
    std::string reason;
    std::string detail;
};

// Holds either a result or, when result is empty, the failure that explains why there is none.
struct Evaluation {
    std::optional<UpdateCheckResult> result;
    Failure failure;
};

Evaluation failWith(std::string reason, std::string detail = {}) {
    return Evaluation{std::nullopt, Failure{std::move(reason), std::move(detail)}};
}

// ---- Reading the feed -------------------------------------------------------------------

struct FeedItem {
    std::string version;
    std::string shortVersion;
    std::string enclosureUrl;
    std::string link;
};

// The state shared by the parser callbacks. openElements is the stack of open tags, and itemDepth
// is its size just after an <item> was pushed. For rss, channel, item that is 3, so direct
// children of the item sit at size 4 and anything nested deeper is ignored.
struct FeedReader {
    std::vector<std::string> openElements;
    std::vector<FeedItem> items;
    std::optional<FeedItem> item;
    size_t itemDepth = 0;
    std::string text;
    bool notRss = false;

    bool inItemChild() const { return item && openElements.size() == itemDepth + 1; }

    // The first non-blank value wins, whether it came from an enclosure attribute or a child
    // element. A blank value leaves the field open for a later one.
    static void setIfEmpty(std::string& field, std::string_view value) {
        if (field.empty()) field = std::string(trimmed(value));
    }

    static void onStart(GMarkupParseContext*, const gchar* name, const gchar** attributeNames,
                        const gchar** attributeValues, gpointer data, GError** error) {
        auto& reader = *static_cast<FeedReader*>(data);
        // The stack is empty only for the document element. Setting the error makes the parser
        // stop, and notRss lets evaluateFeed tell this case from malformed XML.
        if (reader.openElements.empty() && std::strcmp(name, "rss") != 0) {
            reader.notRss = true;
            g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                        "the document element is <%s>, not <rss>", name);
            return;
        }
        // Pushed before the inItemChild test, so that the depth counts the element being opened.
        // onEnd pops last for the same reason.
        reader.openElements.emplace_back(name);
        reader.text.clear();
        // An <item> inside an open item does not start a new one, so the outer item and its depth
        // stay intact.
        if (!reader.item && std::strcmp(name, "item") == 0) {
            reader.item.emplace();
            reader.itemDepth = reader.openElements.size();
            return;
        }
        if (reader.inItemChild() && std::strcmp(name, "enclosure") == 0) {
            for (size_t i = 0; attributeNames[i]; ++i) {
                const std::string_view attribute = attributeNames[i];
                if (attribute == "url") {
                    setIfEmpty(reader.item->enclosureUrl, attributeValues[i]);
                } else if (attribute == "sparkle:version") {
                    setIfEmpty(reader.item->version, attributeValues[i]);
                } else if (attribute == "sparkle:shortVersionString") {
                    setIfEmpty(reader.item->shortVersion, attributeValues[i]);
                }
            }
        }
    }

    static void onEnd(GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
        auto& reader = *static_cast<FeedReader*>(data);
        if (reader.inItemChild()) {
            const std::string_view element = name;
            if (element == "sparkle:version") {
                setIfEmpty(reader.item->version, reader.text);
            } else if (element == "sparkle:shortVersionString") {
                setIfEmpty(reader.item->shortVersion, reader.text);
            } else if (element == "link") {
                setIfEmpty(reader.item->link, reader.text);
            }
        } else if (reader.item && reader.openElements.size() == reader.itemDepth) {
            // Reached when the closing tag is the item's own, since the stack is then back at
            // itemDepth. The item is stored even if its fields are empty; evaluateFeed does the
            // filtering.
            reader.items.push_back(std::move(*reader.item));
            reader.item.reset();
        }
        reader.openElements.pop_back();
        reader.text.clear();
    }

    static void onText(GMarkupParseContext*, const gchar* text, gsize length, gpointer data,
                       GError**) {
        auto& reader = *static_cast<FeedReader*>(data);
        // Appends because the parser may deliver one element's text in several calls, for example
        // around a CDATA section.
        if (reader.inItemChild()) reader.text.append(text, length);
    }
};

Evaluation evaluateFeed(const std::string& body, const std::string& currentVersion) {
    FeedReader reader;
    const GMarkupParser parser{FeedReader::onStart, FeedReader::onEnd, FeedReader::onText, nullptr,
                               nullptr};
    GMarkupParseContext* context =
        g_markup_parse_context_new(&parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &reader, nullptr);
    GError* rawError = nullptr;
    // The end_parse call catches a document that stops with elements still open. It is skipped
    // when the first call fails, so rawError is not set twice.
    const bool parsed = g_markup_parse_context_parse(context, body.data(),
                                                     static_cast<gssize>(body.size()), &rawError) &&
                        g_markup_parse_context_end_parse(context, &rawError);
    g_markup_parse_context_free(context);
    GErrorPtr error(rawError);
    if (!parsed) {
        const std::string detail = error ? error->message : "";
        if (reader.notRss) return failWith("the update feed is not an RSS feed", detail);
        return failWith("the update feed is not valid XML", detail);
    }

    // The newest version the feed lists; the first of equals wins. Items whose version is
    // not a version at all are skipped.
    const FeedItem* newest = nullptr;
    std::string newestVersion;
    // newest points into reader.items, which no longer changes once parsing is over. The machine
    // version is preferred for ranking, and the display version stands in when it is missing.
    for (const FeedItem& item : reader.items) {
        const std::string& version = item.version.empty() ? item.shortVersion : item.version;
        if (!Updater::isVersion(version)) continue;
        if (!newest || Updater::compareVersions(version, newestVersion) > 0) {
            newest = &item;
            newestVersion = version;
        }
    }
    // A feed without items is a valid answer meaning nothing is on offer, while items without one
    // usable version are reported as a failure.
    if (!newest) {
        if (reader.items.empty()) return {UpdateCheckResult::upToDate(currentVersion), {}};
        return failWith("the update feed lists no versions");
    }
    // An equal or older feed version offers nothing. If currentVersion does not parse, it ranks
    // below every valid version, so the feed's newest is offered.
    if (Updater::compareVersions(newestVersion, currentVersion) <= 0) {
        return {UpdateCheckResult::upToDate(currentVersion), {}};
    }

    // The version shown to the user is the display form when the feed gives one.
    const std::string& shown = newest->shortVersion.empty() ? newestVersion : newest->shortVersion;
    // The item's page first, else the enclosure; either way it only ever goes to a browser.
    const std::string& link = newest->link.empty() ? newest->enclosureUrl : newest->link;
    if (link.empty()) return failWith("the update feed gives no download link for " + shown);
    // Checked before the result is built, which keeps the promise that downloadUrl is http or
    // https. The refused link goes into the detail, so the user's message does not show it.
    if (!HttpClient::isWebAddress(link)) {
        return failWith("the download link for " + shown + " is not a web address",
                        "refused " + link);
    }
    return {UpdateCheckResult::updateAvailable(shown, link), {}};
}

// ---- One check's answer ------------------------------------------------------------------

std::string logLine(const UpdateCheckResult& result, const Failure& failure) {
    using Outcome = UpdateCheckResult::Outcome;
    // Results other than failed return their own line; failed leaves the switch and builds its
    // line from the Failure, because the result holds just the finished user sentence.
    switch (result.outcome) {
        case Outcome::notConfigured:
            return std::string(logTag) + "Update check: updates are not configured";
        case Outcome::upToDate:
            return std::string(logTag) + "Update check: up to date (" + result.version + ")";
        case Outcome::updateAvailable:
            return std::string(logTag) + "Update check: version " + result.version +
                   " available at " + result.downloadUrl;
        case Outcome::failed:
            break;
    }
    std::string line = std::string(logTag) + "Update check failed: " + failure.reason;
    if (!failure.detail.empty()) line += " (" + failure.detail + ")";
    return line;
}

UpdateCheckResult logged(const Evaluation& evaluation) {
    const UpdateCheckResult result = evaluation.result
                                         ? *evaluation.result
                                         : UpdateCheckResult::failed(evaluation.failure.reason);
    debugLog(logLine(result, evaluation.failure));
    return result;
}

Evaluation evaluateResponse(const HttpResponse& response, const Updater::Settings& settings) {
    using HttpFailure = HttpResponse::Failure;
    // Tested before the response, because a request is sent even for an empty address. The answer
    // is then notConfigured, whatever failure the client reported.
    if (settings.feedUrl.empty()) return {UpdateCheckResult::notConfigured(), {}};
    switch (response.failure) {
        case HttpFailure::invalidUrl:
            return failWith("the update feed address is not an http or https address",
                            settings.feedUrl);
        case HttpFailure::transport:
            return failWith("the update server could not be reached (" + response.errorMessage +
                            ")");
        // tooLarge and bodyRead wait until the status has been judged, so an error page with an
        // oversized body is reported by its status and not by its size.
        default:
            break;
    }
    if (response.status < 200 || response.status > 299) {
        std::string answer = std::to_string(response.status);
        if (!response.reasonPhrase.empty()) answer += " " + response.reasonPhrase;
        return failWith("the update server answered " + answer);
    }
    if (response.failure == HttpFailure::tooLarge) {
        // The size in this text repeats Updater::maxFeedBytes and must be changed along with it.
        return failWith("the update feed is larger than 1 MiB");
    }
    if (response.failure == HttpFailure::bodyRead) {
        return failWith("the update feed could not be read completely", response.errorMessage);
    }
    return evaluateFeed(response.body, settings.currentVersion);
}

}  // namespace

// ---- UpdateCheckResult ------------------------------------------------------------------

UpdateCheckResult UpdateCheckResult::notConfigured() { return {}; }

UpdateCheckResult UpdateCheckResult::upToDate(std::string currentVersion) {
    UpdateCheckResult result;
    result.outcome = Outcome::upToDate;
    result.version = std::move(currentVersion);
    return result;
}

UpdateCheckResult UpdateCheckResult::updateAvailable(std::string version, std::string downloadUrl) {
    UpdateCheckResult result;
    result.outcome = Outcome::updateAvailable;
    result.version = std::move(version);
    result.downloadUrl = std::move(downloadUrl);
    return result;
}

UpdateCheckResult UpdateCheckResult::failed(const std::string& reason) {
    UpdateCheckResult result;
    result.outcome = Outcome::failed;
    // Adds the full stop itself, so reasons are written as fragments without one.
    result.message = "Could not check for updates: " + reason + ".";
    return result;
}

// ---- Updater ----------------------------------------------------------------------------

Updater::Settings Updater::configuredSettings() {
    Settings settings{build::updateFeedUrl, build::version};
    if (const char* feed = g_getenv("VANTRY_UPDATE_FEED_URL"); feed && *feed) {
        settings.feedUrl = feed;
    }
    // Trimming comes after the override, so a variable holding only spaces replaces the build
    // setting and then becomes empty, which means updates are not configured.
    settings.feedUrl = std::string(trimmed(settings.feedUrl));
    return settings;
}

Updater::Updater() : Updater(configuredSettings()) {}

Updater::Updater(Settings settings)
    : settings_(std::move(settings)),
      http_(std::make_unique<HttpClient>(HttpClient::defaultUserAgent())) {}

Updater::~Updater() = default;

void Updater::checkForUpdates(Done done) {
    // Every check goes through the client, an unconfigured or unusable address included, so
    // each is answered the same way: later, on the main queue, and never once the Updater
    // has gone.
    HttpRequest request;
    request.url = settings_.feedUrl;
    request.headers = {{"Accept", "application/rss+xml, application/xml;q=0.9, text/xml;q=0.9"}};
    request.timeout = requestTimeout;
    request.maxBodyBytes = maxFeedBytes;
    // The callback uses this and settings_, which is sound because http_ belongs to the Updater
    // and its checks end with it. With an empty done, the response is neither evaluated nor
    // logged.
    http_->send(std::move(request), [this, done = std::move(done)](HttpResponse response) {
        if (done) done(logged(evaluateResponse(response, settings_)));
    });
}

int Updater::compareVersions(std::string_view a, std::string_view b) {
    const auto first = parseVersion(a);
    const auto second = parseVersion(b);
    if (!first || !second) {
        // Two unparsable texts count as equal, which keeps the ordering consistent when a and b
        // are swapped.
        if (!first && !second) return 0;
        return first ? 1 : -1;
    }
    const size_t length = std::max(first->numbers.size(), second->numbers.size());
    // The first differing component decides: for "1.10" and "1.9" the ones tie, then 10 against 9
    // returns 1. Pre-release parts matter only when all numbers tie.
    for (size_t i = 0; i < length; ++i) {
        const std::string_view x = i < first->numbers.size() ? first->numbers[i] : "0";
        const std::string_view y = i < second->numbers.size() ? second->numbers[i] : "0";
        if (const int order = compareNumbers(x, y); order != 0) return order;
    }
    return comparePreRelease(first->preRelease, second->preRelease);
}

bool Updater::isVersion(std::string_view text) { return parseVersion(text).has_value(); }

}  // namespace vantry
