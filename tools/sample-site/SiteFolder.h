#pragma once

// The folder of a sample site as a whole: the mark that says this tool made it, the removal of
// a sample site made before, and the removal of what a failed run made.

#include "tools/sample-site/SampleRegistry.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tools::samplesite {

// The name of the mark file in the site folder.
inline constexpr const char* kSiteMark = ".update-sample-site";

// Removes db/, registry/, catalex/, plexar/ and the mark of a site folder that holds the mark.
// A folder holding any of them without the mark is left alone: throws std::runtime_error
// naming it. A folder holding none of them is left as it is.
void removeSampleSite(const SiteFolders& site);

// What a run makes in a site folder. Made when the run starts: writes the mark (making the
// site folder and its parents where they are missing) and notes which of db/, registry/,
// catalex/ and plexar/ exist already. Destroyed without keep(), it removes the mark, those of
// the four that did not exist before, and the folders it made for the site folder.
class MadeFolders {
public:
    explicit MadeFolders(const SiteFolders& site);
    ~MadeFolders();
    MadeFolders(const MadeFolders&) = delete;
    MadeFolders& operator=(const MadeFolders&) = delete;

    // The run succeeded: everything stays.
    void keep() { keep_ = true; }

private:
    void removeMade();

    std::vector<std::filesystem::path> made_; // removed in reverse order
    bool keep_ = false;
};

} // namespace tools::samplesite
