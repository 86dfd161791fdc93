/*
 * Both functions make the same comparison with mostNamed, so sentence and list agree: three files
 * go through naming with no list, four become a count plus the full list.
 */
#include "git_rules/alert_files.h"

#include "git_rules/result_text.h"

namespace vantry::AlertFiles {

std::vector<std::string> listed(const std::vector<std::string>& files) {
    return files.size() > mostNamed ? files : std::vector<std::string>{};
}

std::string named(const std::vector<std::string>& files,
                  const std::function<std::string(const std::vector<std::string>&)>& naming) {
    return files.size() > mostNamed ? countedNoun(files.size(), "file") : naming(files);
}

}  // namespace vantry::AlertFiles
