#include "calvane/destination.h"

#include <charconv>

#include "support/paths.h"

namespace calvane {

namespace {

// A number in plain decimal, without leading zeros, in a buffer of its own.
class Decimal {
public:
    explicit Decimal(std::int32_t value)
        : length_(static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr - digits_)) {}
    std::string_view text() const { return std::string_view(digits_, length_); }

private:
    char digits_[12];  // room for every 32-bit value with its sign
    std::size_t length_;
};

// Writes the grouping directory into `directory`, replacing what it held.
void write_grouping_directory(std::string& directory, std::string_view target_directory, GroupingMode mode,
                              const support::CivilDate& date) {
    // All three numbers are written whatever the mode; each level is joined on its own.
    const Decimal levels[] = {Decimal(date.year), Decimal(date.month), Decimal(date.day)};
    const std::size_t level_count = mode == GroupingMode::year ? 1 : mode == GroupingMode::month ? 2 : 3;
    std::size_t size = target_directory.size();
    for (std::size_t level = 0; level < level_count; ++level) size += 1 + levels[level].text().size();
    directory.reserve(size);
    directory.assign(target_directory);
    for (std::size_t level = 0; level < level_count; ++level) support::append_path(directory, levels[level].text());
}

}  // namespace

std::string grouping_directory(std::string_view target_directory, GroupingMode mode, const support::CivilDate& date) {
    std::string directory;
    write_grouping_directory(directory, target_directory, mode, date);
    return directory;
}

std::string destination_path(std::string_view grouping_directory, std::string_view name) {
    return support::join_path(grouping_directory, name);
}

Destinations::Destinations(std::string_view target_directory, GroupingMode mode)
    : target_directory_(target_directory), mode_(mode) {}

void Destinations::place(Timestamp timestamp, std::string_view name) {
    const Day& day = day_of(timestamp);
    destination_.assign(day.directory);
    support::append_path(destination_, name);
}

Destinations::Day& Destinations::day_of(Timestamp timestamp) {
    // A day of the table is filled only from a date that utc_date gave, so
    // every second of it lies in range.
    const Timestamp day_number = timestamp >= 0 ? timestamp / support::seconds_per_day : -1;
    placed_day_ = day_number >= 0 ? static_cast<std::size_t>(day_number) % days_.size() : 0;
    Day& day = days_[placed_day_];
    if (day_number >= 0 && day.day == day_number) return day;
    const support::CivilDate date = utc_date(timestamp);
    day.day = -1;  // until its text is whole
    write_grouping_directory(day.directory, target_directory_, mode_, date);
    day.day = day_number;
    return day;
}

}  // namespace calvane
