#include "calvane/summary.h"

#include <string>

#include "support/console.h"
#include "support/local_time.h"

namespace calvane {

namespace {

std::string_view switch_text(bool on) { return on ? "true" : "false"; }

std::string current_time_text() {
    std::string text;
    support::format_time(support::local_time_now(), text);
    return text;
}

}  // namespace

void print_summary(const Settings& settings) {
    // The time comes first: it is the run's one reading of the clock, and its
    // bold value takes the colour decision for the whole run.
    const support::Coloured time = support::bold(current_time_text());
    const support::Coloured source = support::bold(settings.source_directory);
    const support::Coloured destination = support::bold(settings.target_directory);
    const support::Coloured mode = support::bold(name_of(settings.mode));
    const support::Coloured operation = support::bold(name_of(settings.operation));
    const support::Coloured dry_run = support::bold(switch_text(settings.dry_run));
    const support::Coloured verbose = support::bold(switch_text(settings.verbose));

    std::string text = "-- ";
    text += time;
    text += "\n-- source: ";
    text += source;
    text += "\n-- destination: ";
    text += destination;
    text += "\n-- mode: ";
    text += mode;
    text += "\n-- operation: ";
    text += operation;
    text += "\n-- dry run: ";
    text += dry_run;
    text += "\n-- verbose: ";
    text += verbose;
    support::puts(text);
}

}  // namespace calvane
