#include "strip/Reporter.h"

#include "strip/CliMessages.h"

#include <cstdio>

namespace {

std::string Message(const Finding& finding) {
    switch (finding.kind) {
    case FindingKind::UnclosedMark:
        return cli::UnclosedMarkWarning();
    case FindingKind::Gaiji:
    case FindingKind::Other:
        return finding.detail;
    case FindingKind::Unconvertible:
        return cli::ConversionFaultMessage(*finding.fault, finding.from, finding.to);
    case FindingKind::Replaced:
        return cli::ReplacedMessage(finding.count, finding.to);
    case FindingKind::NotUtf8:
        return cli::NotUtf8Message(finding.from);
    case FindingKind::NeitherEncoding: {
        std::string text = "not UTF-8 from here on, and not code page 932 either: at " +
                           std::to_string(finding.otherPlace->line) + ":" +
                           std::to_string(finding.otherPlace->column) + ", ";
        return text + cli::ConversionFaultMessage(*finding.fault, finding.from, finding.to);
    }
    case FindingKind::SystemError:
        return cli::SystemError(finding.detail, finding.systemError);
    case FindingKind::OutOfMemory:
        return "out of memory";
    case FindingKind::SameFile:
        return cli::SameFileMessage(finding.detail);
    }
    return finding.detail;
}

} // namespace

std::string Reporter::Line(std::string_view name, const Finding& finding) {
    std::string line = cli::ShownName(name);
    if (finding.place) {
        line += ':';
        line += std::to_string(finding.place->line);
        line += ':';
        line += std::to_string(finding.place->column);
    }
    line += finding.error ? ": error: " : ": warning: ";
    line += Message(finding);
    return line;
}

void Reporter::Report(const InputFindings& found) {
    // Lines for one input are gathered first, so they go out in a single write and the bar is
    // cleared once.
    std::string text;
    for (const Finding& finding : found.findings) {
        if (finding.error)
            ++failures_;
        else
            ++warnings_;
        // Quiet hides warnings but not errors; the hidden ones are already counted above, so they
        // still affect a strict exit status.
        if (finding.error || !quiet_) {
            text += Line(found.name, finding);
            text += '\n';
        }
    }
    Write(text);
}

void Reporter::Write(const std::string& text) {
    // Returning before Clear leaves the bar standing when there is nothing to print.
    if (text.empty())
        return;
    progress_.Clear();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int Reporter::ExitStatus() const {
    // Two warnings and no failures give 1 when strict, otherwise 0.
    return failures_ > 0 || (strict_ && warnings_ > 0) ? 1 : 0;
}
