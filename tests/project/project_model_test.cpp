/*
 * Pins down two kinds of value semantics in the project model. Framework and backend enums must
 * survive a trip to their display strings and back, and strings that differ even slightly must
 * yield nullopt. Discovered apps must compare, and hash into a set, by folder path rather than by
 * id or other fields.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "project/discovered_app.h"
#include "project/discovered_backend.h"
#include "project/project_info.h"

using namespace vantry;
using Framework = ProjectInfo::Framework;
using BackendType = DiscoveredBackend::BackendType;

TEST(ProjectModel, RawValuesRoundTripAndMatchExactly) {
    for (const auto framework : {Framework::nextjs, Framework::vite, Framework::cra,
                                 Framework::remix, Framework::unknown}) {
        EXPECT_EQ(frameworkFromRawValue(rawValue(framework)), framework);
    }
    EXPECT_EQ(rawValue(Framework::cra), "Create React App");
    EXPECT_EQ(rawValue(Framework::unknown), "React");
    // Lookup is strict: lower case here, and the trailing space below, are each enough to get
    // nullopt.
    EXPECT_EQ(frameworkFromRawValue("next.js"), std::nullopt);
    EXPECT_EQ(frameworkFromRawValue("Vite "), std::nullopt);

    for (const auto type :
         {BackendType::rails, BackendType::express, BackendType::fastify, BackendType::node}) {
        EXPECT_EQ(backendTypeFromRawValue(rawValue(type)), type);
    }
    EXPECT_EQ(rawValue(BackendType::node), "Node.js");
    EXPECT_EQ(backendTypeFromRawValue("rails"), std::nullopt);
}

TEST(ProjectModel, DiscoveredAppsAreTheSameAppWhenTheirPathsAre) {
    const DiscoveredApp web{DiscoveredApp::newId(), "/r/apps/web", "web",
                            Framework::nextjs,      "npm run dev", 3000};
    const DiscoveredApp webAgain{DiscoveredApp::newId(), "/r/apps/web", "renamed",
                                 Framework::vite,        "npm start",   5173};
    const DiscoveredApp admin{web.id, "/r/apps/admin", "web", Framework::nextjs, "npm run dev",
                              3000};
    EXPECT_EQ(web, webAgain);
    EXPECT_NE(web, admin);  // same id and fields, other folder
    // Needs the hash to agree with equality: web and webAgain must collapse into one element, so
    // three insertions leave two.
    std::unordered_set<DiscoveredApp> set{web, webAgain, admin};
    EXPECT_EQ(set.size(), 2u);
}
