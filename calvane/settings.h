#pragma once
// The one record of run settings: written by the command line, read by the
// summary, the access checks and the walk.
#include <string>
#include <string_view>

namespace calvane {

enum class GroupingMode { year, month, day };
enum class Operation { copy, rename };

std::string_view name_of(GroupingMode mode);
std::string_view name_of(Operation operation);

struct Settings {
    GroupingMode mode = GroupingMode::month;
    Operation operation = Operation::copy;
    bool verbose = false;
    bool dry_run = true;
    std::string source_directory = "";
    std::string target_directory = "";

    bool operator==(const Settings&) const = default;
};

// The defaults, with both directories the current directory made absolute,
// each looked up on its own.
Settings default_settings();

}  // namespace calvane
