#pragma once

// Standard output kept for one report (--json): from the start of the program standard output
// is pointed at the error stream, so that everything else the program writes — the run log,
// the progress, warnings, the output of the child programs it starts — reaches the error
// stream, and the report alone, written at the end, reaches standard output.

#include "platform/text/Json.h"

namespace update::console {

class ReportOutput {
public:
    // Does nothing unless enabled. Throws std::runtime_error when the descriptors cannot be
    // arranged.
    explicit ReportOutput(bool enabled);
    ~ReportOutput();
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    bool enabled() const { return kept_ >= 0; }

    // Writes the document and a line break to the standard output kept at the start. False
    // when it cannot be written (or nothing was kept).
    bool write(const platform::text::Json& document);

private:
    int kept_ = -1;
};

} // namespace update::console
