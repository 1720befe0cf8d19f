#include "support/option_parser.h"

#include <optional>

namespace support {

namespace {

// The 4 is the indent before the forms, which leaves 37 - 4 = 33 characters for them and their
// padding.
constexpr std::size_t flag_width = help_description_column - 4;

// A description's later lines start at the description column too.
std::string indent_description(std::string_view description) {
    std::string indented;
    for (const char character : description) {
        indented += character;
        if (character == '\n') indented.append(help_description_column, ' ');
    }
    return indented;
}

// A word split into the form it names and the value joined to it, if any:
// "--form=value", "-fvalue", or the whole word.
struct SplitWord {
    std::string_view flag;
    // Present but empty for "--form=", which keeps that word distinct from a plain "--form".
    std::optional<std::string_view> value;
};

SplitWord split_word(std::string_view word) {
    if (word.starts_with("--")) {
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) return {word, std::nullopt};
        return {word.substr(0, equals), word.substr(equals + 1)};
    }
    // Two characters are a bare form, so "-x" stays whole while "-xy" splits into "-x" and "y".
    if (word.starts_with("-") && word.size() >= 3) return {word.substr(0, 2), word.substr(2)};
    return {word, std::nullopt};
}

bool is_invalid_option(std::string_view word) { return word.starts_with("-") && word != "-"; }

}  // namespace

InvalidOption::InvalidOption(std::string_view word) : Error("Invalid option: " + std::string(word)) {}

std::string help_line(std::string_view short_form, std::string_view long_form, std::string_view description) {
    const std::string flag = std::string(short_form) + ", " + std::string(long_form);
    std::string line = "    " + flag;
    // "-h, --help" has 10 characters and gets 23 spaces: 4 + 10 + 23 = 37. Forms of 33 characters
    // or more would touch the description, so it moves to a line of its own.
    if (flag.size() < flag_width)
        line.append(flag_width - flag.size(), ' ');
    else
        line += '\n' + std::string(help_description_column, ' ');
    return line + indent_description(description);
}

void OptionParser::set_usage(std::string usage) { usage_ = std::move(usage); }

void OptionParser::add_option(std::string_view short_form, std::string_view long_form, std::string_view description,
                              Handler handler) {
    add(short_form, long_form, description, {std::move(handler), false});
}

void OptionParser::add_stopping_option(std::string_view short_form, std::string_view long_form,
                                       std::string_view description, Handler handler) {
    add(short_form, long_form, description, {std::move(handler), true});
}

void OptionParser::add(std::string_view short_form, std::string_view long_form, std::string_view description,
                       Option option) {
    help_lines_.push_back(help_line(short_form, long_form, description));
    options_.emplace(long_form, option);
    options_.emplace(short_form, std::move(option));
}

void OptionParser::set_positional_handler(PositionalHandler handler) { positional_handler_ = std::move(handler); }

const OptionParser::Option* OptionParser::option_of(std::string_view word) const {
    const SplitWord split = split_word(word);
    if (split.value) return nullptr;  // no option takes a value
    const auto found = options_.find(split.flag);
    return found == options_.end() ? nullptr : &found->second;
}

ParseEnd OptionParser::parse(const std::vector<std::string>& words) const {
    std::vector<std::string> positional;
    auto word = words.begin();
    for (; word != words.end() && *word != "--"; ++word) {
        const Option* option = option_of(*word);
        if (!option) {
            positional.push_back(*word);
            continue;
        }
        option->handler();
        if (option->stops_parse) return ParseEnd::stopped;
    }
    // Only the words before "--" can be invalid options; after it every word is positional.
    const std::size_t before_end = positional.size();
    if (word != words.end()) positional.insert(positional.end(), word + 1, words.end());

    if (positional_handler_ && positional_handler_(positional) == ParseEnd::stopped) return ParseEnd::stopped;
    for (std::size_t index = 0; index < before_end; ++index)
        if (is_invalid_option(positional[index])) throw InvalidOption(positional[index]);
    return ParseEnd::completed;
}

std::string OptionParser::help_text() const {
    std::string text = usage_;
    for (const std::string& line : help_lines_) text += '\n' + line;
    return text;
}

}  // namespace support
