/*
 * Guards and cleans up a sample site folder by means of the mark file kSiteMark at its root.
 * removeSampleSite deletes the four site parts and the mark only when the mark exists, and refuses
 * a folder that holds parts without it. MadeFolders creates missing ancestors, writes the mark and
 * records every path it answers for in made_. Its destructor removes those paths in reverse order
 * unless keep() was called, so keep() belongs after the run's last failing step.
 */
#include "tools/sample-site/SiteFolder.h"

#include "platform/cli/ToolIo.h"
#include "platform/text/Messages.h"

#include <stdexcept>
#include <system_error>

namespace tools::samplesite {

namespace fs = std::filesystem;

namespace {

// The folders of a site that this tool makes, below the site folder.
std::vector<fs::path> siteParts(const SiteFolders& site) {
    return {site.root + "db", site.registry, site.catalex, site.plexar};
}

bool present(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink counts as present; the
    // error_code form reports a failed status as absent instead of throwing.
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

void removeSampleSite(const SiteFolders& site) {
    const fs::path mark = fs::path(site.root) / kSiteMark;
    std::vector<fs::path> found;
    for (const fs::path& part : siteParts(site)) {
        if (present(part)) {
            found.push_back(part);
        }
    }
    if (!present(mark)) {
        if (!found.empty()) {
            throw std::runtime_error(platform::text::tr(
                "%s was not made by update-sample-site (it holds %s/ but no %s): it is left as "
                "it is; name a new folder, or remove the site yourself",
                {site.root, found.front().filename().string(), kSiteMark}));
        }
        return;
    }
    for (const fs::path& part : found) {
        fs::remove_all(part);
    }
    fs::remove(mark);
}

MadeFolders::MadeFolders(const SiteFolders& site) {
    // The site folder and any of its parents that are missing, outermost first.
    std::vector<fs::path> missing;
    // For a root "/a/b/", parent_path gives "/a/b", so the walk starts at the site folder itself;
    // inserting at the front makes creation run outermost first.
    for (fs::path p = fs::path(site.root).parent_path(); !p.empty() && !present(p);
         p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) {
            break;
        }
    }
    try {
        for (const fs::path& p : missing) {
            fs::create_directory(p);
            made_.push_back(p);
        }
        // Missing parts are only recorded here; the caller creates them later, and a failure
        // removes them whether or not they were made yet.
        for (const fs::path& part : siteParts(site)) {
            if (!present(part)) {
                made_.push_back(part);
            }
        }
        const fs::path mark = fs::path(site.root) / kSiteMark;
        if (!present(mark)) {
            made_.push_back(mark);
        }
        platform::cli::writeOutput(mark.string(),
                                   "This folder holds a sample site made by update-sample-site; "
                                   "update-sample-site --replace may replace it.\n");
    } catch (...) {
        removeMade();
        throw;
    }
}

MadeFolders::~MadeFolders() {
    if (!keep_) {
        removeMade();
    }
}

void MadeFolders::removeMade() {
    for (auto p = made_.rbegin(); p != made_.rend(); ++p) {
        std::error_code ec;
        // Errors are ignored so that cleanup goes on past one failure and the destructor never
        // throws.
        fs::remove_all(*p, ec);
    }
    made_.clear();
}

} // namespace tools::samplesite
