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

// Whether a parse went through to its end or a handler stopped it.
enum class ParseEnd { completed, stopped };

class OptionParser {
public:
    using Handler = std::function<void()>;
    // Gets the words that no option took; answers whether the parse stops
    // there, before the invalid-option test.
    using PositionalHandler = std::function<ParseEnd(const std::vector<std::string>& positional)>;

    void set_usage(std::string usage);
    // The first registration of a form keeps it: a later option that repeats
    // the form still gets its help line, but not the form.
    void add_option(std::string_view short_form, std::string_view long_form, std::string_view description,
                    Handler handler);
    // An option whose handler stops the parse where it stands: no later word
    // is looked at, and neither the positional handler nor the invalid-option
    // test runs.
    void add_stopping_option(std::string_view short_form, std::string_view long_form, std::string_view description,
                             Handler handler);
    void set_positional_handler(PositionalHandler handler);

    // Runs the handlers of the options in the order they stand, up to "--";
    // then the positional handler with the words that no option took and
    // every word after "--" (a second "--" among them); then raises
    // InvalidOption for the first word before "--" that no option took and
    // that starts with "-" (other than "-" alone).
    ParseEnd parse(const std::vector<std::string>& words) const;

    // The usage line and the help lines, one line break between each two.
    std::string help_text() const;

private:
    struct Option {
        Handler handler;
        bool stops_parse;
    };

    void add(std::string_view short_form, std::string_view long_form, std::string_view description, Option option);
    const Option* option_of(std::string_view word) const;

    std::string usage_;
    std::vector<std::string> help_lines_;
    std::map<std::string, Option, std::less<>> options_;
    PositionalHandler positional_handler_;
};

}  // namespace support
