#pragma once
// The timestamp reader with a pattern and a match state of its own, for the
// tests of what a platform may refuse: the JIT, or the stack for JIT matching.
#include <optional>
#include <string_view>

#include "calvane/timestamp.h"

namespace calvane::detail {

enum class JitStack { made, refused };

struct TrialReading {
    std::optional<Timestamp> timestamp;
    bool jit_compiled;
    bool jit_stack_made;
    bool match_context_made;  // the JIT stack is handed to the match in one
};

// One name read as parse_timestamp reads it, but with a pattern compiled
// with the JIT or without it (as on a platform that has none), and a JIT
// stack that is made or that cannot be.
TrialReading read_with_own_pattern(std::string_view name, bool use_jit, JitStack jit_stack = JitStack::made);

}  // namespace calvane::detail
