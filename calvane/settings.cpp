/*
 * Gives the summary its words for mode and operation, and the settings that the command line then
 * overrides.
 */
#include "calvane/settings.h"

#include "support/files/working_directory.h"

namespace calvane {

std::string_view name_of(GroupingMode mode) {
    switch (mode) {
    case GroupingMode::year: return "year";
    case GroupingMode::month: return "month";
    case GroupingMode::day: return "day";
    }
    // Reached only by a value that is no enumerator.
    return "";
}

std::string_view name_of(Operation operation) {
    switch (operation) {
    case Operation::copy: return "copy";
    case Operation::rename: return "rename";
    }
    return "";
}

Settings default_settings() {
    Settings settings;
    // Both directories stay as set here when the command line names none, so such a run files
    // within the current directory.
    settings.source_directory = support::expand_path(support::current_directory());
    settings.target_directory = support::expand_path(support::current_directory());
    return settings;
}

}  // namespace calvane
