#pragma once
// A command-line option parser for options that take no value: a usage
// line, one help line per option, a map from option forms to handlers and a
// handler for the words that no option took.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support {

// A word that looks like an option ("-x", "--x", "--x=", ...) but was not taken.
class InvalidOption : public Error {
public:
    explicit InvalidOption(std::string_view word);
    std::string_view kind_name() const noexcept override { return "InvalidOption"; }
};

// Descriptions start after this many characters of a help line.
inline constexpr std::size_t help_description_column = 37;

// "    SHORT, LONG", padded so that the description starts at its column.
std::string help_line(std::string_view short_form, std::string_view long_form, std::string_view description);

class OptionParser {
public:
    using Handler = std::function<void()>;
    // The words before "--" that no option took, then the words after "--".
    using PositionalHandler =
        std::function<void(const std::vector<std::string>& positional, const std::vector<std::string>& after_end)>;

    void set_usage(std::string usage);
    // The first registration of a form keeps it: a later option that repeats
    // the form still gets its help line, but not the form.
    void add_option(std::string_view short_form, std::string_view long_form, std::string_view description,
                    Handler handler);
    void set_positional_handler(PositionalHandler handler);

    // Runs the handlers of the options in the order they stand, then the
    // positional handler, then raises InvalidOption for the first positional
    // word that starts with "-" (other than "-" alone).
    void parse(const std::vector<std::string>& words) const;

    // The usage line and the help lines, one line break between each two.
    std::string help_text() const;

private:
    const Handler* handler_of(std::string_view word) const;

    std::string usage_;
    std::vector<std::string> help_lines_;
    std::map<std::string, Handler, std::less<>> handlers_;
    PositionalHandler positional_handler_;
};

}  // namespace support
