#include "calvane/summary.h"

#include <iterator>
#include <string>
#include <string_view>

#include "support/console.h"
#include "support/time/local_time.h"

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
    // The time comes first (a braced list is evaluated in order): it is the
    // run's one reading of the clock, and its bold value takes the colour
    // decision for the whole run.
    // One value a line, as the summary prints them.
    // clang-format off
    const support::Coloured values[] = {
        support::bold(current_time_text()),
        support::bold(settings.source_directory),
        support::bold(settings.target_directory),
        support::bold(name_of(settings.mode)),
        support::bold(name_of(settings.operation)),
        support::bold(switch_text(settings.dry_run)),
        support::bold(switch_text(settings.verbose)),
    };
    static constexpr std::string_view labels[] = {
        "-- ", "\n-- source: ", "\n-- destination: ", "\n-- mode: ", "\n-- operation: ", "\n-- dry run: ", "\n-- verbose: ",
    };
    // clang-format on
    static_assert(sizeof values / sizeof values[0] == std::size(labels));

    std::string text;
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        text += labels[i];
        text += values[i];
    }
    support::puts(text);
}

}  // namespace calvane
