#include "support/paths.h"

#include <string_view>

namespace support {

namespace {

// Calls `visit` with each component of a path, the empty ones included.
template <typename Visit>
void for_each_component(std::string_view path, Visit visit) {
    size_t position = 0;
    // The bound includes the size, so a trailing "/" yields a last empty component: "a/" gives "a"
    // and "", and an empty path gives a single "".
    while (position <= path.size()) {
        size_t end = path.find('/', position);
        if (end == std::string_view::npos) end = path.size();
        visit(path.substr(position, end - position));
        position = end + 1;
    }
}

}  // namespace

std::string expand_path(std::string_view path, std::string_view base) {
    if (!path.empty() && path.front() == '/') return clean_path(path);
    if (path.empty()) return clean_path(base);
    return clean_path(join_path(base, path));
}

// Expects an absolute path, as the first byte is dropped unread and replaced by the root.
// "/a/../b//c/" becomes "/b/c/": ".." removes "a", the empty component is skipped and the trailing
// "/" is put back.
std::string clean_path(std::string_view absolute_path) {
    const bool trailing_separator = !absolute_path.empty() && absolute_path.back() == '/';
    std::string result = "/";
    // The first byte is the root; the components follow it.
    for_each_component(absolute_path.substr(absolute_path.empty() ? 0 : 1), [&](std::string_view component) {
        if (component == "..") {
            // Cuts the last component together with its "/", but keeps the root: "/a/b" becomes
            // "/a", "/a" becomes "/", and ".." at "/" changes nothing.
            if (result.size() > 1) result.erase(result.rfind('/') == 0 ? 1 : result.rfind('/'));
        } else if (!component.empty() && component != ".") {
            if (result.back() != '/') result += '/';
            result += component;
        }
    });
    // The root already ends in "/", so an input such as "/a/../" stays "/" and does not become
    // "//".
    if (trailing_separator && result.back() != '/') result += '/';
    return result;
}

// A "PWD" with a "." or ".." component is no logical working directory:
// "/p/link/.." reaches the parent of the link's target, but cleans to "/p".
bool has_dot_component(std::string_view path) {
    bool found = false;
    for_each_component(path, [&](std::string_view component) {
        if (component == "." || component == "..") found = true;
    });
    return found;
}

// Joins in place with one "/" at the seam: "a" and "b", or "a/" and "/b", give "a/b". An empty
// right part leaves a trailing "/", so "a" becomes "a/".
void append_path(std::string& path, std::string_view right) {
    if (path.empty()) {
        // An empty left part adds no "/", so a relative right part stays relative; two empty parts
        // give "/".
        path.append(right.empty() ? std::string_view("/") : right);
        return;
    }
    const bool left_slash = path.back() == '/';
    const bool right_slash = !right.empty() && right.front() == '/';
    if (left_slash && right_slash) right.remove_prefix(1);
    if (!left_slash && !right_slash) path += '/';
    path.append(right);
}

std::string join_path(std::string_view left, std::string_view right) {
    // Sized once: the result never needs more than one "/" between the parts.
    std::string result;
    result.reserve(left.size() + 1 + right.size());
    result.append(left);
    append_path(result, right);
    return result;
}

std::string last_component(std::string_view path) {
    if (path.empty()) return {};
    // Trailing separators do not count: "/a/b//" is trimmed to "/a/b" and gives "b". A path of
    // nothing but "/" has no component and gives "/".
    const size_t last_kept = path.find_last_not_of('/');
    if (last_kept == std::string_view::npos) return "/";
    const std::string_view trimmed = path.substr(0, last_kept + 1);
    const size_t slash = trimmed.rfind('/');
    return std::string(slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1));
}

}  // namespace support
