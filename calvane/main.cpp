#include <string>
#include <vector>

#include "calvane/run.h"
#include "support/console.h"
#include "support/run_end.h"

int main(int argc, char** argv) {
    support::setup_standard_streams();
    support::ignore_broken_pipes();
    // A process may be started with no words at all, not even its own name.
    const std::vector<std::string> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
    return support::finish_run([&] { return calvane::run(arguments); });
}
